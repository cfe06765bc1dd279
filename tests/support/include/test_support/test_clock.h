// A clock for tests: waits return at once and move the time forward. The
// tick count is derived from a settable time of day, so a test can start a
// wait just before midnight.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/clock.h"

namespace test_support {

class TestClock final : public runtime::Clock {
 public:
  int32_t TicksSinceMidnight() override;
  int64_t MonotonicMs() override { return now_us_ / 1000; }
  int64_t MonotonicUs() override { return now_us_; }
  // Both waits end as the real ones do when a signal is pending.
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

}  // namespace test_support
