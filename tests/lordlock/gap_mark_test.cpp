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
  // Another walk's mark, naming `until_us`.
  void PlantMark(int slot, int64_t until_us) {
    char text[32];
    std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(until_us));
    Put(Slot(slot), text);
  }
  int64_t MarkedUntil(int slot) const { return std::stoll(Get(Slot(slot))); }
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
                if (AsNobody([&] { return Get(Slot(0)).size() == 21 ? 0 : 1; }) != 0) return 3;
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

}  // namespace
}  // namespace lordlock
