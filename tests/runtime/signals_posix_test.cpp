// The POSIX signals that end the program, recorded by the handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>

#include "runtime/signals.h"
#include "test_support/signals.h"

namespace runtime {
namespace {

using test_support::ClearPendingSignal;

TEST(Signals, TheNumbersAreThePosixOnes) {
  EXPECT_EQ(kHangUpSignal, SIGHUP);
  EXPECT_EQ(kInterruptSignal, SIGINT);
  EXPECT_EQ(kBrokenPipeSignal, SIGPIPE);
  EXPECT_EQ(kTerminateSignal, SIGTERM);
}

// Hang-up, terminate and interrupt are recorded by the handler, and the
// waits block all three; the resize ends nothing.
TEST(Signals, TheEndingSignalsAreRecordedAndBlockedByTheWaits) {
  InstallSignalHandlers();
  for (int s : {SIGHUP, SIGTERM, SIGINT}) {
    ClearPendingSignal();
    ASSERT_EQ(raise(s), 0);
    EXPECT_EQ(PendingSignal(), s);
    EXPECT_NE(std::find(std::begin(kEndingSignals), std::end(kEndingSignals), s),
              std::end(kEndingSignals))
        << s;
  }
  EXPECT_EQ(std::find(std::begin(kEndingSignals), std::end(kEndingSignals), SIGWINCH),
            std::end(kEndingSignals));
  ClearPendingSignal();
  for (int s : {SIGHUP, SIGTERM, SIGINT}) signal(s, SIG_DFL);
}

}  // namespace
}  // namespace runtime
