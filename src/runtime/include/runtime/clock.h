// The PC's clock, as the program sees it: BIOS ticks since midnight, a
// monotonic time for deadlines, and waits that sleep instead of spinning.
#pragma once

#include <cstdint>
#include <functional>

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

// A clock for tests: waits return at once and move the time forward.
// The tick count is derived from a settable time of day, so a test can
// start a wait just before midnight.
class TestClock final : public Clock {
 public:
  int32_t TicksSinceMidnight() override;
  int64_t MonotonicMs() override { return now_us_ / 1000; }
  int64_t MonotonicUs() override { return now_us_; }
  void Delay(uint32_t ms) override;
  void SleepUs(uint32_t us) override;

  // Sets the time of day, in microseconds after midnight.
  void SetTimeOfDayUs(int64_t us) { day_origin_us_ = now_us_ - us; }
  void AdvanceUs(int64_t us) { now_us_ += us; }
  void AdvanceMs(int64_t ms) { now_us_ += ms * 1000; }
  // Total milliseconds waited through Delay (not SleepUs).
  int64_t DelayedMs() const { return delayed_ms_; }
  // Called on every Delay/SleepUs after the time has moved; lets a test
  // act "during" a wait (release a lock, say).
  std::function<void()> on_wait;

 private:
  int64_t now_us_ = 1'000'000'000;
  int64_t day_origin_us_ = 1'000'000'000 - 12LL * 3600 * 1'000'000;  // noon
  int64_t delayed_ms_ = 0;
};

// Ticks since midnight for a time of day in microseconds.
int32_t TicksForTimeOfDayUs(int64_t us_since_midnight);

}  // namespace runtime
