// What the operator waits for at a real terminal: the built program in a
// pseudo-terminal (80x25, xterm-256color), timed from the key (or the start)
// to the last byte of the screen update it causes, with the bytes counted.
//
//   terminal_bench [--korvalin=PATH] [--runs=N] [--records=N,N,...]
//
// Each run is one fresh session in a fresh directory: start-up to the
// first record screen, the Strength edit (I, 250, Enter), one move to the
// next record and one back, then Q and Enter; the peak memory comes from
// wait4 when the program has ended.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"
#include "sample_db/sample_db.h"
#include "terminal_session.h"
#include "test_support/program.h"
#include "test_support/test_support.h"

namespace {

constexpr long kStrengthOffset = 93;  // record 0
constexpr const char* kFooter = "to quit and save.";
constexpr const char* kStrengthTitle = " Strength Points Change ";

std::string AsciiPrefix(const std::string& s) {
  const auto end = std::find_if(
      s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '`'; });
  return std::string(s.begin(), end);
}

// A fresh working directory with KORVALIN.CFG and a module directory
// holding a generated database.
class Scratch {
 public:
  explicit Scratch(std::size_t records) {
    std::filesystem::create_directory(root() + "/igm");
    const auto sample = sample_db::SampleRecords(records, 1);
    for (std::size_t n = 0; n < 2 && n < sample.size(); ++n)
      names_.push_back(AsciiPrefix(sample[n].Str(playerdb::Fld::RealName)));
    test_support::WriteFile(Db(), sample_db::RecordBytes(sample));
    test_support::WriteFile(dir_.File("KORVALIN.CFG"), root() + "/igm/\r\n");
  }

  const std::string& root() const { return dir_.path(); }
  std::string Db() const { return root() + "/igm/EXPTRADE.DAT"; }
  // The leading plain-ASCII part of record n's real name (n is 0 or 1):
  // CP437 letters reach the terminal as UTF-8.
  const std::string& Name(std::size_t n) const { return names_.at(n); }

  int16_t Strength0() const {
    std::ifstream f(Db(), std::ios::binary);
    unsigned char b[2] = {0, 0};
    f.seekg(kStrengthOffset);
    f.read(reinterpret_cast<char*>(b), 2);
    return static_cast<int16_t>(b[0] | (b[1] << 8));
  }

 private:
  test_support::ScratchDir dir_{"korvalin_terminal_bench"};
  std::vector<std::string> names_;
};

struct Burst {
  std::string bytes;
  int64_t last_byte_us = 0;
};

test_support::ProgramStart StartOf(const std::string& program, const std::string& cwd) {
  test_support::ProgramStart start;
  start.argv = {program};
  start.env = ProgramEnvironment();
  start.cwd = cwd;
  return start;
}

// The program on the slave side of a pty; we read its output on the master.
class Session {
 public:
  Session(const std::string& program, const std::string& cwd)
      : started_us_(runtime::MonotonicNowUs()), pty_(StartOf(program, cwd), 80, 25) {
    if (!pty_.program().start_error().empty()) Fail(pty_.program().start_error());
  }

  pid_t pid() const { return pty_.pid(); }
  int64_t started_us() const { return started_us_; }

  int64_t Send(const std::string& keys) {
    const int64_t t = runtime::MonotonicNowUs();
    if (const int err = pty_.Write(keys))
      Fail("write to the pty: " + std::string(std::strerror(err)));
    return t;
  }

  // Reads until `done` holds for what arrived and then nothing more comes
  // for kQuietMs.
  Burst ReadUntilQuiet(const std::string& what,
                       const std::function<bool(const std::string&)>& done) {
    Burst b;
    const int64_t deadline = runtime::MonotonicNowUs() + kDeadlineMs * 1000LL;
    bool satisfied = false;
    for (;;) {
      const int64_t now = runtime::MonotonicNowUs();
      if (now > deadline) Fail("no " + what + " within " + std::to_string(kDeadlineMs) + " ms");
      int wait_ms = static_cast<int>((deadline - now) / 1000) + 1;
      if (satisfied) {
        const int64_t quiet_left = b.last_byte_us + kQuietMs * 1000LL - now;
        if (quiet_left <= 0) return b;
        wait_ms = static_cast<int>(quiet_left / 1000) + 1;
      }
      const std::size_t before = b.bytes.size();
      const test_support::Pty::Output r = pty_.Read(b.bytes, wait_ms);
      if (b.bytes.size() != before) {
        b.last_byte_us = runtime::MonotonicNowUs();
        satisfied = done(b.bytes);
      } else if (r == test_support::Pty::Output::None && !satisfied && !b.bytes.empty()) {
        satisfied = done(b.bytes);
      }
      if (r == test_support::Pty::Output::End) Fail("the program ended while waiting for " + what);
    }
  }

