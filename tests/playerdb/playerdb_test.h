// Shared fixture of the player database tests: a scratch module directory
// with a database file of numbered records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal_batch.h"
#include "playerdb/journal_line.h"
#include "playerdb/journal_reader.h"
#include "playerdb/json.h"
#include "playerdb/record.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "test_support/test_clock.h"
#include "test_support/test_support.h"

namespace playerdb::testing {

// Writes `bytes` as file `name` of `dir`; returns its path.
inline std::string WriteIn(const test_support::ScratchDir& dir, const std::string& name,
                           const std::string& bytes) {
  const std::string path = dir.File(name);
  test_support::WriteFile(path, bytes);
  return path;
}

// Record `n` of the fixture's files: its number in Strength and in the name.
inline Potions_Info Numbered(uint64_t n) {
  Potions_Info r;
  r.SetStr(Fld::RealName, "Player " + std::to_string(n));
  r.SetNum(Fld::Strength, static_cast<int32_t>(n % 32000));
  r.SetNum(Fld::Elixirs, static_cast<int32_t>(n));
  return r;
}

// The line the journal writes for a change, made as its writer makes one,
// without its line end; empty when no value changed.
inline std::string JournalLine(const LineHead& head, uint64_t record, const Potions_Info& before,
                               const Potions_Info& after, std::optional<uint64_t> undoes) {
  JournalBatch lines;
  lines.Start(head, undoes);
  lines.Add(record - 1, before, after);
  if (lines.lines() == 0) return "";
  const std::string_view text = lines.Numbered(head.seq, false);
  return std::string(text.substr(0, text.size() - 1));
}

// The change that line `i` of a batch tells: its record, and `base` with
// the line's old values put in and with its new ones; nothing when the line
// is no entry.
struct ToldChange {
  uint64_t n;
  Potions_Info before, after;
  bool remade;
};
inline std::optional<ToldChange> ChangeOf(const JournalBatch& lines, std::size_t i,
                                          const Potions_Info& base) {
  const JournalBatch::Line l = lines.line(i);
  std::string text = "{\"seq\":1" + std::string(l.after_seq);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::optional<Entry> e = ParseEntry(text);
  if (!e || e->record != l.n + 1) return std::nullopt;
  ToldChange c{l.n, base, base, l.remade};
  for (const FieldChange& f : e->changes) {
    SetValue(c.before, *f.layout, f.old_value);
    SetValue(c.after, *f.layout, f.new_value);
  }
  return c;
}

// The journal read as ReadJournal reads it, with `taken` run between the
// hold that takes its parts and the reading (a test rotates there).
inline JournalRead ReadJournalAfter(runtime::Clock& clock, const std::string& db_path,
                                    const std::function<void()>& taken) {
  const TakenJournal parts = TakeJournal(clock, db_path);
  taken();
  return ReadTaken(parts);
}

class DatabaseFixture : public ::testing::Test {
 protected:
  DatabaseFixture() : scratch_("korvalin_playerdb"), dir_(scratch_.path() + "/") {}

  std::string Dir() const { return dir_; }
  std::string DbPath() const { return dir_ + "EXPTRADE.DAT"; }
  std::string LockPath() const { return dir_ + "EXPTRADE.DAX"; }
  bool LockPresent() const { return runtime::EntryExists(LockPath()); }

  void WriteRecords(uint64_t count) {
    std::ofstream f(DbPath(), std::ios::binary | std::ios::trunc);
    for (uint64_t n = 0; n < count; ++n) {
      const Potions_Info r = Numbered(n);
      f.write(reinterpret_cast<const char*>(r.raw.data()), kRecordSize);
    }
  }
  void Truncate(uint64_t records) {
    std::error_code err;
    std::filesystem::resize_file(DbPath(), records * kRecordSize, err);
    ASSERT_FALSE(err) << err.message();
  }
  std::string Bytes() const { return test_support::ReadFile(DbPath()); }
  // Record `n` straight from the file, no lock: what another node sees.
  Potions_Info At(uint64_t n) const {
    Potions_Info r;
    const std::string b = Bytes();
    b.copy(reinterpret_cast<char*>(r.raw.data()), kRecordSize, n * kRecordSize);
    return r;
  }
  void Put(uint64_t n, const Potions_Info& r) {
    std::fstream f(DbPath(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(n * kRecordSize));
    f.write(reinterpret_cast<const char*>(r.raw.data()), kRecordSize);
  }

  test_support::TestClock clock_;

 private:
  test_support::ScratchDir scratch_;
  std::string dir_;
};

}  // namespace playerdb::testing
