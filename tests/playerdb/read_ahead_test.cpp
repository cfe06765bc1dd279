// An updating walk reads each batch ahead with no lock held and changes it
// there; the hold writes and journals what the file holds then. Another
// node's write in between is never overwritten with the stale copy, and
// the journal's old values are the file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "playerdb_test.h"

namespace playerdb::testing {
namespace {

constexpr uint64_t kBatch = 10;

// Pure, as a walk's change must be: a record of Strength 0 is left alone;
// any other gets 2 × Strength + 1.
bool Double(uint64_t, Potions_Info& r) {
  const int32_t s = r.Num(Fld::Strength);
  if (s == 0) return false;
  r.SetNum(Fld::Strength, 2 * s + 1);
  return true;
}

class ReadAheadTest : public DatabaseFixture {
 protected:
  // A record the walk told of, kept past its batch.
  struct Told {
    uint64_t n;
    Potions_Info before, after;
  };
  struct Walked {
    std::vector<Told> written;
    uint64_t records = 0;
    uint64_t changes = 0;  // calls of the change
  };
  // Walks the fixture's file with batches of kBatch records, journalled;
  // `meanwhile` runs once, while the walk pauses before batch `at`
  // (0-based), after that batch was read ahead.
  Walked Walk(uint64_t at, const std::function<void()>& meanwhile) {
    Journal j("vaskdb");
    Database db(clock_, DbPath(), j, {kBatchRecords, kBatch});
    Walked out;
    uint64_t batches = 0;
    bool done_once = false;
    std::map<uint64_t, Potions_Info> last_changed;  // what the last change of each record was given
    clock_.on_wait = [&] {
      if (batches == at + 1 && !done_once) {
        done_once = true;
        EXPECT_FALSE(LockPresent()) << "the pause holds the lock";
        meanwhile();
      }
    };
    db.UpdateWalk(
        0,
        [&](uint64_t n, Potions_Info& r) {
          ++out.changes;
          last_changed[n] = r;
          return Double(n, r);
        },
        [&] {
          ++batches;
          return true;
        },
        [&](const UpdatedBatch& b) {
          EXPECT_FALSE(LockPresent()) << "told of a batch with the lock held";
          out.records += b.records;
          for (const UpdatedBatch::Record& w : b.written) {
            out.written.push_back({w.n, w.before, w.after});
            EXPECT_EQ(last_changed[w.n], w.before)
                << "record " << w.n << " was last changed from other bytes than those written over";
          }
        });
    clock_.on_wait = nullptr;
    EXPECT_TRUE(done_once) << "the walk never paused before batch " << at;
    return out;
  }
  // Record n with Strength s, another field set to tell it from the rest.
  static Potions_Info WithStrength(uint64_t n, int32_t s) {
    Potions_Info r = Numbered(n);
    r.SetNum(Fld::Strength, s);
    return r;
  }
  // What the walk should have made of a record the file held as `r`.
  static std::optional<Potions_Info> Doubled(Potions_Info r) {
    if (!Double(0, r)) return std::nullopt;
    return r;
  }
};

// One record in the middle of the batch changed by another node: the
// records after it, up to the batch's last, keep the changes made of them
// when read ahead.
TEST_F(ReadAheadTest, AWriteInTheMiddleKeepsTheChangesReadAheadAroundIt) {
  WriteRecords(30);
  std::vector<Potions_Info> held;
  for (uint64_t n = 0; n < 30; ++n) held.push_back(At(n));
  Walk(1, [&] {
    held[12] = WithStrength(12, 500);
    Put(12, held[12]);
  });
  for (uint64_t n = 0; n < 30; ++n)
    EXPECT_EQ(At(n), Doubled(held[n]).value_or(held[n])) << "record " << n;
}

// Another node writes records of the second batch after it was read ahead
// and before its hold: each in its own way.
TEST_F(ReadAheadTest, TheHoldWritesAndJournalsWhatTheFileHoldsThen) {
  WriteRecords(30);  // Strength = the record's number: record 0 is left alone
  struct Case {
    const char* what;
    uint64_t n;
    Potions_Info put;
  };
  const std::vector<Case> cases = {
      {"a new Strength: changed from it", 12, WithStrength(12, 500)},
      {"Strength 0: nothing to do any more", 13, WithStrength(13, 0)},
      {"another field: kept, and the Strength changed", 15,
       [] {
         Potions_Info r = Numbered(15);
         r.SetStr(Fld::LordName, "Zed");
         return r;
       }()},
      {"the last of the batch", 19, WithStrength(19, 1234)},
  };
  // Record 14 had Strength 0 when read ahead, so nothing was to be done;
  // it has 7 in the hold.
  Put(14, WithStrength(14, 0));
  std::vector<Potions_Info> held;  // what the file holds in the hold
  for (uint64_t n = 0; n < 30; ++n) held.push_back(At(n));
  const Walked w = Walk(1, [&] {
    for (const Case& c : cases) {
      Put(c.n, c.put);
      held[c.n] = c.put;
    }
    Put(14, WithStrength(14, 7));
    held[14] = WithStrength(14, 7);
  });

  // The file: each record changed once, from what the hold found.
  std::vector<uint64_t> changed;
  for (uint64_t n = 0; n < 30; ++n) {
    const std::optional<Potions_Info> want = Doubled(held[n]);
    EXPECT_EQ(At(n), want.value_or(held[n])) << "record " << n;
    if (want) changed.push_back(n);
  }
  EXPECT_EQ(At(12).Num(Fld::Strength), 1001);
  EXPECT_EQ(At(13).Num(Fld::Strength), 0);
  EXPECT_EQ(At(14).Num(Fld::Strength), 15);
  EXPECT_EQ(At(15).StrView(Fld::LordName), "Zed");

  // The report: each written record once, as the hold found it and wrote it.
  EXPECT_EQ(w.records, 30u);
  ASSERT_EQ(w.written.size(), changed.size());
  for (std::size_t i = 0; i < changed.size(); ++i) {
    EXPECT_EQ(w.written[i].n, changed[i]);
    EXPECT_EQ(w.written[i].before, held[changed[i]]) << "record " << changed[i];
    EXPECT_EQ(w.written[i].after, At(changed[i])) << "record " << changed[i];
  }
  // The batch read ahead was changed once; the five records written
  // meanwhile again in the hold.
  EXPECT_EQ(w.changes, 30u + 5u);

  // The journal: one line per written record, in file order, numbered on,
  // its old values the file's in the hold.
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_EQ(read.entries.size(), changed.size());
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const Entry& e = read.entries[i];
    EXPECT_EQ(e.seq, i + 1);
    EXPECT_EQ(e.record, changed[i] + 1);
    ASSERT_EQ(e.changes.size(), 1u) << e.line;
    EXPECT_STREQ(e.changes[0].layout->name, "Strength");
    EXPECT_EQ(e.changes[0].old_value.num, held[changed[i]].Num(Fld::Strength)) << e.line;
    EXPECT_EQ(e.changes[0].new_value.num, At(changed[i]).Num(Fld::Strength)) << e.line;
  }
}

// The file cut short after the read ahead: only what is left is written,
// and the file does not grow again.
TEST_F(ReadAheadTest, AFileCutShortMeanwhileStaysShort) {
  WriteRecords(30);
  const Walked w = Walk(1, [&] { Truncate(15); });
  EXPECT_EQ(Bytes().size(), 15 * kRecordSize);
  for (uint64_t n = 1; n < 15; ++n) EXPECT_EQ(At(n), *Doubled(Numbered(n))) << "record " << n;
  EXPECT_EQ(w.records, 15u);
  EXPECT_EQ(w.written.size(), 14u);
  const JournalRead read = ReadJournal(clock_, DbPath());
  ASSERT_EQ(read.entries.size(), 14u);
  EXPECT_EQ(read.entries.back().record, 15u);
}

// Records appended after the last, short batch was read ahead are changed
// in its hold.
TEST_F(ReadAheadTest, RecordsAppendedMeanwhileAreChangedInTheHold) {
  WriteRecords(25);
  const Walked w = Walk(2, [&] {
    for (uint64_t n = 25; n < 28; ++n) Put(n, Numbered(n));
  });
  EXPECT_EQ(Bytes().size(), 28 * kRecordSize);
  for (uint64_t n = 1; n < 28; ++n) EXPECT_EQ(At(n), *Doubled(Numbered(n))) << "record " << n;
  EXPECT_EQ(w.records, 28u);
  EXPECT_EQ(w.written.size(), 27u);
  const JournalRead read = ReadJournal(clock_, DbPath());
  ASSERT_EQ(read.entries.size(), 27u);
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    EXPECT_EQ(read.entries[i].seq, i + 1);
    EXPECT_EQ(read.entries[i].record, i + 2);
  }
}

