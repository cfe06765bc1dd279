// A walk's take that makes way, in one process on the test clock.
#include "lordlock/make_way.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "lordlock/lordlock.h"
#include "lordlock_support/lock_test.h"

namespace lordlock {
namespace {

using testing::kStaleUs;
using testing::LockTest;
using testing::Scripted;

class MakeWayTest : public LockTest {};

// A walk's batch that finds the lock held leaves it free for the gap
// after the holder lets go, for a node that waited on the same holder. A
// node that takes it meanwhile, for a record access, is waited on and the
// lock taken at the first look after; another walk's batch that takes it
// meanwhile gets the same gap after it. A free lock is taken at once.
TEST_F(MakeWayTest, LeavesTheLockFreeForTheGapAfterTheHolderLetsGo) {
  constexpr int64_t kGapUs = 1'200;
  struct Case {
    const char* name;
    bool held;         // a foreign lock at the first look
    int64_t other_at;  // after the release, another process takes it (-1: none)
    int64_t other_for;
    int64_t took_least_us, took_most_us;  // our take, after the release
  };
  const Case cases[] = {
      {"free at once", false, -1, 0, 0, 0},
      {"nobody else", true, -1, 0, kGapUs, kGapUs + 2 * kFinePollUs},
      {"a node gets in first", true, 700, 50, 750, 750 + 2 * kFinePollUs},
      {"a node at the window's end", true, 1'150, 50, 1'200, 1'200 + 2 * kFinePollUs},
      {"another walk's batch", true, 700, 400, 700 + 400 + kGapUs,
       700 + 400 + kGapUs + 3 * kFinePollUs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.held) Plant("dX");
    Scripted s(clock_);
    int64_t released_at = c.held ? -1 : 0, other_at = -1;
    bool ours_too_soon = false;
    s.during = [&](int64_t elapsed) {
      if (released_at < 0 && elapsed >= 5'000) {
        unlink(Path("dX").c_str());
        released_at = elapsed;
      }
      if (released_at < 0) return;
      const int64_t after = elapsed - released_at;
      if (Ours("dX") && after < c.took_least_us) ours_too_soon = true;
      if (c.other_at >= 0 && other_at < 0 && after >= c.other_at) {
        Plant("dX");
        other_at = elapsed;
      }
      if (other_at >= 0 && elapsed - other_at >= c.other_for && Entry("dX") && !Ours("dX"))
        unlink(Path("dX").c_str());
    };
    LockFileMakingWay(clock_, Path("db"), MakeWay{kGapUs});
    ASSERT_GE(released_at, 0);
    EXPECT_FALSE(ours_too_soon);
    EXPECT_GE(s.Elapsed() - released_at, c.took_least_us);
    EXPECT_LE(s.Elapsed() - released_at, c.took_most_us);
    if (c.other_at >= 0) {
      EXPECT_GE(other_at, 0) << "the other process got in before us";
    }
    EXPECT_TRUE(Ours("dX"));
    UnLockFile(Path("db"));
  }
}

// A take that makes way among others that never leave the lock free for a
// whole gap: a node that takes it for 50 us every 1.05 ms, or walks whose
// batches hold it 400 us with 1 ms between. It still ends, within a few of
// the node's cycles, or soon after kYieldForUs, and always between two holds.
TEST_F(MakeWayTest, IsNotHeldUpByOthersThatTakeTheLockOverAndOver) {
  struct Case {
    const char* name;
    int64_t cycle_us, hold_us, most_us;
  };
  for (const Case& c :
       {Case{"a node", 1'050, 50, 4 * 1'050}, Case{"walks", 1'400, 400, kYieldForUs + 2 * 1'400}}) {
    SCOPED_TRACE(c.name);
    Plant("dX");
    Scripted s(clock_);
    s.during = [&](int64_t elapsed) {
      if (Ours("dX")) return;
      const bool holds = elapsed % c.cycle_us < c.hold_us;
      if (holds && !Entry("dX")) Plant("dX");
      if (!holds && Entry("dX")) unlink(Path("dX").c_str());
    };
    LockFileMakingWay(clock_, Path("db"), MakeWay{1'200});
    EXPECT_LE(s.Elapsed(), c.most_us);
    EXPECT_TRUE(Ours("dX"));
    UnLockFile(Path("db"));
  }
}

// A walk's next batch, its own pause not over: the lock is watched until the
// pause ends. A node's record access in the pause changes nothing; another
// walk's batch in it is waited on and way made after it.
TEST_F(MakeWayTest, KeepsItsOwnPauseAndMakesWayAfterABatchSeenInIt) {
  constexpr int64_t kGapUs = 1'200;
  struct Case {
    const char* name;
    int64_t other_at, other_for;  // in the pause, another process holds the lock
    int64_t took_us;              // our take, after our own release
  };
  const Case cases[] = {
      {"nobody", -1, 0, kGapUs},
      {"a node's record access", 300, 50, kGapUs},
      {"another walk's batch", 300, 400, 700 + kGapUs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted s(clock_);
    int64_t other_at = -1;
    bool ours_while_held = false;
    s.during = [&](int64_t elapsed) {
      if (c.other_at >= 0 && other_at < 0 && elapsed >= c.other_at) {
        Plant("dX");
        other_at = elapsed;
      }
      if (other_at >= 0 && elapsed - other_at >= c.other_for && Entry("dX") && !Ours("dX"))
        unlink(Path("dX").c_str());
      if (Ours("dX") && elapsed < c.took_us) ours_while_held = true;
    };
    LockFileMakingWay(clock_, Path("db"), MakeWay{kGapUs, clock_.MonotonicUs()});
    EXPECT_FALSE(ours_while_held);
    EXPECT_GE(s.Elapsed(), c.took_us);
    EXPECT_LE(s.Elapsed(), c.took_us + kFinePollUs);
    EXPECT_TRUE(Ours("dX"));
    UnLockFile(Path("db"));
  }
}

// The stale deadline is the same for a take that makes way (the signal too: see
// SignalEndsTheWaitAndLeavesTheForeignLock).
TEST_F(MakeWayTest, StillEndsAStaleWait) {
  Plant("dX");
  Scripted s(clock_);
  LockFileMakingWay(clock_, Path("db"), MakeWay{1'200});
  EXPECT_GE(s.Elapsed(), kStaleUs);
  EXPECT_LE(s.Elapsed(), kStaleUs + 1'200 + 2'000);
  EXPECT_TRUE(Ours("dX"));
}

}  // namespace
}  // namespace lordlock
