#include "runtime/clock.h"

#include <poll.h>

#include <csignal>
#include <ctime>

#include "runtime/signals.h"

namespace runtime {

namespace {

constexpr int64_t kUsPerDay = 24LL * 3600 * 1'000'000;

int64_t NowUs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// Sleeps until the monotonic deadline; a signal ends the wait by throwing.
// The signals are blocked between the look at the flag and the sleep, and
// ppoll lets them in atomically, so one that arrives just before the sleep
// still ends it at once.
void SleepUntilUs(int64_t deadline_us) {
  sigset_t block, old;
  sigemptyset(&block);
  AddEndingSignals(block);
  for (;;) {
    sigprocmask(SIG_BLOCK, &block, &old);
    const int64_t left = deadline_us - NowUs(CLOCK_MONOTONIC);
    if (PendingSignal() != 0 || left <= 0) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      ThrowIfSignalled();
      return;
    }
    const timespec ts{static_cast<time_t>(left / 1'000'000),
                      static_cast<long>((left % 1'000'000) * 1000)};
    ppoll(nullptr, 0, &ts, &old);  // EINTR: loop and look at the flag again
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
}

}  // namespace

int32_t TicksForTimeOfDayUs(int64_t us) {
  us %= kUsPerDay;
  if (us < 0) us += kUsPerDay;
  return static_cast<int32_t>(static_cast<double>(us) * kTicksPerSecond / 1e6);
}

int32_t SystemClock::TicksSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const int64_t us =
      (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1'000'000 +
      ts.tv_nsec / 1000;
  return TicksForTimeOfDayUs(us);
}

int64_t SystemClock::MonotonicMs() {
  return NowUs(CLOCK_MONOTONIC) / 1000;
}
int64_t MonotonicNowUs() {
  return NowUs(CLOCK_MONOTONIC);
}

int64_t SystemClock::MonotonicUs() {
  return MonotonicNowUs();
}

void SystemClock::Delay(uint32_t ms) {
  SleepUntilUs(NowUs(CLOCK_MONOTONIC) + static_cast<int64_t>(ms) * 1000);
}

void SystemClock::SleepUs(uint32_t us) {
  SleepUntilUs(NowUs(CLOCK_MONOTONIC) + us);
}

}  // namespace runtime
