// The lock convention in one process, on the test clock.
#include "lordlock/lordlock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lordlock/make_way.h"
#include "lordlock_support/lock_test.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "test_support/children.h"
#include "test_support/signals.h"

namespace lordlock {
namespace {

using testing::AsNobody;
using testing::CodeOf;
using testing::Join;
using testing::kStaleUs;
using testing::kTickUs;
using testing::LockTest;
using testing::Scripted;
using testing::Spawn;

constexpr int64_t kUsPerDay = 86'400'000'000;

// ---- names -----------------------------------------------------------------

TEST(LockName, LastCharacterBecomesX) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\DOORS\\EXPTRADE.DAT", "C:\\DOORS\\EXPTRADE.DAX"},
      {"/bbs/igm/ExpTrade.dat", "/bbs/igm/ExpTrade.daX"},
      {"A", "X"},
      {"dir.x/data", "dir.x/datX"},
  };
  for (const auto& [data, lock] : cases) EXPECT_EQ(LockName(data), lock) << data;
}

TEST(LockName, RefusesNamesItCannotProtect) {
  for (const std::string name : {"", "X", "EXPTRADE.DAX", "/bbs/igm/ExpTrade.dax"}) {
    try {
      LockName(name);
      ADD_FAILURE() << "accepted \"" << name << "\"";
    } catch (const runtime::RunError& e) {
      EXPECT_EQ(e.code(), runtime::kAccessDenied) << name;
      EXPECT_NE(e.reason().find(name.empty() ? "no data file name" : "would be the data file"),
                std::string::npos)
          << e.Report();
    }
  }
}

// A NUL byte would cut the name short in every system call: the lock and
// its stale removal would act on the part before it, a directory perhaps.
TEST_F(LockTest, NameWithANulByteNamesNoFile) {
  Put("data", "precious");
  const int64_t t0 = clock_.MonotonicUs();
  const std::string cut = Path("data") + std::string("\0/ExpTrade.dat", 14);
  EXPECT_FALSE(Exist(cut));
  EraseFile(cut);
  EXPECT_EQ(Get("data"), "precious");
  const std::string in_dir = dir_ + std::string("/\0/ExpTrade.dat", 15);
  for (const std::string& name : {cut, in_dir}) {
    EXPECT_EQ(CodeOf([&] { LockFile(clock_, name); }), runtime::kFileNotFound);
    EXPECT_EQ(CodeOf([&] { UnLockFile(name); }), runtime::kFileNotFound);
  }
  EXPECT_EQ(clock_.MonotonicUs(), t0) << "no wait on what the cut name finds";
  EXPECT_EQ(Get("data"), "precious");
}

// ---- Exist and EraseFile -----------------------------------------------------

TEST_F(LockTest, ExistMeansOpensForReading) {
  Put("file", "x");
  Put("empty", "");
  mkdir(Path("dir").c_str(), 0755);
  symlink(Path("file").c_str(), Path("link").c_str());
  symlink(Path("nowhere").c_str(), Path("dangling").c_str());
  mkfifo(Path("fifo").c_str(), 0644);  // must not hang
  const std::vector<std::pair<std::string, bool>> cases = {
      {Path("file"), true},      {Path("empty"), true},     {Path("link"), true},
      {Path("fifo"), true},      {Path("missing"), false},  {Path("dir"), false},
      {Path("dangling"), false}, {Path("file/sub"), false}, {"", false},
  };
  for (const auto& [name, exists] : cases) EXPECT_EQ(Exist(name), exists) << name;

  Put("secret", "x");
  chmod(Path("secret").c_str(), 0);
  EXPECT_EQ(AsNobody([&] { return Exist(Path("secret")) ? 1 : 0; }), 0);
}

TEST_F(LockTest, EraseFileDeletesOnlyWhatExistReports) {
  Put("file", "x");
  mkdir(Path("dir").c_str(), 0755);
  EraseFile(Path("file"));
  EraseFile(Path("missing"));
  EraseFile(Path("dir"));
  EXPECT_FALSE(Entry("file"));
  EXPECT_TRUE(Entry("dir"));
}

// ---- taking and giving back --------------------------------------------------

