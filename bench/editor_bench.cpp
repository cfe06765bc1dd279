// The editor's own cost, in process: the player search over a full
// database, a full redraw with its locked count, one field edit, and the
// locked record read and write. The screen is in memory and keys are
// scripted; the clock and the files are real, so every lock and file
// operation is the one the program makes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/fields.h"
#include "lordlock/lordlock.h"
#include "recordview/screen_map.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "sample_db/sample_db.h"
#include "test_support/scripted_keyboard.h"
#include "test_support/test_support.h"
#include "tolvware/tolvware.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

using editor::Fld;

// Occurs in no generated name, so the search walks the whole file.
constexpr const char* kNoSuchName = "Qzxv Nobody";
constexpr const char* kFooter = "to quit and save.";

// A module directory with a generated database, and an Editor over an
// in-memory screen that starts as the program does.
class Rig {
 public:
  explicit Rig(std::size_t records) : records_(sample_db::SampleRecords(records, 1)) {
    std::string bytes;
    for (const playerdb::Potions_Info& r : records_)
      bytes.append(reinterpret_cast<const char*>(r.raw.data()), r.raw.size());
    test_support::WriteFile(dir_ + "/EXPTRADE.DAT", bytes);

    tolvware::StartUnit(e.tw, dir_);
    editor::StartUpSettings(e);
    e.IGMDir = dir_ + "/";
    e.RecordNum = 0;
    editor::READ_SHOP_FILE(e);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  const std::vector<editor::Potions_Info>& records() const { return records_; }
  // Record n as the file holds it now, read directly.
  editor::Potions_Info FileRecord(std::size_t n) const {
    editor::Potions_Info r;
    std::ifstream f(dir_ + "/EXPTRADE.DAT", std::ios::binary);
    f.seekg(static_cast<std::streamoff>(n * editor::kRecordSize));
    f.read(reinterpret_cast<char*>(r.raw.data()), static_cast<std::streamsize>(r.raw.size()));
    return r;
  }
  std::string DbPath() const { return dir_ + "/EXPTRADE.DAT"; }
  // A lock file (the database's name ending in X, any letter case) left in
  // the module directory.
  bool LockLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = tolvware::s2u(entry.path().filename().string());
      if (name.size() > 4 && name.substr(name.size() - 4) == ".DAX") return true;
    }
    return false;
  }

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  runtime::SystemClock clock;
  editor::Editor e{scr, kbd, clock};

 private:
  std::vector<editor::Potions_Info> records_;
  test_support::ScratchDir scratch_{"korvalin_editor_bench"};
  const std::string dir_ = scratch_.path();
};

// The spread of the repetitions, beside Google Benchmark's median.
double Min(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}
void WithSpread(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
}

bool NameMatches(const playerdb::Potions_Info& r, const std::string& upper) {
  for (Fld f : {Fld::RealName, Fld::LordName})
    if (tolvware::s2u(r.Str(f)).find(upper) != std::string::npos) return true;
  return false;
}

// X with a name that matches nothing: every record is read and counted
// under the lock, then the no-match box is closed. The name starts with a
// letter of ASCII, or with a CP437 letter whose other case is looked for
// as well (Ü and ü).
void PlayerSearch(benchmark::State& state, const std::string& name) {
  Rig rig(static_cast<std::size_t>(state.range(0)));
  const std::string upper = tolvware::s2u(name);
  for (const playerdb::Potions_Info& r : rig.records())
    if (NameMatches(r, upper)) return state.SkipWithError("the search name matches a record");
  for (auto _ : state) {
    rig.kbd.Type(name).Type("\r").Type("\r");
    editor::Do_PlayerSearch(rig.e);
  }
  // The walk read the last record, asked nothing and took every key.
  if (rig.e.TSearch != rig.records().back() || rig.kbd.Pending() != 0 || rig.e.RecordNum != 0)
    state.SkipWithError("the search did not walk the whole file to the no-match box");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["records"] = static_cast<double>(state.range(0));
}
void BM_PlayerSearch(benchmark::State& state) {
  PlayerSearch(state, kNoSuchName);
}
BENCHMARK(BM_PlayerSearch)
    ->Arg(255)
    ->Arg(10000)
    ->Arg(1000000)
    ->Apply(WithSpread)
    ->Unit(benchmark::kMillisecond);

