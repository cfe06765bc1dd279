// A write that a file size limit cuts short, in every writer of the
// database: the merged write, the read-modify-write and an updating walk's
// batch. Each is error 101 with the file as it was before that write, its
// journal lines taken back, and no lock file left. The limit applies in a
// forked child, which ignores SIGXFSZ as every program does, so the short
// write is seen and not a kill; what the child expects, it reports in its
// exit status.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "playerdb_test.h"
#include "runtime/signals.h"
#include "test_support/children.h"

namespace playerdb {
namespace {

using testing::Numbered;

// The child's exit status when an expectation failed in it.
constexpr int kChildFailed = 98;

class ShortWriteTest : public testing::DatabaseFixture {
 protected:
  std::string Jnl() const { return Dir() + "EXPTRADE.JNL"; }

  // Runs `write` in a child under a file size limit of `limit` bytes, with
  // the journal beside the database, and returns the run-time error it
  // ended with (0 for none).
  int UnderLimit(std::size_t limit, const std::function<void(Database&)>& write) {
    const pid_t pid = test_support::Spawn([&] {
      std::signal(SIGXFSZ, SIG_DFL);
      runtime::IgnoreFileSizeSignal();
      const rlimit rl{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
      Journal journal("vaskdb");
      Database db(clock_, DbPath(), journal);
      const int code = test_support::CodeOf([&] { write(db); });
      if (::testing::Test::HasFailure()) return kChildFailed;
      return code < 0 ? 0 : code;
    });
    const test_support::ExitStatus status = test_support::WaitChild(pid);
    EXPECT_TRUE(status.exited) << status.ToString();
    EXPECT_NE(status.code, kChildFailed) << "an expectation failed in the child";
    return status.code;
  }
};

// Record 1 gets a new real name, the first bytes of the record: the limit
// lets only its length byte and a few characters reach the file.
TEST_F(ShortWriteTest, MergedWriteAndUpdateLeaveTheRecordAsItWas) {
  const std::size_t limit = kRecordSize + 5;
  const std::function<void(Database&)> writers[] = {
      [](Database& db) {
        Potions_Info mine = Numbered(1);
        mine.SetStr(Fld::RealName, "Someone With A Much Longer Name");
        db.Write(1, Numbered(1), mine, {});
      },
      [](Database& db) {
        db.Update(1, [](Potions_Info& r) { r.SetStr(Fld::RealName, "Someone Else Entirely"); });
      },
  };
  for (const auto& write : writers) {
    WriteRecords(3);
    ::unlink(Jnl().c_str());
    const std::string before = Bytes();
    EXPECT_EQ(UnderLimit(limit, write), 101);
    EXPECT_EQ(Bytes(), before);
    // The line did not fit either: no piece of it is left.
    EXPECT_EQ(test_support::ReadFile(Jnl()), "");
    EXPECT_FALSE(LockPresent());
  }
}

// Three batches; the limit falls inside the second, between two of its
// changed records. The first batch is written, the second is as it was,
// every record of it, and the walk goes no further. The journal, which
// stays within the limit, holds the first batch's lines and no others.
TEST_F(ShortWriteTest, UpdateWalkLeavesTheBatchAsItWas) {
  const uint64_t n = kUpdateBatchRecords * 3;
  WriteRecords(n);
  const std::string before = Bytes();
  const std::size_t limit = (kUpdateBatchRecords + kUpdateBatchRecords / 2) * kRecordSize + 3;
  EXPECT_EQ(UnderLimit(limit,
                       [](Database& db) {
                         db.UpdateWalk(0, [](uint64_t i, Potions_Info& r) {
                           if (i % 3 != 0) return false;  // unchanged ones in the span
                           r.SetNum(Fld::Visits, 7);
                           return true;
                         });
                       }),
            101);
  const std::string after = Bytes();
  ASSERT_EQ(after.size(), before.size());
  for (uint64_t i = 0; i < kUpdateBatchRecords; ++i) {
    Potions_Info want = Numbered(i);
    if (i % 3 == 0) want.SetNum(Fld::Visits, 7);
    ASSERT_EQ(after.substr(i * kRecordSize, kRecordSize),
              std::string(reinterpret_cast<const char*>(want.raw.data()), kRecordSize))
        << "record " << i;
  }
  EXPECT_EQ(after.substr(kUpdateBatchRecords * kRecordSize),
            before.substr(kUpdateBatchRecords * kRecordSize));
  EXPECT_FALSE(LockPresent());
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_EQ(read.entries.size(), (kUpdateBatchRecords + 2) / 3);
  EXPECT_EQ(read.entries.back().record, (kUpdateBatchRecords - 1) / 3 * 3 + 1);
}

// A batch in which nothing changes is not written at all: under a limit
// below every record it goes through without an error.
TEST_F(ShortWriteTest, UpdateWalkWritesNoUnchangedBatch) {
  WriteRecords(kUpdateBatchRecords * 2 + 1);
  const std::string before = Bytes();
  EXPECT_EQ(
      UnderLimit(1,
                 [](Database& db) {
                   EXPECT_TRUE(db.UpdateWalk(0, [](uint64_t, Potions_Info&) { return false; }));
                 }),
      0);
  EXPECT_EQ(Bytes(), before);
}

}  // namespace
}  // namespace playerdb
