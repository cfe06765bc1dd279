/*
 * Converts between calendar dates and day counts in integer arithmetic, with no shared state. Both
 * directions count from 1 March of year 0, and 719468 is the number of days from there to
 * 1970-01-01.
 */
#include "runtime/utc.h"

namespace runtime {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Division rounding towards minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) {
  // C++ division truncates towards zero: second -1 must fall on day -1, leaving 86399, which is
  // 23:59:59.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

// The year is taken from March, so that the leap day ends it: a year of
// eras of 400 years, each 146,097 days.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;                                             // 0..399
  // March is month 0 here and February 11. For 1 January the month is 10, and (153 * 10 + 2) / 5
  // gives 306 days before it.
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // 0..365
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                     // 0..146096
  return era * 146097 + doe - 719468;
}

UtcTime UtcFromUnixSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t rest = seconds - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing. The era's last day, 146096, gives 145999 / 365 = 399;
  // without the last term it would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  UtcTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

}  // namespace runtime
