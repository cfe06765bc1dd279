// How long one batch of a walk holds the database lock: a reading batch of
// kBatchRecords (list, export, check) and an updating batch of
// kUpdateBatchRecords with New Day on every record (newday --all). Each
// iteration walks a file one record short of a batch: the batch's hold, then
// the short hold that finds the end (a short batch is followed by no pause),
// so a figure bounds one hold from above.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "playerdb/database.h"
#include "playerdb/newday.h"
#include "playerdb/sample_db.h"
#include "runtime/clock.h"

namespace {

std::string MakeDatabase(std::size_t n) {
  char tmpl[] = "/tmp/holds_bench.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/EXPTRADE.DAT";
  std::ofstream f(path, std::ios::binary);
  for (const auto& r : playerdb::SampleRecords(n, 3))
    f.write(reinterpret_cast<const char*>(r.raw.data()), playerdb::kRecordSize);
  return path;
}

void BM_ReadingBatchHold(benchmark::State& state) {
  const std::string path = MakeDatabase(playerdb::kBatchRecords - 1);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path, playerdb::OpenMode::ReadOnly);
  uint64_t seen = 0;
  for (auto _ : state)
    db.Walk(0, [&](uint64_t, const playerdb::Potions_Info&) {
      ++seen;
      return playerdb::Step::Next;
    });
  benchmark::DoNotOptimize(seen);
  std::filesystem::remove_all(path.substr(0, path.rfind('/')));
}
BENCHMARK(BM_ReadingBatchHold)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UpdatingBatchHold(benchmark::State& state) {
  const std::string path = MakeDatabase(playerdb::kUpdateBatchRecords - 1);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path);
  for (auto _ : state) {
    // Every record is written, as on the first New Day over a played file.
    db.UpdateWalk(0, [](uint64_t, playerdb::Potions_Info& r) {
      playerdb::NewDay(r);
      r.SetNum(playerdb::Fld::Love, 1);
      return true;
    });
  }
  std::filesystem::remove_all(path.substr(0, path.rfind('/')));
}
BENCHMARK(BM_UpdatingBatchHold)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
