// The system's part of the clock (clock_posix.cpp, clock_windows.cpp); the
// rest is clock.cpp.
#pragma once

#include <cstdint>

namespace runtime::platform {

// The monotonic clock in microseconds: never jumps back, the same origin in
// every process of the machine.
int64_t MonotonicUs();
// Microseconds since local midnight, now.
int64_t LocalTimeOfDayUs();
// Today's local date.
void LocalDate(int& year, int& month, int& day);
// Sleeps until the monotonic deadline; a pending signal ends the wait by
// throwing Signalled, one that arrives during the sleep at once.
void SleepUntilUs(int64_t deadline_us);

}  // namespace runtime::platform