// The last change read ahead is no change in the hold: its line, made
// ahead, is not written; the lines before it are.
TEST_F(ReadAheadTest, ALastChangeThatIsNoLongerOneLeavesNoLine) {
  WriteRecords(30);
  const Walked w = Walk(2, [&] { Put(29, WithStrength(29, 0)); });
  EXPECT_EQ(At(29).Num(Fld::Strength), 0);
  EXPECT_EQ(w.written.size(), 28u);
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_EQ(read.entries.size(), 28u);
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    EXPECT_EQ(read.entries[i].seq, i + 1);
    EXPECT_EQ(read.entries[i].record, i + 2);
  }
}

// Another process journals a change while the walk pauses: the lines made
// ahead were numbered on from the walk's own, and are numbered afresh past
// the other's.
TEST_F(ReadAheadTest, AnotherProcessesLineMeanwhileIsNumberedPast) {
  WriteRecords(30);
  Walk(1, [&] {
    Journal other("korvalin");
    Database db(clock_, DbPath(), other);
    ASSERT_TRUE(db.Update(25, [](Potions_Info& r) { r.SetNum(Fld::Strength, 77); }));
  });
  EXPECT_EQ(At(25).Num(Fld::Strength), 155);
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_EQ(read.entries.size(), 30u);  // records 2 to 30, and the other's
  for (std::size_t i = 0; i < read.entries.size(); ++i)
    EXPECT_EQ(read.entries[i].seq, i + 1) << read.entries[i].line;
  // Batch 0's nine lines, then the other's.
  EXPECT_EQ(read.entries[9].program, "korvalin");
  EXPECT_EQ(read.entries[9].record, 26u);
  EXPECT_EQ(read.entries[10].record, 11u);
}