void BM_PlayerSearchCp437(benchmark::State& state) {
  PlayerSearch(state, "\x9Azxv Nobody");
}
BENCHMARK(BM_PlayerSearchCp437)->Arg(1000000)->Apply(WithSpread)->Unit(benchmark::kMillisecond);

// One hold of a walk's batch: lock, open, one read of `n` records, unlock,
// close. This is what a game node waits for at most while a walk runs; the
// batch size is chosen from it.
void BM_OneHold(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  Rig rig(static_cast<std::size_t>(n));
  const std::string path = rig.DbPath();
  std::vector<uint8_t> buf(n * playerdb::kRecordSize);
  for (auto _ : state) {
    runtime::RecordFile f(playerdb::kRecordSize);
    lordlock::ScopedLock lock(rig.clock, path);
    f.Open(path);
    if (f.ReadRecords(0, n, buf.data()) != n) return state.SkipWithError("short read");
    lock.Release();
    f.Close();
  }
  state.counters["records"] = static_cast<double>(n);
}
BENCHMARK(BM_OneHold)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Arg(131072)
    ->Apply(WithSpread)
    ->Unit(benchmark::kMicrosecond);

// The same hold into a buffer not touched before, as a walk's first batch
// is: the page faults of the buffer are part of the hold.
void BM_OneHoldFreshBuffer(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  Rig rig(static_cast<std::size_t>(n));
  const std::string path = rig.DbPath();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[n * playerdb::kRecordSize]);
    runtime::RecordFile f(playerdb::kRecordSize);
    lordlock::ScopedLock lock(rig.clock, path);
    f.Open(path);
    if (f.ReadRecords(0, n, buf.get()) != n) return state.SkipWithError("short read");
    lock.Release();
    f.Close();
  }
  state.counters["records"] = static_cast<double>(n);
}
BENCHMARK(BM_OneHoldFreshBuffer)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Apply(WithSpread)
    ->Unit(benchmark::kMicrosecond);

// The whole record screen, including the record count under the lock.
void BM_ShowMenu(benchmark::State& state) {
  Rig rig(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    editor::ShowMenu(rig.e);
    benchmark::DoNotOptimize(rig.scr.At(1, 1));
  }
  if (rig.scr.RowText(recordview::screen::kFooter.row).find(kFooter) == std::string::npos)
    state.SkipWithError("the footer is not on its row");
}
BENCHMARK(BM_ShowMenu)->Arg(40)->Apply(WithSpread)->Unit(benchmark::kMicrosecond);

// Key I on the record screen: the number dialog, the locked write, the
// repaint of the one value. The answer alternates, so every write changes
// the file.
void BM_FieldEdit_Strength(benchmark::State& state) {
  Rig rig(40);
  editor::ShowMenu(rig.e);
  int16_t value = 250;
  for (auto _ : state) {
    value = value == 250 ? 251 : 250;
    rig.kbd.Type(std::to_string(value)).Type("\r");
    editor::EditField(rig.e, editor::keys::Strength);
  }
  if (rig.FileRecord(0).Num(Fld::Strength) != value || rig.kbd.Pending() != 0)
    state.SkipWithError("the edit did not reach the file");
}
BENCHMARK(BM_FieldEdit_Strength)->Apply(WithSpread)->Unit(benchmark::kMicrosecond);

// One locked write of the current record, with a changed field each time.
void BM_WRITE_SHOP_FILE(benchmark::State& state) {
  Rig rig(40);
  int32_t value = 0;
  for (auto _ : state) {
    value = value == 250 ? 251 : 250;
    rig.e.TPEdit.SetNum(Fld::Strength, value);
    editor::WRITE_SHOP_FILE(rig.e);
  }
  if (rig.FileRecord(0) != rig.e.TPEdit || rig.LockLeft())
    state.SkipWithError("the file does not hold the record written");
}
BENCHMARK(BM_WRITE_SHOP_FILE)->Apply(WithSpread)->Unit(benchmark::kMicrosecond);

// One locked read of the current record.
void BM_READ_SHOP_FILE(benchmark::State& state) {
  Rig rig(40);
  rig.e.RecordNum = 1;
  for (auto _ : state) {
    editor::READ_SHOP_FILE(rig.e);
    benchmark::DoNotOptimize(rig.e.TPEdit.raw[0]);
  }
  if (rig.e.TPEdit != rig.records()[1] || rig.LockLeft())
    state.SkipWithError("the read did not give record 1");
}
BENCHMARK(BM_READ_SHOP_FILE)->Apply(WithSpread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