  // Reads to the end of the output, then collects the exit status.
  rusage WaitExit(test_support::ExitStatus& status) {
    const int64_t deadline = runtime::MonotonicNowUs() + kDeadlineMs * 1000LL;
    std::string rest;
    while (pty_.Read(rest, 100) != test_support::Pty::Output::End) {
      rest.clear();
      if (runtime::MonotonicNowUs() > deadline) Fail("the program did not end");
    }
    rusage ru{};
    const std::optional<test_support::ExitStatus> st = pty_.program().Reap(true, &ru);
    if (!st) Fail("wait4 failed");
    status = *st;
    return ru;
  }

 private:
  int64_t started_us_ = 0;
  test_support::Pty pty_;
};

bool Contains(const std::string& s, const char* text) {
  return s.find(text) != std::string::npos;
}

// Peak resident set of a running process, in KiB, from /proc.
long VmHwmKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (f >> key) {
    if (key == "VmHWM:") {
      long kb = -1;
      f >> kb;
      return kb;
    }
    f.ignore(1 << 16, '\n');
  }
  return -1;
}

double Ms(int64_t us) {
  return static_cast<double>(us) / 1000.0;
}

// One figure over all runs of one database size, in the order first met.
struct Series {
  std::string name;
  std::string unit;
  std::vector<double> v;
};
using Figures = std::vector<Series>;

void Add(Figures& f, const std::string& name, const std::string& unit, double value) {
  auto it = std::find_if(f.begin(), f.end(), [&](const Series& s) { return s.name == name; });
  if (it == f.end()) it = f.insert(f.end(), Series{name, unit, {}});
  it->v.push_back(value);
}

