// Database::Append, the one write that grows the file: only at its very
// end, batch by batch, each record told to the journal as changed from all
// zero bytes, and a write that falls short cut back to where the file ended.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <vector>

#include "playerdb/database.h"
#include "playerdb_test.h"
#include "runtime/signals.h"
#include "test_support/children.h"

namespace playerdb {
namespace {

using testing::Numbered;

// What the journal was told, and a hook for the end of each hold (the lock
// is free then: the game's turn).
class Recorder : public ChangeSink {
 public:
  struct Told {
    uint64_t n;
    Potions_Info before, after;
  };
  std::vector<Told> changed;
  int written = 0;  // lines written ahead of a write
  int taken_back = 0;
  std::function<void()> hold_end;

  void Start(JournalBatch& lines) override {
    lines.Start({1, "2026-12-22T09:33:01.123Z", "vaskdb", "sysop", "bbs"}, std::nullopt);
  }
  void Commit(JournalBatch& lines) override {
    for (std::size_t i = 0; i < lines.lines(); ++i) {
      const std::optional<testing::ToldChange> c = testing::ChangeOf(lines, i, Potions_Info{});
      if (!c) {
        ADD_FAILURE() << "the line of record " << lines.line(i).n << " is no entry";
        continue;
      }
      if (c->remade) ADD_FAILURE() << "record " << c->n << "'s line made in the hold";
      changed.push_back({c->n, c->before, c->after});
    }
    ++written;
  }
  void TakeBack() override { ++taken_back; }
  void HoldEnd() override {
    if (hold_end) hold_end();
  }
};

// The backup's records to append: numbered on from 100, unlike any the
// file holds.
std::vector<Potions_Info> Appended(uint64_t count) {
  std::vector<Potions_Info> out;
  for (uint64_t i = 0; i < count; ++i) out.push_back(Numbered(100 + i));
  return out;
}

class AppendTest : public testing::DatabaseFixture {
 protected:
  Database Db(Recorder& journal) {
    return Database(clock_, DbPath(), OpenMode::ReadWrite, journal, {.reading = 2, .updating = 2});
  }
  std::string Expected(uint64_t kept, uint64_t first, const std::vector<Potions_Info>& added) {
    std::string out = Bytes().substr(0, kept * kRecordSize);
    for (uint64_t i = 0; i < added.size(); ++i) {
      EXPECT_EQ(first + i, kept + i);
      out.append(reinterpret_cast<const char*>(added[i].raw.data()), kRecordSize);
    }
    return out;
  }
};

struct FileEnd {
  const char* name;
  uint64_t records;   // whole records in the file
  std::size_t extra;  // bytes of a partial record after them
  uint64_t first;     // where the append is asked for
  bool written;       // all of it, or nothing
};

void PrintTo(const FileEnd& c, std::ostream* os) {
  *os << c.name;
}

class AppendEndTest : public AppendTest, public ::testing::WithParamInterface<FileEnd> {};

TEST_P(AppendEndTest, WritesOnlyAtTheFilesVeryEnd) {
  const FileEnd& c = GetParam();
  WriteRecords(c.records);
  if (c.extra > 0) test_support::WriteFile(DbPath(), Bytes() + std::string(c.extra, 'x'));
  const std::string before = Bytes();
  const std::vector<Potions_Info> added = Appended(5);
  Recorder journal;
  Database db = Db(journal);
  const std::string want = c.written ? Expected(c.records, c.first, added) : before;
  EXPECT_EQ(db.Append(c.first, added), c.written ? 5u : 0u);
  EXPECT_EQ(Bytes(), want);
  EXPECT_FALSE(LockPresent());
  if (!c.written) {
    EXPECT_TRUE(journal.changed.empty());
    EXPECT_EQ(journal.written, 0);
    return;
  }
  // Batches of two: three holds, each told ahead of its write.
  EXPECT_EQ(journal.written, 3);
  ASSERT_EQ(journal.changed.size(), 5u);
  for (uint64_t i = 0; i < 5; ++i) {
    EXPECT_EQ(journal.changed[i].n, c.first + i);
    EXPECT_EQ(journal.changed[i].before, Potions_Info{}) << i;
    EXPECT_EQ(journal.changed[i].after, added[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendEndTest,
                         ::testing::Values(FileEnd{"AtTheEnd", 3, 0, 3, true},
                                           FileEnd{"IntoAnEmptyFile", 0, 0, 0, true},
                                           FileEnd{"AGapWouldBeLeft", 2, 0, 3, false},
                                           FileEnd{"OverARecordTheGameAdded", 4, 0, 3, false},
                                           FileEnd{"OverAPartialRecord", 3, 10, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppendTest, StopsAtTheBatchThatFindsTheEndMoved) {
  WriteRecords(3);
  const std::vector<Potions_Info> added = Appended(5);
  Recorder journal;
  Database db = Db(journal);
  // After the first hold the game adds a player of its own.
  int holds = 0;
  journal.hold_end = [&] {
    if (++holds == 1) Put(5, Numbered(7));
  };
  EXPECT_EQ(db.Append(3, added), 2u);
  std::string want = Expected(3, 3, {added[0], added[1]});
  const Potions_Info game = Numbered(7);
  want.append(reinterpret_cast<const char*>(game.raw.data()), kRecordSize);
  EXPECT_EQ(Bytes(), want);
  EXPECT_EQ(journal.changed.size(), 2u);
  EXPECT_EQ(journal.written, 1);
}

// Under a file size limit inside the first batch, in a child that ignores
// SIGXFSZ as every program does: error 101, the file cut back to where it
// ended, no record of the batch left in it, and the batch's lines taken
// back (the child's exit status says).
TEST_F(AppendTest, AWriteThatFallsShortIsCutBack) {
  WriteRecords(3);
  const std::string before = Bytes();
  const pid_t pid = test_support::Spawn([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    runtime::IgnoreFileSizeSignal();
    const rlimit rl{4 * kRecordSize + 5, 4 * kRecordSize + 5};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
    Recorder journal;
    Database db = Db(journal);
    const int code = test_support::CodeOf([&] { db.Append(3, Appended(5)); });
    if (journal.written != 1 || journal.taken_back != 1) return 98;
    return code < 0 ? 0 : code;
  });
  const test_support::ExitStatus status = test_support::WaitChild(pid);
  ASSERT_TRUE(status.exited) << status.ToString();
  EXPECT_EQ(status.code, 101);
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(LockPresent());
}

}  // namespace
}  // namespace playerdb