TEST_F(LockTest, FreeLockIsTakenAtOnceAndGivenBack) {
  Put("ExpTrade.dat", "data");
  const int64_t t0 = clock_.MonotonicUs();
  LockFile(clock_, Path("ExpTrade.dat"));
  EXPECT_EQ(clock_.MonotonicUs(), t0);
  ASSERT_TRUE(RegularFile("ExpTrade.daX"));
  EXPECT_EQ(Get("ExpTrade.daX"), "");
  UnLockFile(Path("ExpTrade.dat"));
  EXPECT_FALSE(Entry("ExpTrade.daX"));
  UnLockFile(Path("ExpTrade.dat"));  // nothing there: no error
  EXPECT_EQ(Get("ExpTrade.dat"), "data");
}

TEST_F(LockTest, OneCharacterNameIsLockedByX) {
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  LockFile(clock_, "A");
  const bool made = RegularFile("X");
  UnLockFile("A");
  const bool gone = !Entry("X");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_TRUE(made);
  EXPECT_TRUE(gone);
}

TEST_F(LockTest, NamesEndingInXAreRefusedAndTheDataFileIsKept) {
  for (const std::string name : {"DATAX", "datax"}) {
    Put(name, "precious");
    EXPECT_EQ(CodeOf([&] { LockFile(clock_, Path(name)); }), runtime::kAccessDenied);
    EXPECT_EQ(CodeOf([&] { UnLockFile(Path(name)); }), runtime::kAccessDenied);
    EXPECT_EQ(Get(name), "precious") << name;
  }
  EXPECT_EQ(CodeOf([&] { LockFile(clock_, ""); }), runtime::kAccessDenied);
  EXPECT_EQ(CodeOf([&] { UnLockFile(""); }), runtime::kAccessDenied);
}

TEST_F(LockTest, ReleaseHeldLockRemovesOnlyOurOwnLock) {
  LockFile(clock_, Path("db"));
  ReleaseHeldLock();
  EXPECT_FALSE(Entry("dX"));
  ReleaseHeldLock();

  LockFile(clock_, Path("db"));
  UnLockFile(Path("db"));
  Plant("dX");  // another process's, made after we gave ours back
  ReleaseHeldLock();
  EXPECT_TRUE(Entry("dX"));
}

TEST_F(LockTest, OwnLockGoesEvenWhenAUmaskMadeItUnreadable) {
  EXPECT_EQ(AsNobody([&] {
              umask(0477);
              LockFile(clock_, Path("db"));
              UnLockFile(Path("db"));
              if (Entry("dX")) return 1;
              LockFile(clock_, Path("db"));
              ReleaseHeldLock();
              return Entry("dX") ? 2 : 0;
            }),
            0);
}

