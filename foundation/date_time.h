// Day-count date-times: days since 1899-12-30, the fraction is the time of day, 0 = not set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace nv {

using TDateTime = double;

// 1970-01-01 in the day count.
constexpr double kUnixEpochDays = 25569.0;
constexpr int kMsPerDay = 86400000;

// The local clock. Tests may replace it; nullptr restores the real clock.
TDateTime Now();
void SetNowProvider(std::function<TDateTime()> aProvider);

TDateTime Date();  // today, time part 0
TDateTime EncodeDate(int aYear, int aMonth, int aDay);
TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec);
TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec = 0);
bool TryEncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec, TDateTime& aOut);
void DecodeDate(TDateTime aDt, int& aYear, int& aMonth, int& aDay);
void DecodeTime(TDateTime aDt, int& aHour, int& aMin, int& aSec, int& aMSec);
void DecodeDateTime(TDateTime aDt, int& aYear, int& aMonth, int& aDay, int& aHour, int& aMin, int& aSec, int& aMSec);
TDateTime DateOf(TDateTime aDt);
TDateTime TimeOf(TDateTime aDt);
int DayOfWeek(TDateTime aDt);  // 1 = Sunday .. 7 = Saturday
TDateTime IncDay(TDateTime aDt, int aDays);
TDateTime IncSecond(TDateTime aDt, int64_t aSeconds);
int64_t SecondsBetween(TDateTime aA, TDateTime aB);  // whole seconds, absolute
int64_t MilliSecondsBetween(TDateTime aA, TDateTime aB);
bool IsLeapYear(int aYear);
int DaysInMonth(int aYear, int aMonth);

// Formats with the date-time pattern letters of the program: yyyy yy, m mm (month, minutes after h),
// MM, d dd, h hh H HH, n nn, s ss, z zzz; text in double or single quotes is copied; other characters
// are copied as they stand.
std::string FormatDateTime(const std::string& aPattern, TDateTime aDt);
// "yyyy-MM-dd hh:mm:ss"
std::string DateTimeToStr(TDateTime aDt);

// Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz"
// ("/" or "-" between date parts, "T" or blank before the time). False on anything else.
bool TryStrToDateTime(const std::string& aText, TDateTime& aOut);
TDateTime StrToDateTimeDef(const std::string& aText, TDateTime aDefault);

// Unix seconds read in the fixed UTC+8 zone, the way the service sends times.
TDateTime UnixToDateTimeUtc8(int64_t aSeconds);
// The reverse of UnixToDateTimeUtc8.
int64_t DateTimeToUnixUtc8(TDateTime aDt);

// Conversions between the day count and a local time_t (using the system zone).
TDateTime FromTimeT(int64_t aTime, int aMilli = 0);
int64_t ToTimeT(TDateTime aDt);

}  // namespace nv
