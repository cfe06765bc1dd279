// Locked access to the database file: merged writes, read-modify-write,
// records cut off by the game, batched walks, the long-wait notice and
// finding the file in any letter case.
#include "playerdb/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "playerdb_test.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "test_support/children.h"
#include "test_support/signals.h"

namespace playerdb {
namespace {

using testing::Numbered;

class DatabaseTest : public testing::DatabaseFixture {};

TEST_F(DatabaseTest, ReadCountAndRecordsBeyondTheEnd) {
  WriteRecords(3);
  Database db(clock_, DbPath());
  EXPECT_EQ(db.Count(), 3u);
  EXPECT_EQ(db.Read(2), Numbered(2));
  EXPECT_EQ(db.ReadIfPresent(1), Numbered(1));
  EXPECT_FALSE(db.ReadIfPresent(3).has_value());
  try {
    db.Read(3);
    ADD_FAILURE() << "read past the end";
  } catch (const runtime::RunError& e) {
    EXPECT_EQ(e.code(), 100);
  }
  EXPECT_FALSE(LockPresent());
}

// The editor's count: a missing database counts as nothing, without the
// lock, so not even a foreign lock is waited on; one that is there counts
// as Count does, under the lock.
TEST_F(DatabaseTest, CountIfPresentTakesNoLockForAMissingFile) {
  test_support::WriteFile(LockPath(), "");  // another node's, for ever
  const int64_t before = clock_.MonotonicUs();
  Database db(clock_, DbPath());
  EXPECT_FALSE(db.CountIfPresent().has_value());
  EXPECT_EQ(clock_.MonotonicUs(), before) << "waited on the lock";
  EXPECT_TRUE(LockPresent()) << "the foreign lock was removed";
  std::filesystem::remove(LockPath());

  for (const uint64_t records : {0u, 1u, 3u}) {
    WriteRecords(records);
    EXPECT_EQ(db.CountIfPresent(), std::optional<uint64_t>(records));
    EXPECT_FALSE(LockPresent());
  }
}

struct MergeCase {
  const char* what;
  int32_t base, mine, theirs;  // Strength as read, as edited, as the game left it
  bool forced;
  int32_t expected;
};

TEST_F(DatabaseTest, WritePutsInOnlyWhatTheEditorChangedOrForced) {
  const MergeCase cases[] = {
      {"edited: mine wins", 10, 20, 30, false, 20},
      {"untouched: the game's value stays", 10, 10, 30, false, 30},
      {"confirmed unchanged: forced wins", 10, 10, 30, true, 10},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRecords(2);
    Potions_Info base = Numbered(1);
    base.SetNum(Fld::Strength, c.base);
    Potions_Info mine = base;
    mine.SetNum(Fld::Strength, c.mine);
    Potions_Info theirs = base;
    theirs.SetNum(Fld::Strength, c.theirs);
    theirs.SetNum(Fld::Visits, 7);  // the game's other change is always kept
    Put(1, theirs);
    FieldSet forced;
    if (c.forced) forced.set(static_cast<std::size_t>(Fld::Strength));

    const auto out = Database(clock_, DbPath()).Write(1, base, mine, forced);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(At(1), *out);
    EXPECT_EQ(out->Num(Fld::Strength), c.expected);
    EXPECT_EQ(out->Num(Fld::Visits), 7);
    EXPECT_EQ(At(0), Numbered(0));
  }
}

TEST_F(DatabaseTest, NothingIsWrittenToARecordTheGameCutOff) {
  WriteRecords(5);
  Truncate(2);
  const std::string before = Bytes();
  Database db(clock_, DbPath());
  FieldSet all;
  all.set();
  EXPECT_FALSE(db.Write(4, Numbered(4), Numbered(9), all).has_value());
  EXPECT_FALSE(db.Update(2, [](Potions_Info& r) { r.SetNum(Fld::Visits, 1); }).has_value());
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(LockPresent());
}

TEST_F(DatabaseTest, UpdateChangesOneRecordInOneHold) {
  WriteRecords(3);
  Database db(clock_, DbPath());
  bool locked_inside = false;
  const auto out = db.Update(1, [&](Potions_Info& r) {
    locked_inside = LockPresent();
    EXPECT_EQ(r, Numbered(1));  // read afresh inside the hold
    r.SetNum(Fld::Visits, 3);
  });
  EXPECT_TRUE(locked_inside);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(At(1).Num(Fld::Visits), 3);
  EXPECT_EQ(At(2), Numbered(2));
  EXPECT_FALSE(LockPresent());
}

TEST_F(DatabaseTest, WalkVisitsEveryRecordInOrderAcrossBatchesWithTheLockGivenBack) {
  const uint64_t count = 2 * kBatchRecords + 5;
  WriteRecords(count);
  uint64_t next = 0, locked = 0;
  int batches = 0;
  const bool ended = Database(clock_, DbPath())
                         .Walk(
                             0,
                             [&](uint64_t n, const Potions_Info& r) {
                               EXPECT_EQ(n, next);
                               if (n == next && r != Numbered(n)) ADD_FAILURE() << n;
                               locked += LockPresent();
                               ++next;
                               return Step::Next;
                             },
                             [&] {
                               ++batches;
                               return true;
                             });
  EXPECT_TRUE(ended);
  EXPECT_EQ(next, count);
  EXPECT_EQ(locked, 0u) << "records are handed out with no lock held";
  EXPECT_EQ(batches, 4);  // three batches and the one that finds the end
}

// A visitor may keep a record it was given until the walk reads its next
// batch: the records stay as read, whatever the game writes meanwhile.
TEST_F(DatabaseTest, WalkRecordsStayAsReadUntilTheNextBatch) {
  WriteRecords(10);
  Database db(clock_, DbPath(), OpenMode::ReadWrite, {4, kUpdateBatchRecords});
  std::vector<std::pair<uint64_t, const Potions_Info*>> batch;
  uint64_t checked = 0;
  const auto check = [&] {
    for (const auto& [n, r] : batch) {
      EXPECT_EQ(*r, Numbered(n)) << n;
      ++checked;
    }
    batch.clear();
    return true;
  };
  EXPECT_TRUE(db.Walk(
      0,
      [&](uint64_t n, const Potions_Info& r) {
        batch.emplace_back(n, &r);
        Put(n, Numbered(n + 100));  // the game rewrites the record at once
        return Step::Next;
      },
      check));
  EXPECT_EQ(checked, 10u);
}

// The lock stays free for kBatchGapUs after each full reading batch and for
// kUpdateGapUs after each full updating one, so a node that polls every 1 ms
// gets in between two; a short batch needs no pause.
TEST_F(DatabaseTest, WalkLeavesTheLockFreeBetweenFullBatchesOnly) {
  struct Case {
    uint64_t records;
    int64_t paused_us;
  };
  for (const Case& c : {Case{kBatchRecords - 1, 0}, Case{kBatchRecords, kBatchGapUs},
                        Case{2 * kBatchRecords + 1, 2 * kBatchGapUs}}) {
    SCOPED_TRACE(c.records);
    WriteRecords(c.records);
    const int64_t start = clock_.MonotonicUs();
    uint64_t seen = 0;
    Database(clock_, DbPath()).Walk(0, [&](uint64_t, const Potions_Info&) {
      ++seen;
      return Step::Next;
    });
    EXPECT_EQ(seen, c.records);
    EXPECT_EQ(clock_.MonotonicUs() - start, c.paused_us);
    const int64_t again = clock_.MonotonicUs();
    Database(clock_, DbPath()).UpdateWalk(0, [](uint64_t, Potions_Info&) { return false; });
    const int64_t full_updates = static_cast<int64_t>(c.records / kUpdateBatchRecords);
    EXPECT_EQ(clock_.MonotonicUs() - again, full_updates * kUpdateGapUs);
  }
  EXPECT_GT(kBatchGapUs, lordlock::kPollUs);
  EXPECT_GT(kUpdateGapUs, 2 * lordlock::kPollUs);
}

// A walk's batch that finds the lock held lets go of its turn for the
// walk's gap after the holder lets go, so that the nodes waiting on that
// holder get in first; a single-record access takes it at its next look,
// as the game does.
TEST_F(DatabaseTest, AWalksBatchThatFindsTheLockHeldYieldsAndARecordAccessDoesNot) {
  WriteRecords(10);
  struct Case {
    const char* name;
    std::function<void(Database&)> access;
    int64_t least_us, most_us;  // its take, after the release
  };
  const auto walk = [](Database& db) {
    db.Walk(0, [](uint64_t, const Potions_Info&) { return Step::Next; });
  };
  const auto update_walk = [](Database& db) {
    db.UpdateWalk(0, [](uint64_t, Potions_Info&) { return false; });
  };
  const Case cases[] = {
      {"Walk", walk, kBatchGapUs, kBatchGapUs + 2 * lordlock::kFinePollUs},
      {"UpdateWalk", update_walk, kUpdateGapUs, kUpdateGapUs + 2 * lordlock::kFinePollUs},
      {"Read", [](Database& db) { db.Read(3); }, 0, lordlock::kPollUs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::WriteFile(LockPath(), "node");
    const int64_t start = clock_.MonotonicUs();
    int64_t released = -1;
    clock_.on_wait = [&] {
      if (released < 0 && clock_.MonotonicUs() - start >= 3'000) {
        ::unlink(LockPath().c_str());
        released = clock_.MonotonicUs();
      }
    };
    Database db(clock_, DbPath());
    c.access(db);  // no sleep once the lock is taken: the file is one short batch
    const int64_t taken = clock_.MonotonicUs();
    clock_.on_wait = nullptr;
    ASSERT_GE(released, 0);
    EXPECT_GE(taken - released, c.least_us);
    EXPECT_LE(taken - released, c.most_us);
    EXPECT_FALSE(LockPresent());
  }
}

TEST_F(DatabaseTest, WalkReadsAfreshAfterRereadAndFollowsTheFileAsItChanges) {
  WriteRecords(10);
  std::vector<uint64_t> seen;
  Potions_Info changed = Numbered(6);
  changed.SetNum(Fld::Visits, 9);
  int32_t visits_at_6 = -1;
  Database(clock_, DbPath()).Walk(0, [&](uint64_t n, const Potions_Info& r) {
    seen.push_back(n);
    if (n == 6) visits_at_6 = r.Num(Fld::Visits);
    if (n == 3) {  // the game changes a record and appends two meanwhile
      Put(6, changed);
      Put(10, Numbered(10));
      Put(11, Numbered(11));
      return Step::Reread;
    }
    return Step::Next;
  });
  EXPECT_EQ(visits_at_6, 9);
  EXPECT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen.back(), 11u);

  // Cut short meanwhile: the walk ends cleanly at the new end.
  WriteRecords(10);
  seen.clear();
  EXPECT_TRUE(Database(clock_, DbPath()).Walk(0, [&](uint64_t n, const Potions_Info&) {
    seen.push_back(n);
    if (n == 2) {
      Truncate(4);
      return Step::Reread;
    }
    return Step::Next;
  }));
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST_F(DatabaseTest, WalkStopsWhenToldAndFromAGivenRecord) {
  WriteRecords(20);
  uint64_t visits = 0;
  EXPECT_FALSE(Database(clock_, DbPath()).Walk(15, [&](uint64_t n, const Potions_Info&) {
    EXPECT_GE(n, 15u);
    return ++visits == 2 ? Step::Stop : Step::Next;
  }));
  EXPECT_EQ(visits, 2u);
  EXPECT_FALSE(
      Database(clock_, DbPath())
          .Walk(
              0, [&](uint64_t, const Potions_Info&) { return Step::Next; }, [] { return false; }));
}

TEST_F(DatabaseTest, APendingSignalEndsAWalkBeforeItsNextBatch) {
  WriteRecords(3);
  for (const bool updating : {false, true}) {
    test_support::RaisePendingForTest(SIGTERM);
    uint64_t visits = 0;
    try {
      Database db(clock_, DbPath());
      if (updating)
        db.UpdateWalk(0, [&](uint64_t, Potions_Info&) { return ++visits > 0; });
      else
        db.Walk(0, [&](uint64_t, const Potions_Info&) { return ++visits, Step::Next; });
      ADD_FAILURE() << "the walk ran on";
    } catch (const runtime::Signalled& s) {
      EXPECT_EQ(s.signo, SIGTERM);
    }
    test_support::ClearPendingSignal();
    EXPECT_EQ(visits, 0u);
    EXPECT_FALSE(LockPresent());
  }
}

// Two walks, neither of which saw the other's batch: the second takes the
// lock only once the first's gap after its batch is over, as it would after
// a batch of its own, so that a node waiting on the first gets in between.
TEST_F(DatabaseTest, AWalkKeepsTheGapAfterAnotherWalksBatchItNeverSaw) {
  WriteRecords(12);
  const BatchSizes small{4, 4};
  struct Case {
    const char* name;
    bool updating;  // the first walk
    int64_t gap_us;
  };
  for (const Case& c : {Case{"after a reading walk", false, kBatchGapUs},
                        Case{"after an updating walk", true, kUpdateGapUs}}) {
    SCOPED_TRACE(c.name);
    int64_t released = -1, second_took = -1;
    // With the lock just given back after the first walk's first batch
    // (the test clock stands still in the hold), a second walk's batch.
    const auto second = [&] {
      released = clock_.MonotonicUs();
      Database(clock_, DbPath(), OpenMode::ReadOnly, small)
          .Walk(0, [&](uint64_t, const Potions_Info&) {
            second_took = clock_.MonotonicUs();
            return Step::Stop;
          });
    };
    Database first(clock_, DbPath(), OpenMode::ReadWrite, small);
    if (c.updating)
      first.UpdateWalk(
          0, [](uint64_t, Potions_Info&) { return false; }, {},
          [&](const UpdatedBatch& b) {
            if (b.first == 0) second();
          });
    else
      first.Walk(0, [&](uint64_t n, const Potions_Info&) {
        if (n == 0) second();
        return Step::Next;
      });
    ASSERT_GE(second_took, 0);
    EXPECT_GE(second_took - released, c.gap_us);
    EXPECT_LE(second_took - released, c.gap_us + lordlock::kFinePollUs);
  }
}

// A walk's mark goes with it however the walk ends: at its end, told to
// stop, by a run-time error or a signal in its work between two batches.
TEST_F(DatabaseTest, AWalkLeavesNoMarkBehindOnAnyWayOut) {
  WriteRecords(12);
  const BatchSizes small{4, 4};
  struct Case {
    const char* name;
    Step (*work)(uint64_t n);  // on each record, with the lock free
  };
  const Case cases[] = {
      {"to its end", [](uint64_t) { return Step::Next; }},
      {"told to stop", [](uint64_t n) { return n == 5 ? Step::Stop : Step::Next; }},
      {"a run-time error",
       [](uint64_t n) {
         if (n == 5) runtime::ThrowRunError(runtime::kDiskWriteError, "write", "out", "full");
         return Step::Next;
       }},
      {"a signal",
       [](uint64_t n) {
         if (n == 5) test_support::RaisePendingForTest(SIGTERM);
         return Step::Next;
       }},
  };
  const auto marks = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
      if (e.path().filename().string().find(".walk") != std::string::npos)
        out.push_back(e.path().filename().string());
    return out;
  };
  for (const Case& c : cases) {
    for (const bool updating : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (updating ? ", updating" : ", reading"));
      bool marked = false;  // seen while the walk was under way
      try {
        Database db(clock_, DbPath(), OpenMode::ReadWrite, small);
        int betweens = 0;
        if (updating)
          db.UpdateWalk(
              0, [](uint64_t, Potions_Info&) { return false; },
              // Before each batch; the work's, before the second.
              [&] { return ++betweens != 2 || c.work(5) == Step::Next; },
              [&](const UpdatedBatch&) { marked = marked || !marks().empty(); });
        else
          db.Walk(0, [&](uint64_t n, const Potions_Info&) {
            marked = marked || !marks().empty();
            return c.work(n);
          });
      } catch (const runtime::RunError&) {
      } catch (const runtime::Signalled&) {
      }
      test_support::ClearPendingSignal();
      EXPECT_TRUE(marked);
      EXPECT_EQ(marks(), std::vector<std::string>{});
      EXPECT_FALSE(LockPresent());
    }
  }
}

TEST_F(DatabaseTest, ALongWaitForAForeignLockIsToldOnceAndItsEnd) {
  WriteRecords(1);
  Database db(clock_, DbPath());
  std::vector<std::string> events;
  db.SetLockNotice({[&] { events.push_back("waiting " + std::to_string(LockPresent())); },
                    [&] { events.push_back("done " + std::to_string(LockPresent())); }});
  db.Read(0);
  EXPECT_TRUE(events.empty()) << "no wait, no notice";

  // A stale lock of another node: the wait lasts about 3 s on the test clock.
  const int fd = ::open(LockPath().c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const int64_t start = clock_.MonotonicUs();
  db.Read(0);
  EXPECT_GE(clock_.MonotonicUs() - start, 3'000'000);
  EXPECT_EQ(events, (std::vector<std::string>{"waiting 1", "done 0"}));
}

TEST_F(DatabaseTest, ReadOnlyModeReadsWithoutWriteAccess) {
  WriteRecords(2);
  Database db(clock_, DbPath(), OpenMode::ReadOnly);
  EXPECT_EQ(db.Read(1), Numbered(1));
  EXPECT_EQ(db.Count(), 2u);
  try {
    db.Update(0, [](Potions_Info&) {});
    ADD_FAILURE() << "a read-only database was written";
  } catch (const runtime::RunError& e) {
    EXPECT_NE(e.code(), 0);
    EXPECT_EQ(e.code(), runtime::kAccessDenied);
  }
  EXPECT_FALSE(LockPresent());

  // A user who may read the file but not write it reads it, as long as the
  // lock can be made beside it.
  ASSERT_EQ(::chmod(DbPath().c_str(), 0444), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  const int code = test_support::AsNobody([&] {
    runtime::SystemClock clock;
    try {
      return Database(clock, DbPath(), OpenMode::ReadOnly).Read(1) == Numbered(1) ? 0 : 1;
    } catch (const runtime::RunError& e) {
      return e.code();
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(LockPresent());
}

TEST_F(DatabaseTest, PathIsFoundInAnyLetterCaseAndKeptWhileItIsThere) {
  EXPECT_EQ(DatabasePath(Dir()), Dir() + "ExpTrade.dat") << "nothing there: the exact name";
  WriteRecords(1);  // EXPTRADE.DAT
  const std::string found = DatabasePath(Dir());
  EXPECT_EQ(found, DbPath());
  EXPECT_EQ(DatabasePath(Dir(), found), DbPath());
  std::filesystem::rename(DbPath(), Dir() + "exptrade.dat");
  EXPECT_EQ(DatabasePath(Dir(), found), Dir() + "exptrade.dat") << "gone: looked up again";
  { std::ofstream(Dir() + "ExpTrade.dat") << ""; }
  EXPECT_EQ(DatabasePath(Dir()), Dir() + "ExpTrade.dat") << "the exact name first";
}

// Every access opens the file as one: an entry that is no regular file, or
// a link of another user's, is refused by each of them in either mode, at
// once, and the lock is given back.
TEST_F(DatabaseTest, EveryAccessRefusesWhatIsNoDatabaseFileAndLeavesNoLock) {
  WriteRecords(1);
  const std::string real = Dir() + "real.dat";
  std::filesystem::rename(DbPath(), real);
  const std::string before = test_support::ReadFile(real);
  struct Case {
    const char* what;
    std::function<bool()> make;  // makes DbPath(); false: not possible here
    int code;
  };
  const std::vector<Case> cases = {
      {"fifo", [&] { return ::mkfifo(DbPath().c_str(), 0666) == 0; }, runtime::kAccessDenied},
      {"directory", [&] { return ::mkdir(DbPath().c_str(), 0755) == 0; }, runtime::kAccessDenied},
      {"link to a device", [&] { return ::symlink("/dev/zero", DbPath().c_str()) == 0; },
       runtime::kAccessDenied},
      {"dangling link", [&] { return ::symlink("gone.dat", DbPath().c_str()) == 0; },
       runtime::kFileNotFound},
      {"another user's link",
       [&] {
         return ::geteuid() == 0 && ::symlink(real.c_str(), DbPath().c_str()) == 0 &&
                ::lchown(DbPath().c_str(), test_support::kNobody, test_support::kNogroup) == 0;
       },
       runtime::kAccessDenied},
      {"our own link", [&] { return ::symlink("real.dat", DbPath().c_str()) == 0; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(DbPath());
    if (!c.make()) {
      std::cout << "[ SKIPPED  ] case " << c.what << ": needs root (lchown)\n";
      continue;
    }
    for (const OpenMode mode : {OpenMode::ReadWrite, OpenMode::ReadOnly}) {
      Database db(clock_, DbPath(), mode);
      const std::vector<std::function<void()>> accesses = {
          [&] { db.Read(0); },
          [&] { db.Count(); },
          // Any entry is there for it, a dangling link too: the open tells.
          [&] { db.CountIfPresent(); },
          [&] { db.Walk(0, [](uint64_t, const Potions_Info&) { return Step::Next; }); },
      };
      for (const auto& access : accesses) {
        // In a child with an alarm: an open that blocks fails the case.
        const int code = test_support::Join(test_support::Spawn([&] {
          ::alarm(10);
          const int got = test_support::CodeOf(access);
          return got < 0 ? 0 : got;
        }));
        EXPECT_EQ(code, c.code) << "255: it blocked";
        if (code == test_support::kChildKilled) continue;  // here it would hang
        EXPECT_EQ(test_support::CodeOf(access), c.code == 0 ? -1 : c.code);
        EXPECT_FALSE(LockPresent());
      }
    }
  }
  EXPECT_EQ(test_support::ReadFile(real), before);
}

// A new install: the file is there and empty. A read names it and says so,
// with the number of a read past the end; the count is 0.
TEST_F(DatabaseTest, AnEmptyFileIsToldAsEmpty) {
  WriteRecords(0);
  Database db(clock_, DbPath());
  EXPECT_EQ(db.Count(), 0u);
  EXPECT_FALSE(db.ReadIfPresent(0).has_value());
  try {
    db.Read(0);
    ADD_FAILURE() << "read from an empty file";
  } catch (const runtime::RunError& e) {
    EXPECT_EQ(e.code(), runtime::kDiskReadError);
    EXPECT_EQ(e.path(), DbPath());
    EXPECT_EQ(e.reason(), kEmptyDatabase);
  }
  // A file that is only a partial record is no new install: not "empty".
  test_support::WriteFile(DbPath(), "partial");
  try {
    db.Read(0);
    ADD_FAILURE() << "read past the end";
  } catch (const runtime::RunError& e) {
    EXPECT_EQ(e.code(), runtime::kDiskReadError);
    EXPECT_NE(e.reason(), kEmptyDatabase);
  }
  EXPECT_FALSE(LockPresent());
}

}  // namespace
}  // namespace playerdb
