/*
 * Copies the text one character at a time and treats each closed JSON string followed by a colon
 * as a member name. MaskOf classifies the name. For a matching member, a string value, or a number
 * when the name is not a secret, is replaced by a quoted mask; everything else is copied
 * unchanged.
 */
#include "foundation/log_mask.h"

#include "foundation/text.h"

namespace nv {

namespace {

enum class TMask { None, Secret, Phone, Personal };

// Secret words are tested first, so a name holding both "token" and "phone" is masked as a secret.
TMask MaskOf(std::string_view aName) {
  static const char* kSecretWords[] = {"token", "pwd", "password", "signkey", "secret"};
  for (const char* w : kSecretWords) {
    if (ContainsText(aName, w)) return TMask::Secret;
  }
  if (EndsText("_pw", aName)) return TMask::Secret;
  if (ContainsText(aName, "phone") || ContainsText(aName, "mobile")) return TMask::Phone;
  static const char* kPersonal[] = {"recipientName", "logisticsDispatcherName", "courierName", "latitude", "longitude"};
  for (const char* p : kPersonal) {
    if (SameText(aName, p)) return TMask::Personal;
  }
  if (ContainsText(aName, "address")) return TMask::Personal;
  return TMask::None;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "***" and the last four digits of the value's text (fewer when it has fewer).
std::string MaskedPhone(std::string_view aValue) {
  std::string digits;
  for (char c : aValue) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // A tail is kept only when there are more than four digits: "12345678" gives "***5678", while
  // "1234" gives "***" alone.
  return "***" + (digits.size() > 4 ? digits.substr(digits.size() - 4) : std::string());
}

}  // namespace

std::string MaskForLog(std::string_view aText) {
  // End of the JSON string that starts at aPos (the opening quote); npos when it is not closed.
  auto stringEnd = [&](size_t aPos) -> size_t {
    for (size_t i = aPos + 1; i < aText.size(); ++i) {
      if (aText[i] == '\\') {
        // The escaped character is skipped, so \" inside a string does not end it.
        ++i;
      } else if (aText[i] == '"') {
        return i;
      }
    }
    return std::string_view::npos;
  };
  auto skipBlanks = [&](size_t aPos) {
    while (aPos < aText.size() && IsBlank(aText[aPos])) ++aPos;
    return aPos;
  };
  std::string out;
  out.reserve(aText.size());
  size_t i = 0;
  while (i < aText.size()) {
    if (aText[i] != '"') {
      out += aText[i++];
      continue;
    }
    const size_t e = stringEnd(i);
    if (e == std::string_view::npos) {
      out.append(aText, i, std::string_view::npos);
      break;
    }
    const std::string_view name = aText.substr(i + 1, e - i - 1);
    out.append(aText, i, e - i + 1);
    i = e + 1;
    const size_t colon = skipBlanks(i);
    // A string with no colon after it is a value, not a name, and it has already been copied.
    if (colon >= aText.size() || aText[colon] != ':') continue;
    const TMask mask = MaskOf(name);
    if (mask == TMask::None) continue;
    const size_t v = skipBlanks(colon + 1);
    if (v >= aText.size()) continue;
    size_t end;  // one past the value
    std::string_view value;
    if (aText[v] == '"') {
      size_t ve = stringEnd(v);
      // An unclosed string value is masked up to the end of the text.
      if (ve == std::string_view::npos) ve = aText.size() - 1;
      end = ve + 1;
      value = aText.substr(v + 1, ve - v - 1);
    } else if (mask != TMask::Secret && (aText[v] == '-' || (aText[v] >= '0' && aText[v] <= '9'))) {
      end = v;
      while (end < aText.size() && aText[end] != ',' && aText[end] != '}' && aText[end] != ']' && !IsBlank(aText[end]))
        ++end;
      value = aText.substr(v, end - v);
    } else {
      continue;  // null, true, false, an object: nothing of a person
    }
    // The blanks and colon between name and value are copied, then the quoted mask, so a masked
    // number turns into a string.
    out.append(aText, i, v - i);
    out += '"';
    out += mask == TMask::Phone ? MaskedPhone(value) : "***";
    out += '"';
    i = end;
  }
  return out;
}

}  // namespace nv
