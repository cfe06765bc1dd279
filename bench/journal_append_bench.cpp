// The floor under a journalled updating batch's hold: the one append of the
// batch's journal lines, which the hold must make after its write. Appends
// of BYTES to a scratch file, opened and closed each time and rotated past
// kJournalLimit as the journal is, with a pause between two as a walk
// leaves; the spread of one append, for each size.
//
//   journal_append_bench [APPENDS] [BYTES ...]
//   (defaults 500 appends; a full batch's lines, kUpdateBatchRecords lines
//   of 440 bytes as a night's New Day makes them, and half of that)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "runtime/clock.h"
#include "test_support/test_support.h"

namespace {

constexpr std::size_t kLineBytes = 440;

int Run(const std::string& dir, std::size_t bytes, int appends) {
  const std::string path = dir + "/EXPTRADE.JNL", old = dir + "/EXPTRADE.JN1";
  const std::string lines(bytes, 'x');
  std::vector<int64_t> us;
  uint64_t size = 0;
  for (int i = 0; i < appends; ++i) {
    if (size > playerdb::kJournalLimit) {
      ::unlink(old.c_str());
      if (::rename(path.c_str(), old.c_str()) != 0) return 1;
      size = 0;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const int64_t t = runtime::MonotonicNowUs();
    const ssize_t n = ::write(fd, lines.data(), lines.size());
    us.push_back(runtime::MonotonicNowUs() - t);
    ::close(fd);
    if (n != static_cast<ssize_t>(lines.size())) return 1;
    size += lines.size();
    ::usleep(static_cast<useconds_t>(playerdb::kUpdateGapUs));
  }
  std::sort(us.begin(), us.end());
  const auto q = [&](double p) {
    return static_cast<double>(
               us[static_cast<std::size_t>(p * static_cast<double>(us.size() - 1))]) /
           1000.0;
  };
  std::printf(
      "append of %zu B (%zu lines), %d times: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, longest %.3f "
      "ms\n",
      bytes, bytes / kLineBytes, appends, q(0.5), q(0.9), q(0.99), q(1.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int appends = argc > 1 ? std::atoi(argv[1]) : 500;
  std::vector<std::size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty())
    sizes = {playerdb::kUpdateBatchRecords * kLineBytes,
             playerdb::kUpdateBatchRecords * kLineBytes / 2};
  if (appends < 1 || std::find(sizes.begin(), sizes.end(), 0u) != sizes.end()) {
    std::fputs("usage: journal_append_bench [APPENDS] [BYTES ...]\n", stderr);
    return 2;
  }
  const test_support::ScratchDir scratch("korvalin_journal_append");
  for (std::size_t bytes : sizes)
    if (Run(scratch.path(), bytes, appends) != 0) {
      std::perror("journal_append_bench");
      return 1;
    }
  return 0;
}
