// The PC's clock, as the program sees it: BIOS ticks since midnight, a
// monotonic time for deadlines, and waits that sleep instead of spinning.
#pragma once

#include <cstdint>
#include <string>

namespace runtime {

// The BIOS timer rate: 1193182 / 65536 ticks a second.
inline constexpr double kTicksPerSecond = 18.2065;

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks since local midnight, 0 right after midnight (the BIOS count).
  virtual int32_t TicksSinceMidnight() = 0;
  // Monotonic milliseconds from an arbitrary origin; never jumps back.
  virtual int64_t MonotonicMs() = 0;
  // Monotonic microseconds, for the short polls of the lock wait.
  virtual int64_t MonotonicUs() = 0;
  // Waits `ms` milliseconds. Ends early only by throwing runtime::Signalled.
  virtual void Delay(uint32_t ms) = 0;
  // Waits `us` microseconds (the lock wait's poll interval).
  virtual void SleepUs(uint32_t us) = 0;
};

// CLOCK_MONOTONIC in microseconds, the same clock in every process:
// SystemClock's monotonic time, for code
// that times itself without a Clock (the benchmarks).
int64_t MonotonicNowUs();

// The real clock: local time for the tick count, CLOCK_MONOTONIC for the rest.
class SystemClock final : public Clock {
 public:
  int32_t TicksSinceMidnight() override;
  int64_t MonotonicMs() override;
  int64_t MonotonicUs() override;
  void Delay(uint32_t ms) override;
  void SleepUs(uint32_t us) override;
};

// Today's local date as CCYYMMDD, as SAUCE dates a file.
std::string LocalDateDigits();

// Ticks since midnight for a time of day in microseconds.
int32_t TicksForTimeOfDayUs(int64_t us_since_midnight);

}  // namespace runtime
