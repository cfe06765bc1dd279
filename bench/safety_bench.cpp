// vaskdb backup and import, the real binary, over generated databases, with
// a game node taking the lock every 1 ms meanwhile: each command's time
// (process start-up included) and the node's longest wait for the lock;
// vaskdb check, a reading walk, beside them for comparison.
//
//   safety_bench [RECORDS,...] [RUNS]   (defaults 255,10000 and 11)
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game_node.h"
#include "runtime/clock.h"
#include "sample_db/sample_db.h"
#include "spread.h"
#include "test_support/program.h"
#include "test_support/test_support.h"

namespace {

// One vaskdb command to its end, its output dropped; the exit code, or 128
// when a signal ended it.
int RunVaskdb(const std::vector<std::string>& args) {
  std::fflush(stdout);
  test_support::ProgramStart start;
  start.argv = {VASKDB_BINARY};
  start.argv.insert(start.argv.end(), args.begin(), args.end());
  start.output_file = "/dev/null";
  start.stdin_devnull = true;
  test_support::Program p(start);
  if (!p.start_error().empty()) std::fprintf(stderr, "safety_bench: %s\n", p.start_error().c_str());
  const test_support::ExitStatus st = p.Reap(true).value_or(test_support::ExitStatus{});
  return st.exited ? st.code : 128;
}

struct Figures {
  std::vector<double> ms;
  int64_t takes = 0, median_wait_us = 0, longest_wait_us = 0;
};

std::string Median(const std::vector<double>& v) {
  const Spread s = SpreadOf(v);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.1f ms [%.1f .. %.1f]", s.median, s.min, s.max);
  return buf;
}

// Runs `command(i)` `runs` times beside a game node.
template <class Command>
Figures Beside(const std::string& db, int runs, Command command) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  std::fflush(stdout);
  const pid_t node = test_support::Spawn([&]() -> int {
    close(fds[0]);
    GameNode(db, fds[1]);
  });
  if (node < 0) std::exit(1);
  close(fds[1]);
  usleep(20000);
  Figures f;
  for (int i = 0; i < runs; ++i) {
    const int64_t t = runtime::MonotonicNowUs();
    if (command(i) != 0) std::fprintf(stderr, "safety_bench: a command failed\n");
    f.ms.push_back(static_cast<double>(runtime::MonotonicNowUs() - t) / 1000.0);
  }
  kill(node, SIGTERM);
  int64_t stats[3] = {0, 0, 0};
  if (read(fds[0], stats, sizeof stats) != static_cast<ssize_t>(sizeof stats)) std::exit(1);
  test_support::WaitChild(node);
  close(fds[0]);
  f.takes = stats[0];
  f.median_wait_us = stats[1];
  f.longest_wait_us = stats[2];
  return f;
}

void Print(const char* what, std::size_t records, const Figures& f) {
  std::printf(
      "%-8s %7zu records: %s; game node: %lld takes, wait median %.3f ms, longest %.3f ms\n", what,
      records, Median(f.ms).c_str(), static_cast<long long>(f.takes),
      static_cast<double>(f.median_wait_us) / 1000.0,
      static_cast<double>(f.longest_wait_us) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {255, 10000};
  if (argc > 1) {
    sizes.clear();
    std::stringstream ss(argv[1]);
    for (std::string item; std::getline(ss, item, ',');) sizes.push_back(std::stoul(item));
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 11;
  if (runs < 1) return 2;
  for (const std::size_t records : sizes) {
    const test_support::ScratchDir scratch("korvalin_safety_bench");
    const std::string dir = scratch.path();
    const std::string db = scratch.File("EXPTRADE.DAT");
    test_support::WriteFile(db, sample_db::RecordBytes(sample_db::SampleRecords(records, 1)));
    // Two edits of every record's Strength, taken in turn, so each import
    // writes every record.
    for (int v : {0, 1}) {
      std::string csv = "record,Strength\n";
      for (std::size_t n = 1; n <= records; ++n)
        csv += std::to_string(n) + "," + std::to_string(100 + v) + "\n";
      test_support::WriteFile(scratch.File("edit" + std::to_string(v) + ".csv"), csv);
    }
    // For comparison: a reading walk of the same file (vaskdb check).
    Print("check", records, Beside(db, runs, [&](int) {
            const int rc = RunVaskdb({"--dir", dir, "check"});
            return rc <= 1 ? 0 : rc;  // 1: the sample's damaged records
          }));
    const Figures backup = Beside(db, runs, [&](int) {
      return RunVaskdb({"--dir", dir, "backup", scratch.File("backup.dat")});
    });
    Print("backup", records, backup);
    const Figures import = Beside(db, runs, [&](int i) {
      return RunVaskdb(
          {"--dir", dir, "import", scratch.File("edit" + std::to_string(i % 2) + ".csv")});
    });
    Print("import", records, import);
  }
  return 0;
}
