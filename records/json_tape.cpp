#include "records/json_tape.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace nv {

namespace {

using TNode = TJSONTape::TNode;
using TKind = TJSONTape::TKind;

inline bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline void SkipBlank(const char*& p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
}

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p (moved past them) as one UTF-16 code unit.
bool ReadHex4(const char*& p, const char* end, unsigned& aUnit) {
  if (end - p < 4) return false;
  aUnit = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = HexValue(p[i]);
    if (h < 0) return false;
    aUnit = aUnit * 16 + static_cast<unsigned>(h);
  }
  p += 4;
  return true;
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return len;
}

// The string whose opening quote is at p; p ends after the closing quote.
bool ScanString(const char* aBase, const char*& p, const char* end, TNode& aNode) {
  const char* const start = ++p;
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      aNode.pos = static_cast<uint32_t>(start - aBase);
      aNode.len = static_cast<uint32_t>(p - start);
      ++p;
      return true;
    }
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      ++p;
      continue;
    }
    if (c == '\\') {
      aNode.escaped = true;
      if (++p == end) return false;
      switch (*p++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u': {
          unsigned unit;
          if (!ReadHex4(p, end, unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs its low half right after it.
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
            p += 2;
            unsigned low;
            if (!ReadHex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) return false;
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
          }
          break;
        }
        default:
          return false;
      }
      continue;
    }
    if (c < 0x20) return false;  // control characters must be escaped
    const size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
    if (n == 0) return false;
    p += n;
  }
  return false;
}

bool ScanNumber(const char* aBase, const char*& p, const char* end, TNode& aNode) {
  const char* const start = p;
  bool real = false;
  if (*p == '-') ++p;
  if (p == end) return false;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p < end && IsDigit(*p)) ++p;
  } else {
    return false;
  }
  if (p < end && *p == '.') {
    real = true;
    ++p;
    if (p == end || !IsDigit(*p)) return false;
    while (p < end && IsDigit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    real = true;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return false;
    while (p < end && IsDigit(*p)) ++p;
  }
  aNode.pos = static_cast<uint32_t>(start - aBase);
  aNode.len = static_cast<uint32_t>(p - start);
  std::from_chars_result r;
  if (real) {
    aNode.kind = TKind::kFloat;
    r = std::from_chars(start, p, aNode.real);
  } else if (*start == '-') {
    aNode.kind = TKind::kInteger;
    r = std::from_chars(start, p, aNode.integer);
  } else {
    aNode.kind = TKind::kUnsigned;
    r = std::from_chars(start, p, aNode.unsignedInt);
  }
  // Out of range: the full parser reads such integers as reals and refuses such reals.
  return r.ec == std::errc() && r.ptr == p;
}

bool ScanLiteral(const char*& p, const char* end, const char* aWord, size_t aLen) {
  if (static_cast<size_t>(end - p) < aLen || std::memcmp(p, aWord, aLen) != 0) return false;
  p += aLen;
  return true;
}

