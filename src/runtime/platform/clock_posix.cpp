#include <poll.h>

#include <csignal>
#include <ctime>

#include "clock.h"
#include "runtime/signals.h"

namespace runtime::platform {

namespace {

int64_t NowUs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace

int64_t MonotonicUs() {
  return NowUs(CLOCK_MONOTONIC);
}

int64_t LocalTimeOfDayUs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
             1'000'000 +
         ts.tv_nsec / 1000;
}

void LocalDate(int& year, int& month, int& day) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

// The signals are blocked between the look at the flag and the sleep, and
// ppoll lets them in atomically, so one that arrives just before the sleep
// still ends it at once.
void SleepUntilUs(int64_t deadline_us) {
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : kEndingSignals) sigaddset(&block, s);
  for (;;) {
    sigprocmask(SIG_BLOCK, &block, &old);
    const int64_t left = deadline_us - MonotonicUs();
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

}  // namespace runtime::platform
