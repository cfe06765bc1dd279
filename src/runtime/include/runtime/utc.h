// Dates in UTC worked out by arithmetic, for the journal's time stamps: the
// C library's conversions read the time zone file first, even for UTC, and
// the time zone has no part in them.
#pragma once

#include <cstdint>

namespace runtime {

struct UtcTime {
  int64_t year = 1970;
  int month = 1, day = 1;  // 1-12, 1-31
  int hour = 0, minute = 0, second = 0;
};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day);

// The date and time `seconds` after 1970-01-01T00:00:00Z (leap seconds, as
// in Unix time, not counted).
UtcTime UtcFromUnixSeconds(int64_t seconds);

}  // namespace runtime
