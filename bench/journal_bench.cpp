// What the journal costs: one record's locked read-modify-write (a field
// edit's write, as set and the editor do it) without and with its journal
// line, and an updating batch of kUpdateBatchRecords records (newday --all)
// without and with a line per record.
//
//   journal_bench [--benchmark_repetitions=11 ...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "playerdb/newday.h"
#include "playerdb/sample_db.h"
#include "runtime/clock.h"
#include "test_support/test_support.h"

namespace {

std::string MakeDatabase(const test_support::ScratchDir& dir, std::size_t n) {
  const std::string path = dir.File("EXPTRADE.DAT");
  test_support::WriteFile(path, playerdb::RecordBytes(playerdb::SampleRecords(n, 3)));
  return path;
}

// Argument 1 journals the benchmark's changes, 0 leaves the journal out.
void JournalIfAsked(const benchmark::State& state, playerdb::Database& db,
                    playerdb::Journal& journal, const std::string& path) {
  if (state.range(0) == 0) return;
  journal.SetDatabase(path);
  db.SetJournal(&journal);
}

void BM_Edit(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::string path = MakeDatabase(dir, 255);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path);
  playerdb::Journal journal("vaskdb");
  JournalIfAsked(state, db, journal, path);
  int32_t v = 0;
  for (auto _ : state) {
    v = v == 100 ? 200 : 100;
    db.Update(17, [&](playerdb::Potions_Info& r) { r.SetNum(playerdb::Fld::Strength, v); });
  }
}
BENCHMARK(BM_Edit)
    ->ArgName("journal")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Each pass either resets every record as New Day does or puts the sample's
// values back, so each record changes in about 20 fields, as on a real
// night's first newday --all.
void BM_UpdatingBatch(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::size_t n = playerdb::kUpdateBatchRecords - 1;
  const std::string path = MakeDatabase(dir, n);
  const std::vector<playerdb::Potions_Info> sample = playerdb::SampleRecords(n, 3);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path);
  playerdb::Journal journal("vaskdb");
  JournalIfAsked(state, db, journal, path);
  bool reset = false;
  for (auto _ : state) {
    reset = !reset;
    db.UpdateWalk(0, [&](uint64_t i, playerdb::Potions_Info& r) {
      if (reset)
        playerdb::NewDay(r);
      else
        r = sample[i];
      return true;
    });
  }
}
BENCHMARK(BM_UpdatingBatch)
    ->ArgName("journal")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