// A journal whose last line is torn: the walk's first line starts on a
// line of its own, numbered on from the last whole one.
TEST_F(ReadAheadTest, AWalkAfterATornLineStartsOnANewLine) {
  WriteRecords(30);
  test_support::WriteFile(
      JournalPath(DbPath()),
      "{\"seq\":41,\"time\":\"2026-01-01T00:00:00.000Z\",\"record\":1,\"old\":{},\"new\":{}}\n"
      "{\"seq\":42,\"ti");
  Walk(1, [] {});
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 1u);
  EXPECT_FALSE(read.torn_end);
  ASSERT_EQ(read.entries.size(), 1u + 29u);
  for (std::size_t i = 0; i < read.entries.size(); ++i) EXPECT_EQ(read.entries[i].seq, 41 + i);
}

// The same when a kill tore a line while the walk paused: the walk's next
// lines, numbered right, still start on a line of their own.
TEST_F(ReadAheadTest, ALineTornWhileTheWalkPausesIsNeverJoined) {
  WriteRecords(30);
  Walk(1, [&] {
    std::string text = test_support::ReadFile(JournalPath(DbPath()));
    test_support::WriteFile(JournalPath(DbPath()), text + "{\"seq\":10,\"ti");
  });
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 1u);
  EXPECT_FALSE(read.torn_end);
  ASSERT_EQ(read.entries.size(), 29u);
  for (std::size_t i = 0; i < read.entries.size(); ++i) EXPECT_EQ(read.entries[i].seq, i + 1);
}

// The lines made ahead of the hold are the lines a write of each record on
// its own makes, byte for byte, but for the time; names with characters to
// escape, and an undo's number, included.
TEST_F(ReadAheadTest, LinesMadeAheadAreTheLinesMadeInTheHold) {
  const auto change = [](uint64_t n, Potions_Info& r) {
    if (n % 4 == 3) return false;
    r.SetNum(Fld::Strength, static_cast<int32_t>(n * 7 % 32000));
    if (n % 2 == 0) r.SetStr(Fld::LordName, "`%B\x82\"q\\" + std::to_string(n));
    if (n % 5 == 0) r.SetNum(Fld::Naughty, -static_cast<int32_t>(n));
    if (n == 6) r = Numbered(6);  // written, but no value changes: no line
    return true;
  };
  const auto lines = [&](bool walk) {
    WriteRecords(40);
    std::remove(JournalPath(DbPath()).c_str());
    Journal j("vaskdb");
    j.SetUndoes(77);
    Database db(clock_, DbPath(), j, {kBatchRecords, kBatch});
    if (walk) {
      db.UpdateWalk(0, change);
    } else {
      for (uint64_t n = 0; n < 40; ++n) {
        Potions_Info probe = At(n);
        if (change(n, probe)) db.Update(n, [&](Potions_Info& r) { change(n, r); });
      }
    }
    std::string text = test_support::ReadFile(JournalPath(DbPath()));
    return std::regex_replace(text, std::regex(R"("time":"[^"]*")"), R"("time":"T")");
  };
  const std::string walked = lines(true), one_by_one = lines(false);
  EXPECT_EQ(walked, one_by_one);
  // 30 written, of which record 6 changed no value.
  EXPECT_EQ(std::count(walked.begin(), walked.end(), '\n'), 29);
}

}  // namespace
}  // namespace playerdb::testing
