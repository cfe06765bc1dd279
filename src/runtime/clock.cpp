#include "runtime/clock.h"

#include <cstdio>

#include "platform/clock.h"

namespace runtime {

namespace {

constexpr int64_t kUsPerDay = 24LL * 3600 * 1'000'000;

}  // namespace

int32_t TicksForTimeOfDayUs(int64_t us) {
  us %= kUsPerDay;
  if (us < 0) us += kUsPerDay;
  return static_cast<int32_t>(static_cast<double>(us) * kTicksPerSecond / 1e6);
}

int32_t SystemClock::TicksSinceMidnight() {
  return TicksForTimeOfDayUs(platform::LocalTimeOfDayUs());
}

int64_t SystemClock::MonotonicMs() {
  return platform::MonotonicUs() / 1000;
}
int64_t MonotonicNowUs() {
  return platform::MonotonicUs();
}

int64_t SystemClock::MonotonicUs() {
  return MonotonicNowUs();
}

void SystemClock::Delay(uint32_t ms) {
  platform::SleepUntilUs(platform::MonotonicUs() + static_cast<int64_t>(ms) * 1000);
}

void SystemClock::SleepUs(uint32_t us) {
  platform::SleepUntilUs(platform::MonotonicUs() + us);
}

std::string LocalDateDigits() {
  int year = 0, month = 0, day = 0;
  platform::LocalDate(year, month, day);
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  return date;
}

}  // namespace runtime
