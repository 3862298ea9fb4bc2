/*
 * Checks calendar helpers that store a moment as a double day count, with the time of day as the
 * fraction. The tests cover encoding and decoding with validation, pattern formatting and lenient
 * text parsing. They also cover conversion between Unix seconds and a fixed eight-hour offset, and
 * a replaceable source for the current time. That source is process-wide, so the test that
 * replaces it puts the default back before it ends.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

TEST(DateTime, DayCountOrigin) {
  // Whole days have no fraction part. The leap day in a year divisible by 400 is accepted.
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), kUnixEpochDays);
  EXPECT_DOUBLE_EQ(EncodeDate(2017, 12, 1), 43070.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 2, 29), 36585.0);
}

TEST(DateTime, EncodeDecodeRoundTrip) {
  TDateTime dt = EncodeDateTime(2024, 1, 31, 23, 59, 59, 999);
  int y, m, d, h, n, s, z;
  DecodeDateTime(dt, y, m, d, h, n, s, z);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(n, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(z, 999);
  TDateTime bad;
  // The Try form returns false instead of throwing for a day or month that does not exist.
  EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29, 0, 0, 0, 0, bad));
  EXPECT_FALSE(TryEncodeDateTime(2024, 13, 1, 0, 0, 0, 0, bad));
}

TEST(DateTime, FormatPatterns) {
  TDateTime dt = EncodeDateTime(2018, 7, 27, 9, 5, 3, 7);
  EXPECT_EQ(FormatDateTime("yyyy-MM-dd hh:mm:ss", dt), "2018-07-27 09:05:03");
  EXPECT_EQ(FormatDateTime("yyyymmdd", dt), "20180727");
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", dt), "09:05:03.007");
  // Here "mm" after "hh" gives minutes and elsewhere gives months; "nn" and "zzz" give minutes and
  // three-digit milliseconds.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm", dt), "2018-07-27 09:05");
  EXPECT_EQ(FormatDateTime("yymmdd", dt), "180727");
  // Text inside double quotes is copied literally, without the quotes.
  EXPECT_EQ(FormatDateTime("\"Ver.\"yymmdd", dt), "Ver.180727");
}

TEST(DateTime, ParseTexts) {
  struct Case {
    const char* text;
    bool ok;
    TDateTime want;
  } cases[] = {
      {"2018-07-27 10:00:00", true, EncodeDateTime(2018, 7, 27, 10, 0, 0)},
      {"2018/07/27", true, EncodeDate(2018, 7, 27)},
      {"2018-07-27T10:00", true, EncodeDateTime(2018, 7, 27, 10, 0, 0)},
      {"2018-07-27 10:00:00.5", true, EncodeDateTime(2018, 7, 27, 10, 0, 0, 500)},
      {" 2018-07-27 10:00:00 ", true, EncodeDateTime(2018, 7, 27, 10, 0, 0)},
      {"2018-02-30", false, 0},
      {"2018-07-27 25:00:00", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"2018-07-27 10:00:00x", false, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows that a successful parse really overwrote dt.
    TDateTime dt = -1;
    EXPECT_EQ(TryStrToDateTime(c.text, dt), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(dt, c.want, 1e-9) << c.text;
    }
  }
}

TEST(DateTime, UnixSecondsInFixedUtc8) {
  EXPECT_EQ(DateTimeToStr(UnixToDateTimeUtc8(1476705059)), "2016-10-17 19:50:59");
  // Unix second 0 shows as 08:00, which is the fixed eight-hour offset.
  EXPECT_EQ(DateTimeToStr(UnixToDateTimeUtc8(0)), "1970-01-01 08:00:00");
  EXPECT_EQ(DateTimeToUnixUtc8(UnixToDateTimeUtc8(1476705059)), 1476705059);
}

TEST(DateTime, NowProviderCanBeReplaced) {
  SetNowProvider([] { return EncodeDateTime(2020, 5, 6, 7, 8, 9); });
  EXPECT_EQ(DateTimeToStr(Now()), "2020-05-06 07:08:09");
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2020, 5, 6));
  // nullptr restores the real clock, so later checks and tests do not see the fixed time.
  SetNowProvider(nullptr);
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, TimeOfAndDayOfWeek) {
  TDateTime dt = EncodeDateTime(2024, 1, 31, 12, 0, 0);
  // Noon is half a day, so the fraction is 0.5.
  EXPECT_DOUBLE_EQ(TimeOf(dt), 0.5);
  EXPECT_DOUBLE_EQ(DateOf(dt), EncodeDate(2024, 1, 31));
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 31)), 4);  // a Wednesday
  EXPECT_EQ(SecondsBetween(IncSecond(dt, 90), dt), 90);
}

}  // namespace
}  // namespace nv
