// TnvLib: encodings, time stamps and text helpers.
#include "foundation/nv_lib.h"

#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <random>

#include "foundation/nv_lib_internal.h"
#include "foundation/text.h"

namespace nv {

namespace nvlib_detail {

namespace {

const char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Base64Encode(const std::string& aBytes) {
  std::string out;
  out.reserve((aBytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < aBytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(aBytes[i]) << 16) | (static_cast<unsigned char>(aBytes[i + 1]) << 8) |
                 static_cast<unsigned char>(aBytes[i + 2]);
    out += kBase64Chars[(v >> 18) & 63];
    out += kBase64Chars[(v >> 12) & 63];
    out += kBase64Chars[(v >> 6) & 63];
    out += kBase64Chars[v & 63];
  }
  if (size_t rest = aBytes.size() - i; rest > 0) {
    uint32_t v = static_cast<unsigned char>(aBytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(aBytes[i + 1]) << 8;
    out += kBase64Chars[(v >> 18) & 63];
    out += kBase64Chars[(v >> 12) & 63];
    out += rest == 2 ? kBase64Chars[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool Base64Decode(const std::string& aText, std::string& aOut, bool aStrict) {
  // Value of each byte: 0..63 a symbol, -1 not in the alphabet, -2 padding, -3 blank or control.
  static const auto kValues = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c <= ' ' ? -3 : -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Chars[i])] = static_cast<signed char>(i);
    t['='] = -2;
    return t;
  }();
  aOut.clear();
  aOut.reserve(aText.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, pads = 0;
  for (char c : aText) {
    const int v = kValues[static_cast<unsigned char>(c)];
    if (v < 0) {
      if (v == -2) {
        ++pads;
      } else if (v == -1 && aStrict) {
        return false;
      }
      continue;
    }
    if (pads > 0 && aStrict) return false;  // data after the padding
    ++symbols;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      aOut += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (aStrict && (symbols % 4 == 1 || pads > 2 || (pads > 0 && (symbols + pads) % 4 != 0))) return false;
  return true;
}

}  // namespace nvlib_detail

using nvlib_detail::Base64Decode;
using nvlib_detail::Base64Encode;

#ifndef NV_UPDATER_BUILD
std::string TnvLib::ToBase64(const std::string& aData) {
  return Base64Encode(aData);
}

std::string TnvLib::FoBase64(const std::string& aBase64) {
  std::string bytes;
  Base64Decode(aBase64, bytes, false);
  return FixUtf8(bytes);
}

std::string TnvLib::AnsiToUnicode(const std::string& aAnsiStr) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char16_t u : Utf8ToUtf16(aAnsiStr)) {
    out += "\\u";
    out += kHex[(u >> 12) & 15];
    out += kHex[(u >> 8) & 15];
    out += kHex[(u >> 4) & 15];
    out += kHex[u & 15];
  }
  return out;
}

std::string TnvLib::UnicodeToAnsi(const std::string& aSubUnicode) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::u16string units;
  std::string plain;  // text between escapes, converted when an escape follows or at the end
  auto flushPlain = [&] {
    std::u16string u = Utf8ToUtf16(plain);
    units += u;
    plain.clear();
  };
  for (size_t i = 0; i < aSubUnicode.size();) {
    if (aSubUnicode.compare(i, 2, "\\u") == 0) {
      flushPlain();
      int v = 0;
      bool ok = i + 6 <= aSubUnicode.size();
      for (size_t k = 0; ok && k < 4; ++k) {
        int d = hexValue(aSubUnicode[i + 2 + k]);
        ok = d >= 0;
        v = v * 16 + d;
      }
      if (ok) units += static_cast<char16_t>(v);
      // A malformed escape ("\u" and what should have been its four digits) is dropped.
      i = std::min(aSubUnicode.size(), i + 6);
    } else {
      plain += aSubUnicode[i++];
    }
  }
  flushPlain();
  return Utf16ToUtf8(units);
}

int64_t TnvLib::GetTimestampValue(const std::string& aPlatformId) {
  const int64_t ms = std::llround((Now() - kUnixEpochDays) * static_cast<double>(kMsPerDay));
  if (aPlatformId == "10") {
    int64_t seconds = ms / 1000;
    if (ms % 1000 < 0) --seconds;  // whole seconds, also before 1970
    return seconds - 28800;        // the service's fixed UTC+8
  }
  return ms;
}

std::string TnvLib::GetTimestamp(const std::string& aPlatformId) {
  return IntToStr(GetTimestampValue(aPlatformId));
}

TDateTime TnvLib::GetDatetime(int64_t aTimestamp) {
  return kUnixEpochDays + static_cast<double>(aTimestamp + 28800) / 86400.0;
}

std::string TnvLib::FormatLeft(const std::string& aStr, int aWidth, const std::string& aChar) {
  if (aWidth <= 0) return std::string();
  const size_t width = static_cast<size_t>(aWidth);
  const size_t len = Utf16Length(aStr);
  if (len >= width) return Utf16Copy(aStr, len - width, width);
  const std::string fill = aChar.empty() ? std::string(" ") : Utf16Copy(aChar, 0, 1);
  std::string out;
  for (size_t i = len; i < width; ++i) out += fill;
  return out + aStr;
}

std::string TnvLib::FormatRight(const std::string& aStr, int aWidth, const std::string& aChar) {
  if (aWidth <= 0) return std::string();
  const size_t width = static_cast<size_t>(aWidth);
  const size_t len = Utf16Length(aStr);
  if (len >= width) return Utf16Copy(aStr, 0, width);
  const std::string fill = aChar.empty() ? std::string(" ") : Utf16Copy(aChar, 0, 1);
  std::string out = aStr;
  for (size_t i = len; i < width; ++i) out += fill;
  return out;
}

int TnvLib::GetRandom(int aRange, int aMin) {
  // One well-seeded generator per thread: reseeding from the clock at every call would repeat values
  // for calls within the same clock tick.
  thread_local std::mt19937 gen{std::random_device{}()};
  if (aRange < 1) return 1;
  const int low = (aMin < aRange && aMin > 1) ? aMin : 1;
  return std::uniform_int_distribution<int>(low, aRange)(gen);
}

std::string TnvLib::GetRandom(int aSize) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string out;
  for (int i = 0; i < aSize; ++i) out += kChars[pick(gen)];
  return out;
}

std::string TnvLib::GetGUID() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    std::random_device rd;
    for (auto& c : b) c = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
  std::string hex = BytesToHex(std::string(reinterpret_cast<char*>(b), 16), true);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string TnvLib::SqlStr(const std::string& aSql) {
  return "'" + ReplaceAll(aSql, "'", "''") + "'";
}
#endif

#ifdef NV_UPDATER_BUILD
int64_t TnvLib::DateTimeToMilliseconds(TDateTime ADateTime) {
  // Day 0 of the count is 0001-01-01, which lies 693593 days before 1899-12-30. Before 1899-12-30
  // the day count's whole part is the day and its fraction (taken positive) the time of day.
  const int64_t totalMs = std::llround(ADateTime * static_cast<double>(kMsPerDay));
  const int64_t days = totalMs / kMsPerDay;
  const int64_t msOfDay = totalMs % kMsPerDay < 0 ? -(totalMs % kMsPerDay) : totalMs % kMsPerDay;
  return (days + 693593) * kMsPerDay + msOfDay;
}

std::string TnvLib::FMT(const std::string& aFormat, TDateTime aDate) {
  return FormatDateTime(aFormat, aDate);
}

std::string TnvLib::ConvertBytes(int64_t aBytes) {
  static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  int i = 0;
  long double limit = 1024.0L;
  while (i < 8 && static_cast<long double>(aBytes) > limit) {
    ++i;
    limit *= 1024.0L;
  }
  const double value = static_cast<double>(static_cast<long double>(aBytes) / std::pow(1024.0L, i));
  return FormatFloat("###0.##", value) + " " + kUnits[i];
}
#endif

std::string TnvLib::GetTagStr(const std::string& aSrc, const std::string& aTag1, const std::string& aTag2) {
  if (aTag1.empty() && aTag2.empty()) return std::string();
  size_t start = 0;
  if (!aTag1.empty()) {
    size_t p = aSrc.find(aTag1);
    if (p == std::string::npos) return std::string();
    start = p + aTag1.size();
  }
  if (aTag2.empty()) return aSrc.substr(start);
  size_t end = aSrc.find(aTag2, start);
  if (end == std::string::npos) return std::string();
  return aSrc.substr(start, end - start);
}

}  // namespace nv
