/*
 * Converts between calendar fields, text and a day count whose integer part counts days from
 * 1899-12-30 and whose fraction is the time of day. Calendar math goes through DaysFromCivil and
 * CivilFromDays, which work in days since 1970-01-01 and are shifted by kUnixEpochDays. Decoding
 * first rounds to whole milliseconds through ToMs. Before day 0 a value is the negated day count
 * minus the time fraction, so decoding works on the absolute value and restores the sign on the
 * days only.
 */
#include "foundation/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace nv {

namespace {

std::mutex gNowMutex;
// Empty means the system clock. SetNowProvider sets it and Now reads it, both under gNowMutex.
std::function<TDateTime()> gNowProvider;

// Days from 0001-01-01 to the given date (proleptic Gregorian), 0-based.
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March so the leap day ends the year, and 146097 is the number of days
  // in 400 years. For 1970-01-01 the trace is y=1969, era=4, yoe=369, doy=306 and doe=135080, and
  // 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

// This reverses DaysFromCivil, with z in days since 1970-01-01. The year runs from March until m
// is known, and then January and February move to the following year; z=0 yields 1970, 1, 1.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Milliseconds since day 0, rounded, so that 23:59:59.9996 does not print as 60 seconds.
int64_t ToMs(TDateTime aDt) {
  return static_cast<int64_t>(std::llround(aDt * kMsPerDay));
}

TDateTime RealNow() {
  using namespace std::chrono;
  const auto tp = system_clock::now();
  const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  return FromTimeT(ms / 1000, static_cast<int>(ms % 1000));
}

}  // namespace

TDateTime Now() {
  std::function<TDateTime()> provider;
  {
    std::lock_guard<std::mutex> lock(gNowMutex);
    // The provider is copied under the lock and called after the lock is released, so a provider
    // that itself calls Now or SetNowProvider does not wait on the same mutex.
    provider = gNowProvider;
  }
  return provider ? provider() : RealNow();
}

void SetNowProvider(std::function<TDateTime()> aProvider) {
  std::lock_guard<std::mutex> lock(gNowMutex);
  gNowProvider = std::move(aProvider);
}

TDateTime Date() {
  return DateOf(Now());
}

bool IsLeapYear(int aYear) {
  return (aYear % 4 == 0 && aYear % 100 != 0) || aYear % 400 == 0;
}

int DaysInMonth(int aYear, int aMonth) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (aMonth < 1 || aMonth > 12) return 0;
  return aMonth == 2 && IsLeapYear(aYear) ? 29 : kDays[aMonth - 1];
}

bool TryEncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec, TDateTime& aOut) {
  // Any field out of range leaves aOut unchanged. For a bad month DaysInMonth gives 0, so the day
  // check fails as well.
  if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12 || aDay < 1 || aDay > DaysInMonth(aYear, aMonth))
    return false;
  if (aHour < 0 || aHour > 23 || aMin < 0 || aMin > 59 || aSec < 0 || aSec > 59 || aMSec < 0 || aMSec > 999)
    return false;
  // For 1970-01-01 the day count is 0 + 25569, and 18:00 adds 64800000/86400000 = 0.75, giving
  // 25569.75.
  const double days = static_cast<double>(DaysFromCivil(aYear, aMonth, aDay)) + kUnixEpochDays;
  const double frac = (((aHour * 60.0 + aMin) * 60.0 + aSec) * 1000.0 + aMSec) / kMsPerDay;
  // Before day 0 the fraction counts away from zero, as the day count has always done.
  aOut = days >= 0 ? days + frac : days - frac;
  return true;
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay) {
  // dt starts at 0 because TryEncodeDateTime leaves it untouched on invalid input, so an invalid
  // date returns 0, the not-set value.
  TDateTime dt = 0;
  TryEncodeDateTime(aYear, aMonth, aDay, 0, 0, 0, 0, dt);
  return dt;
}

TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec) {
  return (((aHour * 60.0 + aMin) * 60.0 + aSec) * 1000.0 + aMSec) / kMsPerDay;
}

TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec) {
  TDateTime dt = 0;
  TryEncodeDateTime(aYear, aMonth, aDay, aHour, aMin, aSec, aMSec, dt);
  return dt;
}

