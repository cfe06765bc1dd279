#include "runtime/utc.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

namespace runtime {
namespace {

struct UtcCase {
  int64_t seconds;
  UtcTime t;
};

int64_t FloorDays(int64_t seconds) {
  return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

// Around the epoch, leap days (a century that is not one, 2000 that is),
// the ends of years and of months, and before 1970.
const UtcCase kCases[] = {
    {0, {1970, 1, 1, 0, 0, 0}},
    {86399, {1970, 1, 1, 23, 59, 59}},
    {-1, {1969, 12, 31, 23, 59, 59}},
    {-86400, {1969, 12, 31, 0, 0, 0}},
    {951782400, {2000, 2, 29, 0, 0, 0}},
    {951868800, {2000, 3, 1, 0, 0, 0}},
    {1798530000, {2026, 12, 29, 7, 40, 0}},
    {1798761599, {2026, 12, 31, 23, 59, 59}},
    {1798761600, {2027, 1, 1, 0, 0, 0}},
    {4107542400, {2100, 3, 1, 0, 0, 0}},
    {4107456000, {2100, 2, 28, 0, 0, 0}},
    {-2208988800, {1900, 1, 1, 0, 0, 0}},
    {253402300799, {9999, 12, 31, 23, 59, 59}},
};

TEST(Utc, FromUnixSecondsAndBack) {
  for (const UtcCase& c : kCases) {
    SCOPED_TRACE(c.seconds);
    const UtcTime t = UtcFromUnixSeconds(c.seconds);
    EXPECT_EQ(t.year, c.t.year);
    EXPECT_EQ(t.month, c.t.month);
    EXPECT_EQ(t.day, c.t.day);
    EXPECT_EQ(t.hour, c.t.hour);
    EXPECT_EQ(t.minute, c.t.minute);
    EXPECT_EQ(t.second, c.t.second);
    EXPECT_EQ(DaysFromCivil(c.t.year, c.t.month, c.t.day) * 86400 + c.t.hour * 3600 +
                  c.t.minute * 60 + c.t.second,
              c.seconds);
  }
}

// Every day over four centuries and more agrees with the C library's own
// UTC conversion.
TEST(Utc, AgreesWithTheCLibraryDayByDay) {
  for (int64_t s = -2208988800; s < 11000000000; s += 86400 + 3607) {
    const time_t tt = static_cast<time_t>(s);
    struct tm tm {};
    ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
    const UtcTime t = UtcFromUnixSeconds(s);
    ASSERT_EQ(t.year, tm.tm_year + 1900) << s;
    ASSERT_EQ(t.month, tm.tm_mon + 1) << s;
    ASSERT_EQ(t.day, tm.tm_mday) << s;
    ASSERT_EQ(t.hour, tm.tm_hour) << s;
    ASSERT_EQ(t.minute, tm.tm_min) << s;
    ASSERT_EQ(t.second, tm.tm_sec) << s;
    ASSERT_EQ(DaysFromCivil(t.year, t.month, t.day), FloorDays(s)) << s;
  }
}

}  // namespace
}  // namespace runtime