void RunOnce(const std::string& program, std::size_t records, Figures& out) {
  Scratch dir(records);
  if (records < 2) Fail("the session moves to record 2 and back: give at least 2 records");
  const int16_t before = dir.Strength0();
  if (before == 250) Fail("record 0 already holds Strength 250; the edit would change nothing");

  Session s(program, dir.root());
  const Burst first = s.ReadUntilQuiet("first record screen",
                                       [](const std::string& b) { return Contains(b, kFooter); });
  Add(out, "start-up to first full screen", "ms", Ms(first.last_byte_us - s.started_us()));
  Add(out, "first screen, terminal bytes", "B", static_cast<double>(first.bytes.size()));

  // The Strength edit: dialog open, typing, Enter (close, locked write,
  // repaint of the one value).
  int64_t t = s.Send("I");
  const Burst dialog = s.ReadUntilQuiet(
      "Strength dialog", [](const std::string& b) { return Contains(b, kStrengthTitle); });
  const int64_t to_dialog = dialog.last_byte_us - t;
  Add(out, "key I to dialog shown", "ms", Ms(to_dialog));
  t = s.Send("250");
  const Burst typed =
      s.ReadUntilQuiet("typed digits", [](const std::string& b) { return !b.empty(); });
  const int64_t to_echo = typed.last_byte_us - t;
  t = s.Send("\r");
  const Burst repaint = s.ReadUntilQuiet(
      "repaint after the write", [&dir](const std::string&) { return dir.Strength0() == 250; });
  const int64_t to_repaint = repaint.last_byte_us - t;
  Add(out, "Enter to repaint (close, locked write, value)", "ms", Ms(to_repaint));
  // The whole edit without the operator's pauses between the keys.
  Add(out, "field edit, the program's share (I .. repaint)", "ms",
      Ms(to_dialog + to_echo + to_repaint));
  Add(out, "field edit, terminal bytes (I to repaint)", "B",
      static_cast<double>(dialog.bytes.size() + typed.bytes.size() + repaint.bytes.size()));

  // Full redraws: the next record and back. Curses sends only the cells
  // that differ from what the terminal already shows.
  t = s.Send("]");
  const Burst next = s.ReadUntilQuiet(
      "redraw after ]", [&dir](const std::string& b) { return Contains(b, dir.Name(1).c_str()); });
  Add(out, "key ] to full redraw", "ms", Ms(next.last_byte_us - t));
  Add(out, "full redraw (]), terminal bytes", "B", static_cast<double>(next.bytes.size()));
  t = s.Send("[");
  const Burst back = s.ReadUntilQuiet(
      "redraw after [", [&dir](const std::string& b) { return Contains(b, dir.Name(0).c_str()); });
  Add(out, "key [ to full redraw", "ms", Ms(back.last_byte_us - t));

  // The player search for a name that matches nothing: Enter on the name
  // to the no-match box, the whole file walked.
  s.Send("X");
  s.ReadUntilQuiet("search dialog",
                   [](const std::string& b) { return Contains(b, "Player Search"); });
  s.Send("Qzxv Nobody");
  s.ReadUntilQuiet("typed name", [](const std::string& b) { return !b.empty(); });
  t = s.Send("\r");
  const Burst no_match = s.ReadUntilQuiet(
      "no-match box", [](const std::string& b) { return Contains(b, "No match found"); });
  Add(out, "search, no match: Enter to the box", "ms", Ms(no_match.last_byte_us - t));
  s.Send("\r");
  s.ReadUntilQuiet("box closed", [](const std::string& b) { return !b.empty(); });

  // The search's floor: one read of the whole file, as warm as the search
  // found it, into a buffer on a page boundary whose pages are already
  // there, as the program's own batch buffer is. (A copy into memory a few
  // bytes off a page boundary is several times slower on some processors.)
  {
    const int fd = open(dir.Db().c_str(), O_RDONLY);
    if (fd < 0) Fail("open the database");
    struct stat st {};
    fstat(fd, &st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t capacity = std::max<std::size_t>(page, (size + page - 1) / page * page);
    std::unique_ptr<char, decltype(&std::free)> all(
        static_cast<char*>(std::aligned_alloc(page, capacity)), &std::free);
    if (!all) Fail("allocate the floor's buffer");
    std::memset(all.get(), 0, capacity);
    const int64_t r0 = runtime::MonotonicNowUs();
    const ssize_t got = pread(fd, all.get(), size, 0);
    const int64_t r1 = runtime::MonotonicNowUs();
    close(fd);
    if (got != st.st_size) Fail("short read of the database");
    Add(out, "floor: one pread of the whole file", "ms", Ms(r1 - r0));
  }

  const long hwm = VmHwmKb(s.pid());
  s.Send("q");
  s.ReadUntilQuiet("credits dialog", [](const std::string& b) { return !b.empty(); });
  s.Send("\r");
  test_support::ExitStatus status;
  const rusage ru = s.WaitExit(status);
  if (!status.exited || status.code != 0)
    Fail("the program did not end with exit code 0 (" + status.ToString() + ")");
  Add(out, "peak memory (ru_maxrss via wait4)", "KiB", static_cast<double>(ru.ru_maxrss));
  Add(out, "peak memory (VmHWM before Q)", "KiB", static_cast<double>(hwm));
}

// What a process forked from this one carries into ru_maxrss before its
// exec: the kernel folds the pre-exec peak into the child's figure.
long ForkBaselineKb() {
  test_support::ProgramStart start;
  start.argv = {"/bin/true"};
  test_support::Program p(start);
  if (!p.start_error().empty()) Fail(p.start_error());
  rusage ru{};
  p.Reap(true, &ru);
  return ru.ru_maxrss;
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

std::vector<std::size_t> ParseSizes(const std::string& s) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  while (at <= s.size()) {
    const std::size_t comma = std::min(s.find(',', at), s.size());
    const unsigned long n = std::strtoul(s.substr(at, comma - at).c_str(), nullptr, 10);
    if (n == 0) Fail("--records needs counts above 0");
    out.push_back(n);
    at = comma + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = BuiltKorvalin();
  int runs = 21;
  std::vector<std::size_t> sizes = {40, 10000};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--korvalin=", 0) == 0) {
      program = a.substr(11);
    } else if (a.rfind("--runs=", 0) == 0) {
      runs = std::atoi(a.c_str() + 7);
    } else if (a.rfind("--records=", 0) == 0) {
      try {
        sizes = ParseSizes(a.substr(10));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "terminal_bench: %s\n", e.what());
        return 2;
      }
    } else {
      std::fputs("usage: terminal_bench [--korvalin=PATH] [--runs=N] [--records=N,N,...]\n",
                 stderr);
      return 2;
    }
  }
  // The program starts in its scratch directory.
  if (!program.empty()) program = std::filesystem::absolute(program).string();
  if (runs < 1 || program.empty() || access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "terminal_bench: no program to run at '%s' (use --korvalin=PATH)\n",
                 program.c_str());
    return 2;
  }

  std::printf("terminal_bench: %s, %d runs per database size, pty 80x25 TERM=xterm-256color\n",
              program.c_str(), runs);
  try {
    for (const std::size_t n : sizes) {
      Figures f;
      RunOnce(program, n, f);  // warm-up: page cache, terminfo
      f.clear();
      for (int r = 0; r < runs; ++r) RunOnce(program, n, f);
      std::printf("\n%zu records (median [min .. max], interquartile range)\n", n);
      for (const Series& s : f) {
        const int prec = s.unit == "ms" ? 2 : 0;  // bytes and KiB are whole
        std::printf("  %-46s %10.*f %-3s [%.*f .. %.*f]  IQR %.*f\n", s.name.c_str(), prec,
                    Quantile(s.v, 0.5), s.unit.c_str(), prec, Quantile(s.v, 0.0), prec,
                    Quantile(s.v, 1.0), prec, Quantile(s.v, 0.75) - Quantile(s.v, 0.25));
      }
    }
    std::printf(
        "\nru_maxrss of /bin/true forked from this process: %ld KiB (included in any child's "
        "ru_maxrss)\n",
        ForkBaselineKb());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminal_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