void AppendUtf8(std::string& aOut, unsigned aCode) {
  if (aCode < 0x80) {
    aOut.push_back(static_cast<char>(aCode));
  } else if (aCode < 0x800) {
    aOut.push_back(static_cast<char>(0xC0 | (aCode >> 6)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  } else if (aCode < 0x10000) {
    aOut.push_back(static_cast<char>(0xE0 | (aCode >> 12)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  } else {
    aOut.push_back(static_cast<char>(0xF0 | (aCode >> 18)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 12) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  }
}

}  // namespace

bool TJSONTape::Read(std::string_view aText) {
  FText = std::string_view();
  FNodes.clear();
  if (aText.size() >= kNone) return false;
  const char* const base = aText.data();
  const char* p = base;
  const char* const end = base + aText.size();
  const auto fail = [this] {
    FNodes.clear();
    return false;
  };
  // The full parser skips a byte-order mark; such answers are left to it.
  if (aText.size() >= 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0) return fail();
  FNodes.reserve(aText.size() / 16 + 8);
  std::vector<uint32_t> open;  // containers whose end has not come yet
  open.reserve(16);

  // An object member starts with its key node and the colon.
  const auto scanKey = [&]() {
    SkipBlank(p, end);
    if (p == end || *p != '"') return false;
    TNode key;
    key.kind = TKind::kString;
    if (!ScanString(base, p, end, key)) return false;
    key.next = static_cast<uint32_t>(FNodes.size() + 1);
    FNodes.push_back(key);
    SkipBlank(p, end);
    if (p == end || *p != ':') return false;
    ++p;
    return true;
  };

  for (;;) {
    // A value starts here.
    SkipBlank(p, end);
    if (p == end) return fail();
    TNode node;
    bool container = false;
    switch (*p) {
      case '{':
        node.kind = TKind::kObject;
        container = true;
        break;
      case '[':
        node.kind = TKind::kArray;
        container = true;
        break;
      case '"':
        node.kind = TKind::kString;
        if (!ScanString(base, p, end, node)) return fail();
        break;
      case 't':
        node.pos = static_cast<uint32_t>(p - base);
        node.len = 4;
        node.kind = TKind::kTrue;
        if (!ScanLiteral(p, end, "true", 4)) return fail();
        break;
      case 'f':
        node.pos = static_cast<uint32_t>(p - base);
        node.len = 5;
        node.kind = TKind::kFalse;
        if (!ScanLiteral(p, end, "false", 5)) return fail();
        break;
      case 'n':
        node.pos = static_cast<uint32_t>(p - base);
        node.len = 4;
        node.kind = TKind::kNull;
        if (!ScanLiteral(p, end, "null", 4)) return fail();
        break;
      default:
        if (*p != '-' && !IsDigit(*p)) return fail();
        if (!ScanNumber(base, p, end, node)) return fail();
        break;
    }
    const uint32_t index = static_cast<uint32_t>(FNodes.size());
    node.next = index + 1;
    if (container) {
      node.pos = static_cast<uint32_t>(p - base);
      node.count = 0;
      FNodes.push_back(node);
      ++p;
      SkipBlank(p, end);
      if (p == end) return fail();
      if (*p == (node.kind == TKind::kObject ? '}' : ']')) {
        ++p;
        FNodes[index].len = static_cast<uint32_t>(p - base) - node.pos;
      } else {
        if (open.size() >= kMaxDepth) return fail();
        open.push_back(index);
        if (node.kind == TKind::kObject && !scanKey()) return fail();
        continue;
      }
    } else {
      FNodes.push_back(node);
    }
    // A value is complete: it may complete the containers around it too.
    for (;;) {
      if (open.empty()) {
        SkipBlank(p, end);
        if (p != end) return fail();
        FText = aText;
        return true;
      }
      TNode& top = FNodes[open.back()];
      ++top.count;
      SkipBlank(p, end);
      if (p == end) return fail();
      if (*p == ',') {
        ++p;
        if (top.kind == TKind::kObject && !scanKey()) return fail();
        break;
      }
      if (*p != (top.kind == TKind::kObject ? '}' : ']')) return fail();
      ++p;
      top.next = static_cast<uint32_t>(FNodes.size());
      top.len = static_cast<uint32_t>(p - base) - top.pos;
      open.pop_back();
    }
  }
}

std::string_view TJSONTape::Raw(uint32_t aIndex) const {
  const TNode& n = FNodes[aIndex];
  if (n.kind == TKind::kString) return FText.substr(n.pos - 1, n.len + 2);
  return FText.substr(n.pos, n.len);
}

std::string_view TJSONTape::StringOf(uint32_t aIndex, std::string& aScratch) const {
  const TNode& n = FNodes[aIndex];
  const std::string_view raw = FText.substr(n.pos, n.len);
  if (!n.escaped) return raw;
  aScratch.clear();
  aScratch.reserve(raw.size());
  const char* p = raw.data();
  const char* const end = p + raw.size();
  while (p < end) {
    const char* plain = p;
    while (p < end && *p != '\\') ++p;
    aScratch.append(plain, p - plain);
    if (p == end) break;
    ++p;  // the text was checked when read: every escape is complete
    switch (*p++) {
      case 'b':
        aScratch.push_back('\b');
        break;
      case 'f':
        aScratch.push_back('\f');
        break;
      case 'n':
        aScratch.push_back('\n');
        break;
      case 'r':
        aScratch.push_back('\r');
        break;
      case 't':
        aScratch.push_back('\t');
        break;
      case 'u': {
        unsigned unit = 0;
        ReadHex4(p, end, unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          p += 2;
          unsigned low = 0;
          ReadHex4(p, end, low);
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(aScratch, unit);
        break;
      }
      default:  // '"', '\\', '/'
        aScratch.push_back(p[-1]);
        break;
    }
  }
  return aScratch;
}

}  // namespace nv
