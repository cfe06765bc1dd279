// What waiting for another process's lock costs: the processor time burnt
// during a full stale-lock wait, and how soon a released lock is taken.
// Argument 0: the other process spells the lock as we do; 1: in other
// letter cases (its data name is exptrade.dat).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "runtime/clock.h"
#include "test_support/children.h"
#include "test_support/test_support.h"

namespace {

int64_t CpuUs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto us = [](const timeval& tv) {
    return static_cast<int64_t>(tv.tv_sec) * 1'000'000 + tv.tv_usec;
  };
  return us(ru.ru_utime) + us(ru.ru_stime);
}

// A module directory: its database (never written) and its lock file.
class ModuleDir : public test_support::ScratchDir {
 public:
  ModuleDir() : ScratchDir("korvalin_lock_bench") {}
  std::string Data() const { return File("EXPTRADE.DAT"); }
  // The data name and lock of the other process.
  std::string OtherData(bool other_case) const {
    return other_case ? File("exptrade.dat") : Data();
  }
  std::string OtherLock(bool other_case) const {
    return File(other_case ? "exptrade.daX" : "EXPTRADE.DAX");
  }
};

double g_cpu_percent[2] = {-1, -1};
double g_wait_s[2] = {-1, -1};
double g_median_ms[2] = {-1, -1};
double g_max_ms[2] = {-1, -1};

// A lock file nobody holds: the whole 55-tick wait, then the take-over.
void BM_StaleLockWaitCpu(benchmark::State& state) {
  const int other = static_cast<int>(state.range(0));
  ModuleDir dir;
  runtime::SystemClock clock;
  for (auto _ : state) {
    std::ofstream(dir.OtherLock(other != 0)).flush();
    const int64_t cpu0 = CpuUs(), t0 = runtime::MonotonicNowUs();
    lordlock::LockFile(clock, dir.Data());
    const int64_t cpu = CpuUs() - cpu0, wall = runtime::MonotonicNowUs() - t0;
    lordlock::UnLockFile(dir.Data());
    g_cpu_percent[other] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
    g_wait_s[other] = static_cast<double>(wall) / 1e6;
  }
  state.counters["cpu_percent_of_core"] = g_cpu_percent[other];
  state.counters["wait_s"] = g_wait_s[other];
}
BENCHMARK(BM_StaleLockWaitCpu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Another process holds the lock for 50 ms while this one waits; the delay
// runs from the moment its lock file is gone to LockFile's return.
void BM_ReleaseToTakeDelay(benchmark::State& state) {
  const int other = static_cast<int>(state.range(0));
  ModuleDir dir;
  runtime::SystemClock clock;
  std::vector<double> delays_ms;
  for (auto _ : state) {
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) std::abort();
    const pid_t holder = test_support::Spawn([&] {
      runtime::SystemClock own;
      lordlock::LockFile(own, dir.OtherData(other != 0));
      (void)!write(ready[1], "L", 1);
      const timespec hold{0, 50'000'000};
      nanosleep(&hold, nullptr);
      lordlock::UnLockFile(dir.OtherData(other != 0));
      const int64_t released = runtime::MonotonicNowUs();
      (void)!write(done[1], &released, sizeof released);
      return 0;
    });
    if (holder < 0) std::abort();
    char c = 0;
    if (read(ready[0], &c, 1) != 1) std::abort();
    lordlock::LockFile(clock, dir.Data());
    const int64_t taken = runtime::MonotonicNowUs();
    int64_t released = 0;
    if (read(done[0], &released, sizeof released) != sizeof released) std::abort();
    if (test_support::Join(holder) != 0) std::abort();
    lordlock::UnLockFile(dir.Data());
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    delays_ms.push_back(static_cast<double>(taken - released) / 1000.0);
  }
  std::sort(delays_ms.begin(), delays_ms.end());
  g_median_ms[other] = delays_ms[delays_ms.size() / 2];
  g_max_ms[other] = delays_ms.back();
  state.counters["median_delay_ms"] = g_median_ms[other];
  state.counters["max_delay_ms"] = g_max_ms[other];
}
BENCHMARK(BM_ReleaseToTakeDelay)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* const kSpelling[2] = {"", ", lock in other letter cases"};
  for (int other = 0; other < 2; ++other) {
    if (g_cpu_percent[other] >= 0)
      std::printf("lock wait%s: %.2f%% of one core over a %.3f s stale-lock wait\n",
                  kSpelling[other], g_cpu_percent[other], g_wait_s[other]);
  }
  for (int other = 0; other < 2; ++other) {
    if (g_median_ms[other] >= 0)
      std::printf(
          "lock hand-over%s: median %.3f ms, worst %.3f ms from release to LockFile's return\n",
          kSpelling[other], g_median_ms[other], g_max_ms[other]);
  }
  return 0;
}