void DecodeDateTime(TDateTime aDt, int& aYear, int& aMonth, int& aDay, int& aHour, int& aMin, int& aSec, int& aMSec) {
  // 25569.75 rounds to 2209226400000 ms, which splits into day 25569 (1970-01-01) and 64800000 ms
  // (18:00:00.000). For -1.5 the day becomes -1 and the time 12:00.
  int64_t ms = ToMs(std::fabs(aDt));
  int64_t days = ms / kMsPerDay;
  int64_t msOfDay = ms % kMsPerDay;
  if (aDt < 0) days = -days;
  CivilFromDays(days - static_cast<int64_t>(kUnixEpochDays), aYear, aMonth, aDay);
  aHour = static_cast<int>(msOfDay / 3600000);
  aMin = static_cast<int>(msOfDay / 60000 % 60);
  aSec = static_cast<int>(msOfDay / 1000 % 60);
  aMSec = static_cast<int>(msOfDay % 1000);
}

void DecodeDate(TDateTime aDt, int& aYear, int& aMonth, int& aDay) {
  int h, n, s, z;
  DecodeDateTime(aDt, aYear, aMonth, aDay, h, n, s, z);
}

void DecodeTime(TDateTime aDt, int& aHour, int& aMin, int& aSec, int& aMSec) {
  int y, m, d;
  DecodeDateTime(aDt, y, m, d, aHour, aMin, aSec, aMSec);
}

TDateTime DateOf(TDateTime aDt) {
  // Rounding to milliseconds first means a value less than half a millisecond before midnight
  // counts as the next day, as in DecodeDateTime.
  int64_t ms = ToMs(std::fabs(aDt));
  double days = static_cast<double>(ms / kMsPerDay);
  return aDt < 0 ? -days : days;
}

TDateTime TimeOf(TDateTime aDt) {
  int64_t ms = ToMs(std::fabs(aDt));
  return static_cast<double>(ms % kMsPerDay) / kMsPerDay;
}

