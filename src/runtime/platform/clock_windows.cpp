#include <windows.h>

#include "clock.h"
#include "runtime/signals.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace runtime::platform {

namespace {

int64_t CounterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);  // never fails from Windows XP on
    return static_cast<int64_t>(f.QuadPart);
  }();
  return frequency;
}

// The lock wait polls every 100 microseconds while a holding is short: the
// high-resolution timer (Windows 10 version 1803 on) sleeps that little;
// elsewhere the ordinary one, which may sleep a scheduler tick.
class WaitTimer {
 public:
  WaitTimer() {
    timer_ = CreateWaitableTimerExW(
        nullptr, nullptr,
        CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
        TIMER_ALL_ACCESS);
    if (timer_ == nullptr) timer_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  }
  ~WaitTimer() {
    if (timer_ != nullptr) CloseHandle(timer_);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

  // Waits `us` microseconds or until `wake` is set.
  void Wait(int64_t us, HANDLE wake) const {
    LARGE_INTEGER due;
    due.QuadPart = -us * 10;  // relative, in 100 ns
    if (timer_ != nullptr && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      const HANDLE both[2] = {timer_, wake};
      WaitForMultipleObjects(wake != nullptr ? 2 : 1, both, FALSE, INFINITE);
      return;
    }
    const DWORD ms = static_cast<DWORD>((us + 999) / 1000);
    if (wake != nullptr) {
      WaitForSingleObject(wake, ms);
    } else {
      Sleep(ms);
    }
  }

 private:
  HANDLE timer_ = nullptr;
};

}  // namespace

int64_t MonotonicUs() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const int64_t f = CounterFrequency();
  return c.QuadPart / f * 1'000'000 + c.QuadPart % f * 1'000'000 / f;
}

int64_t LocalTimeOfDayUs() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return ((static_cast<int64_t>(t.wHour) * 3600 + t.wMinute * 60 + t.wSecond) * 1000 +
          t.wMilliseconds) *
         1000;
}

void LocalDate(int& year, int& month, int& day) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  year = t.wYear;
  month = t.wMonth;
  day = t.wDay;
}

// The event that a recorded signal sets is waited on beside the timer, so a
// signal that arrives at any moment of the sleep ends it at once.
void SleepUntilUs(int64_t deadline_us) {
  thread_local const WaitTimer timer;
  const HANDLE wake = static_cast<HANDLE>(SignalWaitHandle());
  for (;;) {
    ThrowIfSignalled();
    const int64_t left = deadline_us - MonotonicUs();
    if (left <= 0) return;
    timer.Wait(left, wake);
  }
}

}  // namespace runtime::platform
