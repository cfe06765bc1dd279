// The journal is written ahead: in the hold, a write's lines reach the
// journal before its records reach the file, and a write that fails takes
// its lines back, so that no change is ever in the file without its line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "playerdb_test.h"

namespace playerdb::testing {
namespace {

constexpr uint64_t kRecords = 100;
constexpr uint64_t kBatch = 16;

// Passes everything on to the journal and, as each write's lines go out,
// looks at both files: the journal must hold a line for every change told,
// and the database none of those changes yet.
class Onlooker final : public ChangeSink {
 public:
  Onlooker(Journal& journal, std::string db, std::string jnl)
      : journal_(journal), db_(std::move(db)), jnl_(std::move(jnl)) {}

  void Start(JournalBatch& lines) override { journal_.Start(lines); }
  void Commit(JournalBatch& batch) override {
    journal_.Commit(batch);
    const std::string file = test_support::ReadFile(db_);
    const std::string journal = test_support::ReadFile(jnl_);
    for (std::size_t i = 0; i < batch.lines(); ++i) {
      const uint64_t n = batch.line(i).n;
      // A record appended at the end is not there before its write.
      Potions_Info was{};
      if (n * kRecordSize < file.size())
        std::copy_n(file.data() + n * kRecordSize, kRecordSize, was.raw.begin());
      const std::optional<ToldChange> c = ChangeOf(batch, i, was);
      if (!c) {
        faults.push_back("the line of record " + std::to_string(n + 1) + " is no entry");
        continue;
      }
      if (c->before != was)
        faults.push_back("record " + std::to_string(n + 1) + " was written before its line");
      if (journal.find(",\"record\":" + std::to_string(n + 1) + ",") == std::string::npos)
        faults.push_back("no line for record " + std::to_string(n + 1) + " ahead of its write");
      written[n] = c->after;
      if (!c->remade) ++as_prepared;
    }
    lines += batch.lines();
  }
  void TakeBack() override { journal_.TakeBack(); }
  void HoldEnd() override { journal_.HoldEnd(); }

  std::vector<std::string> faults;
  std::map<uint64_t, Potions_Info> written;  // each change told, as it was to be written
  uint64_t lines = 0;                        // changes whose lines went out
  uint64_t as_prepared = 0;                  // of them, made ahead of the hold

 private:
  Journal& journal_;
  std::string db_, jnl_;
};

class WriteAheadTest : public DatabaseFixture {
 protected:
  WriteAheadTest() { WriteRecords(kRecords); }
  std::string Jnl() const { return Dir() + "EXPTRADE.JNL"; }
  Database Db(ChangeSink& sink, OpenMode mode = OpenMode::ReadWrite) {
    return Database(clock_, DbPath(), mode, sink, {kBatchRecords, kBatch});
  }
};

// Every 3rd record gets Charm 9, in the walk or one record at a time, or
// records are appended at the end.
const struct Writer {
  const char* name;
  void (*write)(Database& db);
  uint64_t changes;
} kWriters[] = {
    {"one record at a time",
     [](Database& db) {
       for (uint64_t n = 0; n < kRecords; n += 3)
         db.Update(n, [](Potions_Info& r) { r.SetNum(Fld::Charm, 9); });
     },
     (kRecords + 2) / 3},
    {"an updating walk",
     [](Database& db) {
       db.UpdateWalk(0, [](uint64_t n, Potions_Info& r) {
         if (n % 3 != 0) return false;
         r.SetNum(Fld::Charm, 9);
         return true;
       });
     },
     (kRecords + 2) / 3},
    {"records appended",
     [](Database& db) {
       std::vector<Potions_Info> more(2 * kBatch + 3);
       for (std::size_t i = 0; i < more.size(); ++i) more[i] = Numbered(kRecords + i);
       db.Append(kRecords, more);
     },
     2 * kBatch + 3},
};

TEST_F(WriteAheadTest, TheLinesReachTheJournalBeforeTheChangesReachTheFile) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    WriteRecords(kRecords);
    std::filesystem::remove(Jnl());
    Journal j("vaskdb");
    j.SetDatabase(DbPath());
    Onlooker look(j, DbPath(), Jnl());
    Database db = Db(look);
    w.write(db);
    EXPECT_EQ(look.faults, std::vector<std::string>{});
    EXPECT_EQ(look.lines, w.changes);
    EXPECT_EQ(look.written.size(), w.changes);
    for (const auto& [n, r] : look.written) EXPECT_EQ(At(n), r) << "record " << n;
    EXPECT_EQ(ReadJournal(clock_, DbPath()).entries.size(), w.changes);
  }
}