int DayOfWeek(TDateTime aDt) {
  // 1899-12-30 was a Saturday.
  int64_t d = static_cast<int64_t>(DateOf(aDt));
  // Adding 7 keeps a negative remainder from going below zero. Day 0 gives 13 % 7 = 6 and returns
  // 7 (Saturday), and day -1 gives 5, which returns 6 (Friday).
  int64_t w = ((d % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(w) + 1;
}

TDateTime IncDay(TDateTime aDt, int aDays) {
  return aDt + aDays;
}

TDateTime IncSecond(TDateTime aDt, int64_t aSeconds) {
  return static_cast<double>(ToMs(aDt) + aSeconds * 1000) / kMsPerDay;
}

int64_t MilliSecondsBetween(TDateTime aA, TDateTime aB) {
  int64_t d = ToMs(aA) - ToMs(aB);
  return d < 0 ? -d : d;
}

int64_t SecondsBetween(TDateTime aA, TDateTime aB) {
  return MilliSecondsBetween(aA, aB) / 1000;
}

std::string FormatDateTime(const std::string& aPattern, TDateTime aDt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(aDt, y, mo, d, h, mi, s, ms);
  std::string out;
  out.reserve(aPattern.size() + 8);
  char buf[16];
  bool lastWasHour = false;
  const size_t n = aPattern.size();
  size_t i = 0;
  // Returns the length of the run of c at i in either letter case, since c ^ 0x20 flips the case
  // of a letter; "mM" is a run of 2.
  auto run = [&](char c) {
    size_t j = i;
    while (j < n && (aPattern[j] == c || aPattern[j] == (c ^ 0x20))) ++j;
    return j - i;
  };
  while (i < n) {
    const char c = aPattern[i];
    const char lc = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      // An unclosed quote copies the rest of the pattern, and i becomes n + 1, which ends the
      // loop.
      size_t j = aPattern.find(c, i + 1);
      if (j == std::string::npos) j = n;
      out.append(aPattern, i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    if (lc == 'y') {
      size_t k = run('y');
      // One or two y give the last two digits of the year, and three or more give four digits.
      if (k <= 2) {
        std::snprintf(buf, sizeof buf, "%02d", y % 100);
      } else {
        std::snprintf(buf, sizeof buf, "%04d", y);
      }
      out += buf;
      i += k;
      lastWasHour = false;
    } else if (lc == 'm') {
      size_t k = run('m');
      // "mm" right after an hour means minutes; "MM" (capital) is always the month.
      const bool minutes = lastWasHour && c == 'm';
      const int v = minutes ? mi : mo;
      std::snprintf(buf, sizeof buf, k >= 2 ? "%02d" : "%d", v);
      out += buf;
      i += k;
      lastWasHour = false;
    } else if (lc == 'd') {
      size_t k = run('d');
      std::snprintf(buf, sizeof buf, k >= 2 ? "%02d" : "%d", d);
      out += buf;
      i += k;
      lastWasHour = false;
    } else if (lc == 'h') {
      size_t k = run('h');
      std::snprintf(buf, sizeof buf, k >= 2 ? "%02d" : "%d", h);
      out += buf;
      i += k;
      lastWasHour = true;
    } else if (lc == 'n') {
      size_t k = run('n');
      std::snprintf(buf, sizeof buf, k >= 2 ? "%02d" : "%d", mi);
      out += buf;
      i += k;
      lastWasHour = false;
    } else if (lc == 's') {
      size_t k = run('s');
      std::snprintf(buf, sizeof buf, k >= 2 ? "%02d" : "%d", s);
      out += buf;
      i += k;
      lastWasHour = false;
    } else if (lc == 'z') {
      size_t k = run('z');
      // With three or more z the milliseconds are padded to three digits, so 5 prints as "005".
      std::snprintf(buf, sizeof buf, k >= 3 ? "%03d" : "%d", ms);
      out += buf;
      i += k;
      lastWasHour = false;
    } else {
      out += c;
      ++i;
      // A separator between hour and minutes keeps the hour context (hh:mm).
      if (c != ':' && c != ' ') lastWasHour = false;
    }
  }
  return out;
}

std::string DateTimeToStr(TDateTime aDt) {
  return FormatDateTime("yyyy-MM-dd hh:mm:ss", aDt);
}

bool TryStrToDateTime(const std::string& aText, TDateTime& aOut) {
  // Trim blanks.
  size_t b = aText.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  size_t e = aText.find_last_not_of(" \t\r\n");
  const std::string t = aText.substr(b, e - b + 1);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  size_t p = 0;
  // Reads 1 to maxDigits digits at p. When p is not on a digit it returns false and leaves p where
  // it was.
  auto num = [&](int maxDigits, int& out) {
    size_t start = p;
    int v = 0;
    while (p < t.size() && p - start < static_cast<size_t>(maxDigits) && t[p] >= '0' && t[p] <= '9') {
      v = v * 10 + (t[p] - '0');
      ++p;
    }
    out = v;
    return p > start;
  };
  if (!num(4, y)) return false;
  // Whichever separator comes first must repeat before the day, so "1970-01/02" is rejected.
  if (p >= t.size() || (t[p] != '-' && t[p] != '/')) return false;
  const char sep = t[p++];
  // Month and day take one or two digits, so "1970/1/2" parses. A third month digit is left unread
  // and then fails the separator check.
  if (!num(2, mo)) return false;
  if (p >= t.size() || t[p] != sep) return false;
  ++p;
  if (!num(2, d)) return false;
  if (p < t.size()) {
    if (t[p] != ' ' && t[p] != 'T') return false;
    while (p < t.size() && (t[p] == ' ' || t[p] == 'T')) ++p;
    if (!num(2, h)) return false;
    if (p >= t.size() || t[p] != ':') return false;
    ++p;
    if (!num(2, mi)) return false;
    if (p < t.size() && t[p] == ':') {
      ++p;
      if (!num(2, s)) return false;
      if (p < t.size() && t[p] == '.') {
        ++p;
        size_t start = p;
        int v = 0;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
          // Only the first three fraction digits count, and a shorter fraction is scaled up: ".5"
          // gives 500 ms and ".1234" gives 123.
          if (p - start < 3) v = v * 10 + (t[p] - '0');
          ++p;
        }
        size_t digits = p - start;
        if (digits == 0) return false;
        for (size_t k = digits; k < 3; ++k) v *= 10;
        ms = v;
      }
    }
    // Anything left after the time makes the text invalid. Seconds are optional, and a fraction is
    // read only after seconds.
    if (p != t.size()) return false;
  }
  return TryEncodeDateTime(y, mo, d, h, mi, s, ms, aOut);
}

TDateTime StrToDateTimeDef(const std::string& aText, TDateTime aDefault) {
  TDateTime dt;
  return TryStrToDateTime(aText, dt) ? dt : aDefault;
}

TDateTime UnixToDateTimeUtc8(int64_t aSeconds) {
  // 28800 seconds is the eight-hour offset, so Unix 0 gives 25569 + 1/3, which is 1970-01-01
  // 08:00.
  return static_cast<double>(aSeconds + 28800) / 86400.0 + kUnixEpochDays;
}

int64_t DateTimeToUnixUtc8(TDateTime aDt) {
  return static_cast<int64_t>(std::llround((aDt - kUnixEpochDays) * 86400.0)) - 28800;
}

TDateTime FromTimeT(int64_t aTime, int aMilli) {
  std::time_t t = static_cast<std::time_t>(aTime);
  std::tm tm{};
  // localtime_r splits the time in the system zone. A year outside 1..9999 makes EncodeDateTime
  // return 0.
  localtime_r(&t, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, aMilli);
}

int64_t ToTimeT(TDateTime aDt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(aDt, y, mo, d, h, mi, s, ms);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime decide daylight saving for the local zone, and the milliseconds are dropped.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace nv
