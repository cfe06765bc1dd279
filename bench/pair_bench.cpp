// Times a command beside its floor: the two run in turn, A B A B ..., each
// as a whole process with standard output to /dev/null, and the ratio A/B is
// taken run by run, so a machine whose speed drifts meanwhile moves both.
//
//   pair_bench [--runs=N] [--warmup=N] COMMAND ... --vs FLOOR ...
//
// Prints the medians and [min .. max] of A, of B and of A/B, in ms.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "spread.h"
#include "test_support/program.h"

namespace {

double NowMs() {
  return static_cast<double>(runtime::MonotonicNowUs()) / 1e3;
}

// `name` as the shell finds it: a name without a '/' is looked up in PATH.
std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
    const std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    at = end + 1;
  }
  return name;
}

// Runs `start` to its end; its wall time in ms, or a negative number if it
// could not run or failed (exit codes 0 and 1 count as run: check's 1 says
// it found a problem).
double TimeOnce(const test_support::ProgramStart& start) {
  const double t0 = NowMs();
  test_support::Program program(start);
  const auto status = program.Reap(true);
  const double t = NowMs() - t0;
  if (!program.start_error().empty())
    std::fprintf(stderr, "pair_bench: %s\n", program.start_error().c_str());
  if (!status || !status->exited || status->code > 1) return -1;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11, warmup = 1;
  test_support::ProgramStart a, b;
  for (auto* side : {&a, &b}) {
    side->output_file = "/dev/null";
    side->stdin_devnull = true;
  }
  std::vector<std::string>* into = &a.argv;
  for (int i = 1; i < argc; ++i) {
    if (into == &a.argv && a.argv.empty() && std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atoi(argv[i] + 7);
    } else if (into == &a.argv && a.argv.empty() && std::strncmp(argv[i], "--warmup=", 9) == 0) {
      warmup = std::atoi(argv[i] + 9);
    } else if (std::strcmp(argv[i], "--vs") == 0) {
      into = &b.argv;
    } else {
      into->push_back(into->empty() ? OnPath(argv[i]) : argv[i]);
    }
  }
  if (a.argv.empty() || b.argv.empty() || runs < 1 || warmup < 0) {
    std::fputs("usage: pair_bench [--runs=N] [--warmup=N] COMMAND ... --vs FLOOR ...\n", stderr);
    return 2;
  }
  std::vector<double> ta, tb, ratio;
  for (int i = 0; i < warmup + runs; ++i) {
    const double x = TimeOnce(a), y = TimeOnce(b);
    if (x < 0 || y < 0) {
      std::fprintf(stderr, "pair_bench: %s failed\n", (x < 0 ? a : b).argv[0].c_str());
      return 1;
    }
    if (i < warmup) continue;
    ta.push_back(x);
    tb.push_back(y);
    ratio.push_back(x / y);
  }
  const Spread sa = SpreadOf(ta), sb = SpreadOf(tb), sr = SpreadOf(ratio);
  std::printf(
      "command %.1f ms [%.1f .. %.1f]  floor %.1f ms [%.1f .. %.1f]  ratio %.2f [%.2f .. %.2f]  "
      "(%d runs each)\n",
      sa.median, sa.min, sa.max, sb.median, sb.min, sb.max, sr.median, sr.min, sr.max, runs);
  return 0;
}
