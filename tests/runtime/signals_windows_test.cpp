// The Windows side of the signals: what the console's handler records
// reaches a wait that sleeps on another thread, through the event every
// wait includes.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>

#include "runtime/clock.h"
#include "runtime/signals.h"
#include "test_support/signals.h"

namespace runtime {
namespace {

using test_support::ClearPendingSignal;
using test_support::RaisePendingForTest;

bool WakeIsSet() {
  return WaitForSingleObject(static_cast<HANDLE>(SignalWaitHandle()), 0) == WAIT_OBJECT_0;
}

TEST(Signals, TheWaitsEventIsSetExactlyWhileASignalIsPending) {
  InstallSignalHandlers();
  ClearPendingSignal();
  EXPECT_FALSE(WakeIsSet());
  RaisePendingForTest(kInterruptSignal);
  EXPECT_TRUE(WakeIsSet());
  ClearPendingSignal();
  EXPECT_FALSE(WakeIsSet());
}

// A minute's delay on another thread ends as soon as the signal is
// recorded, not when its time is up.
TEST(Signals, ASignalEndsADelayThatIsAlreadySleeping) {
  ClearPendingSignal();
  std::promise<void> started;
  auto ended = std::async(std::launch::async, [&] {
    SystemClock clock;
    started.set_value();
    try {
      clock.Delay(60'000);
    } catch (const Signalled& s) {
      return s.signo;
    }
    return 0;
  });
  started.get_future().wait();
  Sleep(50);  // into the sleep, most likely; earlier ends the same way
  RaisePendingForTest(kHangUpSignal);
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the delay slept through the signal";
  EXPECT_EQ(ended.get(), kHangUpSignal);
  ClearPendingSignal();
}

}  // namespace
}  // namespace runtime
