// Times a command beside its floor: the two run in turn, A B A B ..., each
// as a whole process with standard output to /dev/null, and the ratio A/B is
// taken run by run, so a machine whose speed drifts meanwhile moves both.
//
//   pair_bench [--runs=N] [--warmup=N] COMMAND ... --vs FLOOR ...
//
// Prints the medians and [min .. max] of A, of B and of A/B, in ms.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "spread.h"

namespace {

double NowMs() {
  return static_cast<double>(runtime::MonotonicNowUs()) / 1e3;
}

// Runs `argv` to its end; its wall time in ms, or a negative number if it
// could not run or failed (exit codes 0 and 1 count as run: check's 1 says
// it found a problem).
double TimeOnce(const std::vector<char*>& argv) {
  const double t0 = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double t = NowMs() - t0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11, warmup = 1;
  std::vector<char*> a, b;
  std::vector<char*>* into = &a;
  for (int i = 1; i < argc; ++i) {
    if (into == &a && a.empty() && std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atoi(argv[i] + 7);
    } else if (into == &a && a.empty() && std::strncmp(argv[i], "--warmup=", 9) == 0) {
      warmup = std::atoi(argv[i] + 9);
    } else if (std::strcmp(argv[i], "--vs") == 0) {
      into = &b;
    } else {
      into->push_back(argv[i]);
    }
  }
  if (a.empty() || b.empty() || runs < 1 || warmup < 0) {
    std::fputs("usage: pair_bench [--runs=N] [--warmup=N] COMMAND ... --vs FLOOR ...\n", stderr);
    return 2;
  }
  a.push_back(nullptr);
  b.push_back(nullptr);
  std::vector<double> ta, tb, ratio;
  for (int i = 0; i < warmup + runs; ++i) {
    const double x = TimeOnce(a), y = TimeOnce(b);
    if (x < 0 || y < 0) {
      std::fprintf(stderr, "pair_bench: %s failed\n", x < 0 ? a[0] : b[0]);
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
