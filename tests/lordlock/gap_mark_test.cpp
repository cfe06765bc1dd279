// The walks' gap marks, and a walk's take that keeps another walk's gap,
// in one process on the test clock.
#include "lordlock/gap_mark.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "lordlock/lordlock.h"
#include "lordlock/make_way.h"
#include "lordlock_support/lock_test.h"

namespace lordlock {
namespace {

using testing::AsNobody;
using testing::Join;
using testing::kStaleUs;
using testing::LockTest;
using testing::Scripted;
using testing::Spawn;

class GapMarkTest : public LockTest {
 protected:
  std::string Slot(int slot) const { return "db.walk" + std::to_string(slot); }
  // Another walk's mark, naming `until_us`; with `follow_by_us`, in two
  // lines, as this build writes it, else in one, as an older build did.
  void PlantMark(int slot, int64_t until_us, int64_t follow_by_us = -1) {
    char text[64];
    if (follow_by_us < 0)
      std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(until_us));
    else
      std::snprintf(text, sizeof text, "%020lld\n%020lld\n", static_cast<long long>(until_us),
                    static_cast<long long>(follow_by_us));
    Put(Slot(slot), text);
  }
  int64_t MarkedUntil(int slot) const { return std::stoll(Get(Slot(slot))); }
  int64_t MarkedFollowBy(int slot) const { return std::stoll(Get(Slot(slot)).substr(21)); }
  // A hold of `us` by `mark`'s walk, marked with a gap of 1,200 us.
  void Hold(GapMark& mark, int64_t us) {
    mark.Creating();
    clock_.AdvanceUs(us);
    mark.Mark(1'200);
  }
};

TEST(GapMarkName, NeverALockOfTheConventionInAnyLetterCase) {
  for (const std::string data : {"/bbs/igm/EXPTRADE.DAT", "/bbs/igm/exptrade.dat", "A"}) {
    for (int slot = 0; slot < kGapMarkSlots; ++slot) {
      const std::string mark = GapMarkName(data, slot);
      EXPECT_EQ(mark, data + ".walk" + std::to_string(slot));
      const char last = mark.back();
      EXPECT_TRUE(last != 'X' && last != 'x') << mark;  // every lock's name ends in one
    }
  }
}

// What another walk's mark asks: its moment while that is ahead and within
// kYieldForUs, the latest of several; nothing for our own, a moment past or
// too far off, or a mark that is no such file.
TEST_F(GapMarkTest, OthersUntilIsTheLatestMomentAheadOfTheOtherWalksMarks) {
  const int64_t now = clock_.MonotonicUs();
  struct Case {
    const char* name;
    std::function<void()> plant;
    int64_t until;  // -1: none
  };
  const Case cases[] = {
      {"none", [] {}, -1},
      {"ahead", [&] { PlantMark(3, now + 900); }, now + 900},
      {"the latest of two", [&] { PlantMark(1, now + 400), PlantMark(7, now + 1'500); },
       now + 1'500},
      {"past", [&] { PlantMark(2, now - 1); }, -1},
      {"too far off", [&] { PlantMark(2, now + kYieldForUs + 1); }, -1},
      {"no number", [&] { Put(Slot(2), "walking\n"); }, -1},
      {"empty", [&] { Put(Slot(2), ""); }, -1},
      {"a directory", [&] { ASSERT_EQ(mkdir(Path(Slot(2)).c_str(), 0755), 0); }, -1},
      {"a link to a mark",
       [&] {
         PlantMark(0, now + 900);
         ASSERT_EQ(rename(Path(Slot(0)).c_str(), Path("elsewhere").c_str()), 0);
         ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path(Slot(2)).c_str()), 0);
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    GapMark mine(clock_, Path("db"));
    mine.Prepare();
    mine.Mark(5'000);  // our own: never heeded
    EXPECT_EQ(mine.OthersUntil(), c.until);
    mine.Remove();
    for (int slot = 0; slot < kGapMarkSlots; ++slot) {
      unlink(Path(Slot(slot)).c_str());
      rmdir(Path(Slot(slot)).c_str());
    }
    unlink(Path("elsewhere").c_str());
  }
}

// A walk's mark: made in a free slot, readable by every user whatever the
// umask, written without a system call (what the hold writes is what
// another process reads), and removed at the end only while it is still
// ours.
TEST_F(GapMarkTest, AWalksMarkIsItsOwnReadableByAllAndGoesWithIt) {
  for (const mode_t mask : {mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    ASSERT_EQ(Join(Spawn([&] {
                umask(mask);
                GapMark mark(clock_, Path("db"));
                mark.Prepare();
                struct stat st {};
                if (lstat(Path(Slot(0)).c_str(), &st) != 0) return 1;
                if ((st.st_mode & 07777) != 0644) return 2;
                if (AsNobody([&] { return Get(Slot(0)).size() == 42 ? 0 : 1; }) != 0) return 3;
                mark.Mark(1'200);
                if (MarkedUntil(0) != clock_.MonotonicUs() + 1'200) return 4;
                return 0;
              })),
              0);
    EXPECT_FALSE(Entry(Slot(0))) << "left behind";
  }

  // A slot in use is another walk's.
  PlantMark(0, clock_.MonotonicUs());
  {
    GapMark mark(clock_, Path("db"));
    mark.Prepare();
    mark.Mark(700);
    EXPECT_EQ(MarkedUntil(1), clock_.MonotonicUs() + 700);
  }
  EXPECT_TRUE(Entry(Slot(0)));
  EXPECT_FALSE(Entry(Slot(1)));

  // Ours taken as stale meanwhile, and the slot another walk's now: its
  // mark stays, and ours is made again elsewhere.
  ASSERT_EQ(unlink(Path(Slot(0)).c_str()), 0);
  {
    GapMark mark(clock_, Path("db"));
    mark.Prepare();
    ASSERT_TRUE(Entry(Slot(0)));
    ASSERT_EQ(unlink(Path(Slot(0)).c_str()), 0);
    PlantMark(0, 42);
    mark.Prepare();
    mark.Mark(700);
    EXPECT_EQ(MarkedUntil(0), 42);
    EXPECT_EQ(MarkedUntil(1), clock_.MonotonicUs() + 700);
  }
  EXPECT_EQ(MarkedUntil(0), 42);
  EXPECT_FALSE(Entry(Slot(1)));

  // Ours cut short by hand: it is made afresh, and nothing is written past
  // the end of the old one's page.
  ASSERT_EQ(unlink(Path(Slot(0)).c_str()), 0);
  {
    GapMark mark(clock_, Path("db"));
    mark.Prepare();
    ASSERT_EQ(truncate(Path(Slot(0)).c_str(), 0), 0);
    mark.Prepare();
    mark.Mark(700);
    EXPECT_EQ(MarkedUntil(0), clock_.MonotonicUs() + 700);
  }
  EXPECT_FALSE(Entry(Slot(0)));
}

// Every slot taken: one whose walk has not marked for a stale wait (killed
// before it could remove its mark) is taken over; fresh ones never are, and
// the walk then goes without a mark.
TEST_F(GapMarkTest, ASlotLeftByAWalkThatDiedIsTakenOverOnceStale) {
  struct Case {
    const char* name;
    int64_t age_us;  // of the marks' moments
    int taken;       // our slot, -1: none
  };
  for (const Case& c : {Case{"stale", kStaleUs + 1, 0}, Case{"fresh", kStaleUs - 1'000, -1}}) {
    SCOPED_TRACE(c.name);
    clock_.AdvanceUs(kStaleUs + 10);
    for (int slot = 0; slot < kGapMarkSlots; ++slot)
      PlantMark(slot, clock_.MonotonicUs() - c.age_us);
    {
      GapMark mark(clock_, Path("db"));
      mark.Prepare();
      mark.Mark(700);
      for (int slot = 0; slot < kGapMarkSlots; ++slot)
        EXPECT_EQ(MarkedUntil(slot) == clock_.MonotonicUs() + 700, slot == c.taken) << slot;
    }
    for (int slot = 0; slot < kGapMarkSlots; ++slot)
      EXPECT_EQ(Entry(Slot(slot)), slot != c.taken) << slot;
    for (int slot = 0; slot < kGapMarkSlots; ++slot) unlink(Path(Slot(slot)).c_str());
  }
}

// A walk's take that did not see another walk's batch keeps the gap its
// mark tells, though the lock is free; a node's record access in it changes
// nothing, another walk's batch in it is waited on and its new mark kept.
TEST_F(GapMarkTest, AWalksTakeKeepsTheGapAnotherWalksMarkTells) {
  constexpr int64_t kGapUs = 1'200;
  struct Case {
    const char* name;
    int64_t marked;               // the other walk's mark, from now (-1: none)
    int64_t other_at, other_for;  // then another process holds the lock
    bool other_marks;             // and marks its gap as it lets go
    int64_t took_us;
  };
  const Case cases[] = {
      {"no mark", -1, -1, 0, false, 0},
      {"a mark", 900, -1, 0, false, 900},
      {"a node's record access in the gap", 900, 300, 50, false, 900},
      {"another walk's batch in the gap", 900, 600, 400, true, 1'000 + kGapUs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.marked >= 0) PlantMark(5, clock_.MonotonicUs() + c.marked);
    GapMark mine(clock_, Path("db"));
    mine.Prepare();
    Scripted s(clock_);
    int64_t other_at = -1;
    bool ours_too_soon = false;
    s.during = [&](int64_t elapsed) {
      if (Ours("dX") && elapsed < c.took_us) ours_too_soon = true;
      if (c.other_at >= 0 && other_at < 0 && elapsed >= c.other_at) {
        Plant("dX");
        other_at = elapsed;
      }
      if (other_at >= 0 && elapsed - other_at >= c.other_for && Entry("dX") && !Ours("dX")) {
        if (c.other_marks) PlantMark(5, clock_.MonotonicUs() + kGapUs);
        unlink(Path("dX").c_str());
      }
    };
    LockFileMakingWay(clock_, Path("db"), MakeWay{kGapUs, -1, &mine});
    EXPECT_FALSE(ours_too_soon);
    EXPECT_GE(s.Elapsed(), c.took_us);
    EXPECT_LE(s.Elapsed(), c.took_us + kFinePollUs);
    EXPECT_TRUE(Ours("dX"));
    UnLockFile(Path("db"));
    unlink(Path(Slot(5)).c_str());
  }
}

// Another walk's whole batch between two of our looks: the lock was never
// seen held, but its mark was made before it let go, and it is read again
// once our create has made the lock ours; the lock goes back and is taken
// when that gap is over. Alone (no other walk's mark about), a take makes
// no second look.
TEST_F(GapMarkTest, ATakeThatMissedAnotherWalksBatchGivesTheLockBackForItsGap) {
  constexpr int64_t kGapUs = 1'200;
  for (const bool others_about : {true, false}) {
    SCOPED_TRACE(others_about);
    if (others_about) PlantMark(6, clock_.MonotonicUs() - 1);  // its gap over
    GapMark mine(clock_, Path("db"));
    mine.Prepare();
    Scripted s(clock_);
    int64_t marked_until = -1;
    bool ours_too_soon = false;
    s.during = [&](int64_t elapsed) {
      if (marked_until < 0 && elapsed >= kGapUs - 50) {
        marked_until = clock_.MonotonicUs() + 900;
        PlantMark(5, marked_until);
      }
      if (Ours("dX") && marked_until >= 0 && others_about && clock_.MonotonicUs() < marked_until)
        ours_too_soon = true;
    };
    LockFileMakingWay(clock_, Path("db"), MakeWay{kGapUs, clock_.MonotonicUs(), &mine});
    EXPECT_FALSE(ours_too_soon);
    if (others_about) {
      EXPECT_GE(clock_.MonotonicUs(), marked_until);
      EXPECT_LE(clock_.MonotonicUs(), marked_until + kFinePollUs);
    } else {
      EXPECT_LE(s.Elapsed(), kGapUs + kFinePollUs);
    }
    EXPECT_TRUE(Ours("dX"));
    UnLockFile(Path("db"));
    unlink(Path(Slot(5)).c_str());
    unlink(Path(Slot(6)).c_str());
  }
}

// A batch's mark names the moment until which another walk's batch may
// follow it without a gap: one poll from its take, less the spare; a batch
// that followed another names none, so no batch follows a follower.
TEST_F(GapMarkTest, AMarkTellsUntilWhenABatchMayFollowItAndAFollowerNone) {
  PlantMark(3, clock_.MonotonicUs() - 1);  // another walk about, its gap over
  GapMark mark(clock_, Path("db"));
  mark.Prepare();
  const int64_t taken = clock_.MonotonicUs();
  Hold(mark, 350);
  EXPECT_EQ(MarkedUntil(0), clock_.MonotonicUs() + 1'200);
  EXPECT_EQ(MarkedFollowBy(0), taken + kPollUs - kFollowSpareUs);

  // Our next batch follows another walk's, then marks that none may follow it.
  clock_.AdvanceUs(1'200);
  const int64_t now = clock_.MonotonicUs();
  PlantMark(3, now + 1'200, now + 500);
  EXPECT_EQ(mark.OthersUntil(), -1);
  ASSERT_TRUE(mark.Following());
  Hold(mark, 300);
  EXPECT_EQ(MarkedFollowBy(0), 0);
}

// Whether a walk's next batch may follow another's: only when its last hold,
// taken now, is over by the other mark's second moment, which is no further
// off than a poll; never for a mark of one line or a follower's, nor before
// the walk has held the lock at all; and every gap that cannot be followed is
// kept.
TEST_F(GapMarkTest, ABatchFollowsAnotherOnlyWhenItsHoldIsOverInTime) {
  struct Case {
    const char* name;
    int64_t last_hold;  // our walk's last hold (-1: none yet)
    int64_t follow_by;  // the other mark's second moment, from now (-1: one line)
    bool follows;
    int64_t second_until = -1;   // a second mark's gap, from now, none to follow (-1: none)
    bool judged_before = false;  // judged as of 20 us ago, not now
  };
  const Case cases[] = {
      {"over in time", 350, 500, true},
      {"over just in time", 350, 350, true},
      {"over too late", 350, 349, false},
      {"no hold of its own yet", -1, 500, false},
      {"a follower's mark", 350, 0, false},
      {"an older build's mark of one line", 350, -1, false},
      {"further off than a poll", 100, kPollUs + 1, false},
      {"another gap running beside it", 350, 500, false, 900},
      {"judged as of a moment before", 350, 340, true, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GapMark mark(clock_, Path("db"));
    mark.Prepare();
    if (c.last_hold >= 0) Hold(mark, c.last_hold);
    const int64_t now = clock_.MonotonicUs();
    const int64_t until = now + 1'200;
    PlantMark(3, until, c.follow_by < 0 ? -1 : c.follow_by == 0 ? 0 : now + c.follow_by);
    if (c.second_until >= 0) PlantMark(5, now + c.second_until, 0);
    const int64_t seen = mark.OthersUntil(c.judged_before ? now - 20 : -1);
    EXPECT_EQ(mark.Following(), c.follows);
    // The gap that cannot be followed is the one kept.
    const int64_t kept = c.second_until >= 0 ? now + c.second_until : until;
    EXPECT_EQ(seen, c.follows ? -1 : kept);
    unlink(Path(Slot(3)).c_str());
    unlink(Path(Slot(5)).c_str());
  }
}

// A walk's take that waits on another walk's batch whose mark it may follow
// takes the lock at the first look after the release, where it would keep
// the gap after a batch it may not follow.
TEST_F(GapMarkTest, AWalksTakeFollowsABatchItMayFollowAtOnce) {
  constexpr int64_t kGapUs = 1'200;
  for (const bool may_follow : {true, false}) {
    SCOPED_TRACE(may_follow);
    GapMark mine(clock_, Path("db"));
    mine.Prepare();
    Hold(mine, 300);
    clock_.AdvanceUs(kGapUs);
    // The other walk holds the lock from now for 300 us, and marks as it lets go.
    Plant("dX");
    const int64_t other_taken = clock_.MonotonicUs();
    Scripted s(clock_);
    int64_t released = -1;
    s.during = [&](int64_t elapsed) {
      if (released < 0 && elapsed >= 300) {
        PlantMark(5, clock_.MonotonicUs() + kGapUs,
                  may_follow ? other_taken + kPollUs - kFollowSpareUs : 0);
        unlink(Path("dX").c_str());
        released = clock_.MonotonicUs();
      }
    };
    LockFileMakingWay(clock_, Path("db"), MakeWay{kGapUs, -1, &mine});
    EXPECT_TRUE(Ours("dX"));
    ASSERT_GE(released, 0);
    if (may_follow) {
      EXPECT_TRUE(mine.Following());
      EXPECT_LE(clock_.MonotonicUs(), released + kFinePollUs);
    } else {
      EXPECT_GE(clock_.MonotonicUs(), released + kGapUs);
    }
    // Its own mark: none may follow a follower; a leader's follower must be
    // gone a poll, less the spare, after the lock was made.
    const int64_t created = clock_.MonotonicUs();
    clock_.AdvanceUs(300);
    mine.Mark(kGapUs);
    EXPECT_EQ(MarkedFollowBy(0), may_follow ? 0 : created + kPollUs - kFollowSpareUs);
    UnLockFile(Path("db"));
    unlink(Path(Slot(5)).c_str());
  }
}

}  // namespace
}  // namespace lordlock
