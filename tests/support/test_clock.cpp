/*
 * Simulates time: waiting advances a counter instead of sleeping, after a pending signal had its
 * chance to throw, then runs the on_wait hook.
 */
#include "test_support/test_clock.h"

#include "runtime/signals.h"

namespace test_support {

int32_t TestClock::TicksSinceMidnight() {
  return runtime::TicksForTimeOfDayUs(now_us_ - day_origin_us_);
}

void TestClock::Delay(uint32_t ms) {
  runtime::ThrowIfSignalled();
  now_us_ += static_cast<int64_t>(ms) * 1000;
  delayed_ms_ += ms;
  if (on_wait) on_wait();
}

void TestClock::SleepUs(uint32_t us) {
  runtime::ThrowIfSignalled();
  now_us_ += us;
  if (on_wait) on_wait();
}

}  // namespace test_support
