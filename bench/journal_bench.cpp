// What the journal costs: one record's locked read-modify-write (a field
// edit's write, as set and the editor do it) without and with its journal
// line, and an updating batch of kUpdateBatchRecords records (newday --all)
// without and with a line per record. The floor under an edit's line
// (BM_LineFloor): the system calls the journal makes for it, on a scratch
// file with nothing else around them. The writer's scans of a sparse
// journal, 41 lines and then a hole to 2 GB (BM_SparseScan): its last number
// and its count of entries, as the first write and a rotation take them in
// the database's hold.
//
//   journal_bench [--benchmark_repetitions=11 ...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "playerdb/journal_reader.h"
#include "playerdb/newday.h"
#include "runtime/clock.h"
#include "runtime/file.h"
#include "sample_db/sample_db.h"
#include "test_support/test_support.h"

namespace {

std::string MakeDatabase(const test_support::ScratchDir& dir, std::size_t n) {
  const std::string path = dir.File("EXPTRADE.DAT");
  test_support::WriteFile(path, sample_db::RecordBytes(sample_db::SampleRecords(n, 3)));
  return path;
}

// Argument 1 journals the benchmark's changes, 0 leaves the journal out.
playerdb::Database JournalIfAsked(const benchmark::State& state, runtime::Clock& clock,
                                  playerdb::Journal& journal, const std::string& path) {
  if (state.range(0) == 0) return playerdb::Database(clock, path);
  return playerdb::Database(clock, path, journal);
}

void BM_Edit(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::string path = MakeDatabase(dir, 255);
  runtime::SystemClock clock;
  playerdb::Journal journal("vaskdb");
  playerdb::Database db = JournalIfAsked(state, clock, journal, path);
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
  const std::vector<playerdb::Potions_Info> sample = sample_db::SampleRecords(n, 3);
  runtime::SystemClock clock;
  playerdb::Journal journal("vaskdb");
  playerdb::Database db = JournalIfAsked(state, clock, journal, path);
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

// An edit's journal line as the system sees it: open for appending, a look
// at what was opened, the one write, a look at the size it left, close.
// The line is as long as BM_Edit's.
void BM_LineFloor(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::string path = dir.File("EXPTRADE.JNL");
  const std::string line(149, 'x');
  uint64_t size = 0;
  for (auto _ : state) {
    if (size > playerdb::kJournalLimit) {
      state.PauseTiming();
      ::unlink(path.c_str());
      size = 0;
      state.ResumeTiming();
    }
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    struct stat st {};
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 &&
                    ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                    ::fstat(fd, &st) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      state.SkipWithError("the scratch journal could not be written");
      break;
    }
    size += line.size();
  }
}
BENCHMARK(BM_LineFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Argument 0: the last number (LastSeq), 1: every entry counted (ScanPart).
void BM_SparseScan(benchmark::State& state) {
  const test_support::ScratchDir dir("korvalin_journal_bench");
  const std::string path = dir.File("EXPTRADE.JNL");
  std::string lines;
  for (int seq = 1; seq <= 41; ++seq)
    lines += "{\"seq\":" + std::to_string(seq) +
             ",\"time\":\"2026-01-01T00:00:00.000Z\",\"record\":1,\"old\":{},\"new\":{}}\n";
  test_support::WriteFile(path, lines);
  const uint64_t size = uint64_t{2} << 30;
  runtime::File f;
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0 ||
      runtime::OpenExisting(path, runtime::Access::Read, runtime::Links::Refuse, f) != 0) {
    state.SkipWithError("the sparse journal could not be made");
    return;
  }
  uint64_t found = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      bool torn = false;
      found = playerdb::LastSeq(f, size, &torn).value_or(0);
    } else {
      found = playerdb::ScanPart(f, true).entries;
    }
  }
  if (found != 41) state.SkipWithError("the scan did not find the 41 lines");
}
BENCHMARK(BM_SparseScan)
    ->ArgName("count")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
