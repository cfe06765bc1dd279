/*
 * Checks the ticks counted since midnight, waits on a simulated and on the real clock, and how an
 * errno becomes a numbered run-time error with its report.
 */
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/errors.h"
#include "runtime/signals.h"
#include "test_support/signals.h"
#include "test_support/test_clock.h"

namespace runtime {
namespace {

using test_support::ClearPendingSignal;
using test_support::RaisePendingForTest;
using test_support::TestClock;

TEST(Clock, TicksFollowTheBiosRate) {
  EXPECT_EQ(TicksForTimeOfDayUs(0), 0);
  EXPECT_EQ(TicksForTimeOfDayUs(1'000'000), 18);
  // About 18.2 ticks a second, in whole ticks: 65543 for an hour, 18 for one second.
  EXPECT_EQ(TicksForTimeOfDayUs(3600LL * 1'000'000), 65543);
  // The last tick of the day, and back to 0 at midnight.
  EXPECT_EQ(TicksForTimeOfDayUs(24LL * 3600 * 1'000'000 - 1), 1573041);
  EXPECT_EQ(TicksForTimeOfDayUs(24LL * 3600 * 1'000'000), 0);
}

TEST(Clock, TestClockWaitsAdvanceTimeAndTicksWrapAtMidnight) {
  TestClock c;
  c.SetTimeOfDayUs(24LL * 3600 * 1'000'000 - 1'000'000);  // 23:59:59
  const int64_t t0 = c.MonotonicMs();
  EXPECT_GT(c.TicksSinceMidnight(), 1573000);
  c.Delay(3000);
  // Monotonic time runs on by the full wait although the day's ticks start again from 0.
  EXPECT_EQ(c.MonotonicMs() - t0, 3000);
  EXPECT_EQ(c.DelayedMs(), 3000);
  EXPECT_EQ(c.TicksSinceMidnight(), 36);  // two seconds into the new day
}

TEST(Clock, SystemClockDelayEndsWithPendingSignal) {
  SystemClock c;
  // Pending before the wait begins, so Delay has to end on a signal that came earlier, not sit out
  // the minute.
  RaisePendingForTest(kTerminateSignal);
  try {
    c.Delay(60'000);
    FAIL() << "Delay did not notice the signal";
  } catch (const Signalled& s) {
    EXPECT_EQ(s.signo, kTerminateSignal);
  }
  // Keeps the signal from staying pending for tests that run later in the same process.
  ClearPendingSignal();
}

// The operation counts as well as the errno: EIO gives 100 on a read but 101 on a write.
TEST(RunErrors, ErrnoMapsToTheOldNumbers) {
  const struct {
    int err;
    Op op;
    int code;
  } cases[] = {
      {ENOENT, Op::Open, 2},   {ENOTDIR, Op::Open, 3},   {EMFILE, Op::Open, 4},
      {EACCES, Op::Open, 5},   {EISDIR, Op::Open, 5},    {EROFS, Op::Open, 5},
      {EFBIG, Op::Write, 101}, {ENOSPC, Op::Write, 101}, {EIO, Op::Read, 100},
      {EIO, Op::Write, 101},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeForErrno(c.err, c.op), c.code) << c.err;
}

TEST(RunErrors, ReportNamesNumberPlacePathAndReason) {
  try {
    ThrowErrno(EACCES, Op::Open, "open", "/m/ExpTrade.dat");
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_EQ(e.Report(), "Runtime error 5 at open: /m/ExpTrade.dat: Permission denied");
  }
}

}  // namespace
}  // namespace runtime