// In a walk, a record the game wrote between the read ahead and the hold is
// changed afresh in the hold, beside the ones told as prepared; its line too
// goes out first.
TEST_F(WriteAheadTest, ARecordChangedAfreshInTheHoldHasItsLineFirstToo) {
  Journal j("vaskdb");
  j.SetDatabase(DbPath());
  Onlooker look(j, DbPath(), Jnl());
  Database db = Db(look);
  bool played = false;
  // The first pause comes before the second batch, read ahead by then.
  const uint64_t game = kBatch + 4;
  clock_.on_wait = [&] {
    if (played) return;
    played = true;
    Potions_Info r = Numbered(game);
    r.SetNum(Fld::Visits, 4);
    Put(game, r);  // the game, with the lock free
  };
  db.UpdateWalk(0, [](uint64_t, Potions_Info& r) {
    r.SetNum(Fld::Charm, 9);
    return true;
  });
  clock_.on_wait = nullptr;
  ASSERT_TRUE(played);
  EXPECT_EQ(look.faults, std::vector<std::string>{});
  EXPECT_EQ(look.lines, kRecords);
  EXPECT_GT(look.as_prepared, 0u);
  EXPECT_LT(look.as_prepared, kRecords);
  EXPECT_EQ(At(game).Num(Fld::Visits), 4);
  EXPECT_EQ(At(game).Num(Fld::Charm), 9);
}

// The data write is refused after the lines went out: the journal is cut
// back to what it held, byte for byte, and numbers on from there.
struct Refusal {
  const char* name;
  OpenMode mode;
  bool hard_link;  // the database has a second name
};

class RefusalTest : public WriteAheadTest, public ::testing::WithParamInterface<Refusal> {};

// A write the file refuses whatever it holds (opened for reading only, a
// hard link) is refused before its lines go out: the journal's commit could
// rotate the parts for a change that is never made.
TEST_P(RefusalTest, AWriteTheFileRefusesNeverReachesTheJournal) {
  Journal j("vaskdb");
  j.SetDatabase(DbPath());
  {
    // Lines before, so the cut has something to keep.
    Database db(clock_, DbPath(), j);
    db.Update(50, [](Potions_Info& r) { r.SetNum(Fld::Wisdom, 3); });
    db.Update(51, [](Potions_Info& r) { r.SetNum(Fld::Wisdom, 3); });
  }
  const std::string other = Dir() + "other";
  std::error_code linked;
  if (GetParam().hard_link) std::filesystem::create_hard_link(DbPath(), other, linked);
  if (linked) GTEST_SKIP() << "no hard link here: " << linked.message();
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string journal = test_support::ReadFile(Jnl()), file = Bytes();
    Onlooker look(j, DbPath(), Jnl());
    Database db = Db(look, GetParam().mode);
    EXPECT_EQ(test_support::CodeOf([&] { w.write(db); }), 5);
    EXPECT_EQ(look.lines, 0u) << "a line went out for a write the file refuses";
    EXPECT_EQ(test_support::ReadFile(Jnl()), journal);
    EXPECT_EQ(Bytes(), file);
    EXPECT_FALSE(LockPresent());
  }
  if (GetParam().hard_link) {
    ASSERT_TRUE(std::filesystem::remove(other));
  }
  // The next line is numbered on from the last one kept.
  Database db(clock_, DbPath(), j);
  db.Update(52, [](Potions_Info& r) { r.SetNum(Fld::Wisdom, 3); });
  EXPECT_EQ(j.last_seq(), 3u);
  const JournalRead read = ReadJournal(clock_, DbPath());
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[2].seq, 3u);
  EXPECT_EQ(read.skipped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest,
                         ::testing::Values(Refusal{"OpenForReadingOnly", OpenMode::ReadOnly, false},
                                           Refusal{"HardLinked", OpenMode::ReadWrite, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace playerdb::testing
