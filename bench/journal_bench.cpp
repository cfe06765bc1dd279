// What the journal costs: one record's locked read-modify-write (a field
// edit's write, as set and the editor do it) without and with its journal
// line, and an updating batch of kUpdateBatchRecords records (newday --all)
// without and with a line per record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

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

void BM_Edit(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::string path = MakeDatabase(dir, 255);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path);
  playerdb::Journal journal("vaskdb");
  if (state.range(0) != 0) {
    journal.SetDatabase(path);
    db.SetJournal(&journal);
  }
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

void BM_UpdatingBatch(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::string path = MakeDatabase(dir, playerdb::kUpdateBatchRecords - 1);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path);
  playerdb::Journal journal("vaskdb");
  if (state.range(0) != 0) {
    journal.SetDatabase(path);
    db.SetJournal(&journal);
  }
  int32_t v = 0;
  for (auto _ : state) {
    v = v == 1 ? 2 : 1;
    db.UpdateWalk(0, [&](uint64_t, playerdb::Potions_Info& r) {
      playerdb::NewDay(r);
      r.SetNum(playerdb::Fld::Love, v);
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