// A node of another user tests for the lock by opening it for reading: it
// must see it whatever umask the holder runs under.
TEST_F(LockTest, LockIsReadableByEveryUserWhateverTheUmask) {
  for (const mode_t mask : {mode_t{077}, mode_t{027}, mode_t{0477}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    // Taken in a child, so the umask stays there; its exit leaves the file.
    ASSERT_EQ(Join(Spawn([&] {
                umask(mask);
                LockFile(clock_, Path("db"));
                return 0;
              })),
              0);
    struct stat st {};
    ASSERT_EQ(lstat(Path("dX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(AsNobody([&] { return Exist(Path("dX")) ? 0 : 1; }), 0);
    // The child left it behind; the next case starts free.
    ASSERT_EQ(unlink(Path("dX").c_str()), 0);
  }
}

TEST_F(LockTest, GivingBackNeverDeletesALockThatReplacedOurs) {
  // We held ours past the stale time; another process took it over.
  for (bool by_release : {false, true}) {
    SCOPED_TRACE(by_release);
    LockFile(clock_, Path("db"));
    ASSERT_EQ(unlink(Path("dX").c_str()), 0);
    Plant("dX");
    if (by_release)
      ReleaseHeldLock();
    else
      UnLockFile(Path("db"));
    EXPECT_EQ(Get("dX"), "foreign");
    ASSERT_EQ(unlink(Path("dX").c_str()), 0);
  }
}

TEST_F(LockTest, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(CodeOf([&] { LockFile(clock_, Path("none/db")); }), runtime::kPathNotFound);
}

// ---- waiting ------------------------------------------------------------------

TEST_F(LockTest, LockReleasedAfterTenTicksIsTakenRightAfter) {
  Plant("dX");
  Scripted s(clock_);
  int64_t released_at = -1;
  s.during = [&](int64_t elapsed) {
    if (released_at < 0 && elapsed >= 10 * kTickUs) {
      unlink(Path("dX").c_str());
      released_at = elapsed;
    }
  };
  LockFile(clock_, Path("db"));
  ASSERT_GE(released_at, 0);
  EXPECT_GE(s.Elapsed(), released_at);
  EXPECT_LE(s.Elapsed() - released_at, 2'000);  // the next poll
  EXPECT_TRUE(Ours("dX"));
}

// A stale lock is taken 55 ticks after the wait began, at any time of day:
// the deadline does not depend on the tick count, which restarts at midnight.
TEST_F(LockTest, StaleLockIsTakenAfter55TicksAtAnyTimeOfDay) {
  const std::vector<int64_t> starts = {12LL * 3600 * 1'000'000, kUsPerDay - 1'000'000,
                                       kUsPerDay - kTickUs, 0};
  for (const int64_t start : starts) {
    Plant("dX");
    clock_.SetTimeOfDayUs(start);
    const int32_t ticks_before = TicksSinceMidnight(clock_);
    Scripted s(clock_);
    int64_t gone_at = -1;
    s.during = [&](int64_t elapsed) {
      if (gone_at < 0 && !Entry("dX")) gone_at = elapsed;
    };
    LockFile(clock_, Path("db"));
    EXPECT_GE(s.Elapsed(), kStaleUs) << start;
    EXPECT_LE(s.Elapsed(), kStaleUs + 2'000) << start;
    EXPECT_EQ(gone_at, -1) << "the foreign lock vanished before the deadline";
    EXPECT_TRUE(Ours("dX"));
    if (start > kUsPerDay - kStaleUs) {
      EXPECT_LT(TicksSinceMidnight(clock_), ticks_before) << "the wait crossed midnight";
    }
    UnLockFile(Path("db"));
  }
}

// Another process that deleted the stale file and made its own lock is a new
// holder: it gets a full wait before its lock counts as stale.
TEST_F(LockTest, ReplacedLockGetsAFreshDeadline) {
  Plant("dX");
  Scripted s(clock_);
  int64_t replaced_at = -1;
  s.during = [&](int64_t elapsed) {
    if (replaced_at < 0 && elapsed >= 2'000'000) {
      unlink(Path("dX").c_str());
      Plant("dX");
      replaced_at = elapsed;
    }
  };
  LockFile(clock_, Path("db"));
  ASSERT_GE(replaced_at, 0);
  EXPECT_GE(s.Elapsed(), replaced_at + kStaleUs);
  EXPECT_LE(s.Elapsed(), replaced_at + kStaleUs + 4'000);
  EXPECT_TRUE(Ours("dX"));
}

// On a file system that tells cases apart, another node may spell the lock
// differently (its own name for the data file, or a file system that
// upper-cases): any spelling counts as the lock being held, and the one
// removed as stale is the entry that was found. Ours keeps our spelling.
TEST_F(LockTest, LockInAnotherLetterCaseIsHonoured) {
  struct Case {
    const char* data;
    const char* foreign;
  };
  const Case cases[] = {{"exptrade.dat", "EXPTRADE.DAX"},
                        {"ExpTrade.dat", "exptrade.dax"},
                        {"ExpTrade.dat", "EXPTRADE.DAX"},
                        {"EXPTRADE.DAT", "exptrade.daX"}};
  for (const Case& c : cases) {
    for (const bool released : {true, false}) {
      SCOPED_TRACE(std::string(c.data) + " against " + c.foreign +
                   (released ? ", released" : ", stale"));
      const std::string ours = LockName(c.data);
      Plant(c.foreign);
      Scripted s(clock_);
      int64_t released_at = -1, gone_at = -1;
      s.during = [&](int64_t elapsed) {
        if (released && released_at < 0 && elapsed >= 10 * kTickUs) {
          unlink(Path(c.foreign).c_str());
          released_at = elapsed;
        }
        if (gone_at < 0 && !Entry(c.foreign)) gone_at = elapsed;
      };
      LockFile(clock_, Path(c.data));
      if (released) {
        EXPECT_GE(s.Elapsed(), 10 * kTickUs);
        EXPECT_LE(s.Elapsed() - released_at, 2'000);
      } else {
        EXPECT_GE(s.Elapsed(), kStaleUs);
        EXPECT_LE(s.Elapsed(), kStaleUs + 4'000);
        EXPECT_EQ(gone_at, -1) << "the foreign lock vanished before the deadline";
      }
      EXPECT_FALSE(Entry(c.foreign));
      EXPECT_TRUE(Ours(ours));
      UnLockFile(Path(c.data));
      EXPECT_FALSE(Entry(ours));
    }
  }
}

// A lock held in another spelling that is replaced by a third one: the new
// holder gets a full wait of its own.
TEST_F(LockTest, LockReplacedInAnotherSpellingGetsAFreshDeadline) {
  Plant("DATA.DAX");
  Scripted s(clock_);
  int64_t replaced_at = -1;
  s.during = [&](int64_t elapsed) {
    if (replaced_at < 0 && elapsed >= 2'000'000) {
      unlink(Path("DATA.DAX").c_str());
      Plant("data.dax");
      replaced_at = elapsed;
    }
  };
  LockFile(clock_, Path("data.dat"));
  ASSERT_GE(replaced_at, 0);
  EXPECT_GE(s.Elapsed(), replaced_at + kStaleUs);
  EXPECT_LE(s.Elapsed(), replaced_at + kStaleUs + 4'000);
  EXPECT_FALSE(Entry("DATA.DAX"));
  EXPECT_FALSE(Entry("data.dax"));
  EXPECT_TRUE(Ours("data.daX"));
}

TEST_F(LockTest, PlantedSymlinkIsNeverFollowed) {
  Put("victim", "precious");
  symlink(Path("victim").c_str(), Path("dX").c_str());
  symlink(Path("made-by-us").c_str(), Path("eX").c_str());
  LockFile(clock_, Path("db"));
  LockFile(clock_, Path("eb"));
  EXPECT_EQ(Get("victim"), "precious");
  EXPECT_FALSE(Entry("made-by-us"));
  EXPECT_TRUE(Ours("dX"));
  EXPECT_TRUE(Ours("eX"));
}

// For a plain take and for a walk's one that makes way alike.
TEST_F(LockTest, SignalEndsTheWaitAndLeavesTheForeignLock) {
  const std::pair<const char*, std::function<void()>> takes[] = {
      {"plain", [&] { LockFile(clock_, Path("db")); }},
      {"making way", [&] { LockFileMakingWay(clock_, Path("db"), MakeWay{1'200}); }},
  };
  for (const auto& [name, take] : takes) {
    SCOPED_TRACE(name);
    Plant("dX");
    Scripted s(clock_);
    s.during = [&](int64_t elapsed) {
      if (elapsed >= 500'000) test_support::RaisePendingForTest(SIGHUP);
    };
    bool signalled = false;
    try {
      take();
    } catch (const runtime::Signalled& sig) {
      signalled = sig.signo == SIGHUP;
    }
    EXPECT_TRUE(signalled);
    EXPECT_GE(s.Elapsed(), 500'000) << "it waited until the signal came";
    EXPECT_LT(s.Elapsed(), 600'000);
    ReleaseHeldLock();
    EXPECT_EQ(Get("dX"), "foreign");
    test_support::ClearPendingSignal();
  }
}

// ---- failures ------------------------------------------------------------------

TEST_F(LockTest, LockDirectoryNotWritableIsAccessDenied) {
  chmod(dir_.c_str(), 0555);
  EXPECT_EQ(AsNobody([&] { return CodeOf([&] { LockFile(clock_, Path("db")); }); }), 5);
  EXPECT_FALSE(Entry("dX"));
}

TEST_F(LockTest, StaleLockThatCannotBeDeletedIsAccessDenied) {
  Plant("dX");
  chmod(dir_.c_str(), 0555);
  EXPECT_EQ(AsNobody([&] {
              const int64_t t0 = clock_.MonotonicUs();
              const int code = CodeOf([&] { LockFile(clock_, Path("db")); });
              // It gave up at the deadline, not before.
              return clock_.MonotonicUs() - t0 >= kStaleUs ? code : 99;
            }),
            5);
  EXPECT_EQ(Get("dX"), "foreign");
}

}  // namespace
}  // namespace lordlock
