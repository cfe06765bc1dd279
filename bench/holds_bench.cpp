// How long one batch of a walk holds the database lock, by batch size: a
// reading batch (list, export, check, the editor's search) and an updating
// batch with New Day on every record (newday --all). Each iteration walks a
// file one record short of a batch: the batch's hold, then the short hold
// that finds the end (a short batch is followed by no pause), so a figure
// bounds one hold from above. The sizes in use are kBatchRecords and
// kUpdateBatchRecords.
//
//   holds_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/newday.h"
#include "runtime/clock.h"
#include "sample_db/sample_db.h"

namespace {

std::string MakeDatabase(const std::vector<playerdb::Potions_Info>& records) {
  char tmpl[] = "/tmp/holds_bench.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/EXPTRADE.DAT";
  std::ofstream f(path, std::ios::binary);
  for (const auto& r : records)
    f.write(reinterpret_cast<const char*>(r.raw.data()), playerdb::kRecordSize);
  return path;
}

void Remove(const std::string& path) {
  std::filesystem::remove_all(path.substr(0, path.rfind('/')));
}

void BM_ReadingBatchHold(benchmark::State& state) {
  const auto batch = static_cast<uint64_t>(state.range(0));
  const std::string path = MakeDatabase(sample_db::SampleRecords(batch - 1, 3));
  runtime::SystemClock clock;
  playerdb::Database db(clock, path, playerdb::OpenMode::ReadOnly,
                        {batch, playerdb::kUpdateBatchRecords});
  uint64_t seen = 0;
  for (auto _ : state)
    db.Walk(0, [&](uint64_t, const playerdb::Potions_Info&) {
      ++seen;
      return playerdb::Step::Next;
    });
  benchmark::DoNotOptimize(seen);
  state.counters["records"] = static_cast<double>(batch);
  Remove(path);
}
BENCHMARK(BM_ReadingBatchHold)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Every record as a played one and New Day'd, each changed record kept as
// it was, as vaskdb newday --all keeps them for its report: the longest
// hold a batch of that size takes.
void BM_UpdatingBatchHold(benchmark::State& state) {
  const auto batch = static_cast<uint64_t>(state.range(0));
  const std::vector<playerdb::Potions_Info> played = sample_db::SampleRecords(batch - 1, 3);
  const std::string path = MakeDatabase(played);
  runtime::SystemClock clock;
  playerdb::Database db(clock, path, playerdb::OpenMode::ReadWrite,
                        {playerdb::kBatchRecords, batch});
  std::vector<std::pair<uint64_t, playerdb::Potions_Info>> was;
  for (auto _ : state) {
    was.clear();
    db.UpdateWalk(
        0,
        [&](uint64_t n, playerdb::Potions_Info& r) {
          r = played[n];
          playerdb::NewDay(r);
          r.SetNum(playerdb::Fld::Love, 1);  // every record written
          return true;
        },
        {},
        [&](const playerdb::UpdatedBatch& batch) {
          for (const playerdb::UpdatedBatch::Record& w : batch.written)
            was.emplace_back(w.n, w.before);
        });
  }
  benchmark::DoNotOptimize(was.data());
  state.counters["records"] = static_cast<double>(batch);
  Remove(path);
}
BENCHMARK(BM_UpdatingBatchHold)
    ->Arg(128)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(2560)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
