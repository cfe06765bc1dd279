// The editor's first screen beside two programs that also fill a terminal
// at start: hexedit on the same database file, and less on a listing of its
// names. Each session is a fresh pty (80x25, xterm-256color); the programs
// take turns (korvalin, hexedit, less, korvalin, ...) so that a drift of
// the machine's speed touches all of them alike, and the ratios are taken
// pair by pair.
//
//   first_screen_bench [--korvalin=PATH] [--runs=N] [--records=N] [--write-calls]
//
// A figure runs from the fork to the last byte of the first screen, found by
// a text it must show and then 40 ms of quiet (not counted). The peak memory
// is ru_maxrss from wait4 after the program has been told to quit. A peer
// that is not installed is left out and said so.
//
// --write-calls also counts, with strace, the write calls of korvalin's
// first screen (strace must be installed; the figure is left out if not).
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"
#include "sample_db/sample_db.h"
#include "spread.h"
#include "terminal_session.h"
#include "test_support/program.h"
#include "test_support/test_support.h"

namespace {

std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, colon - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return "";
}

// One program to start: how, what its first screen shows, how it quits.
struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::string drawn;  // a text of its first screen, among the last it sends
  std::string quit;   // keys that end it
};

struct Sample {
  double ms = 0;
  double bytes = 0;
  double rss_kib = 0;
};

// less reads its options from LESS*.
std::vector<std::string> Environment() {
  return ProgramEnvironment({"LESS"});
}

Sample RunOnce(const Contender& c, const std::string& cwd) {
  test_support::ProgramStart start;
  start.argv = c.argv;
  start.env = Environment();
  start.cwd = cwd;
  const int64_t t0 = runtime::MonotonicNowUs();
  test_support::Pty pty(start, 80, 25);
  if (!pty.program().start_error().empty()) Fail(pty.program().start_error());
  std::string out;
  int64_t last = 0;
  bool seen = false;
  const int64_t deadline = t0 + kDeadlineMs * 1000LL;
  for (;;) {
    const int64_t now = runtime::MonotonicNowUs();
    if (now > deadline) Fail(c.name + ": no first screen within the deadline");
    int wait_ms = 100;
    if (seen) {
      const int64_t left = last + kQuietMs * 1000LL - now;
      if (left <= 0) break;
      wait_ms = static_cast<int>(left / 1000) + 1;
    }
    const std::size_t before = out.size();
    const auto r = pty.Read(out, wait_ms);
    if (out.size() != before) {
      last = runtime::MonotonicNowUs();
      seen = seen || out.find(c.drawn) != std::string::npos;
    }
    if (r == test_support::Pty::Output::End) Fail(c.name + " ended before its first screen");
  }
  Sample s;
  s.ms = static_cast<double>(last - t0) / 1000.0;
  s.bytes = static_cast<double>(out.size());
  pty.Write(c.quit);
  std::string rest;
  const int64_t end_by = runtime::MonotonicNowUs() + kDeadlineMs * 1000LL;
  while (pty.Read(rest, 100) != test_support::Pty::Output::End) {
    rest.clear();
    if (runtime::MonotonicNowUs() > end_by) Fail(c.name + " did not quit");
  }
  rusage ru{};
  if (!pty.program().Reap(true, &ru)) Fail("wait4 failed");
  s.rss_kib = static_cast<double>(ru.ru_maxrss);
  return s;
}

// korvalin's first screen under strace: the write calls to the terminal
// until the footer is out. -1 when strace is missing.
int WriteCalls(const std::string& korvalin, const std::string& cwd) {
  const std::string strace = Which("strace");
  if (strace.empty()) return -1;
  const std::string log = cwd + "/strace.log";
  Contender c{"korvalin under strace",
              {strace, "-f", "-s", "100000", "-e", "trace=write,writev", "-o", log, korvalin},
              "to quit and save.",
              "q\r"};
  RunOnce(c, cwd);
  std::ifstream f(log);
  std::string line;
  int calls = 0;
  bool footer = false;
  // Writes to standard output (1) up to and including the footer's.
  while (!footer && std::getline(f, line)) {
    if (line.find("write(1,") == std::string::npos && line.find("writev(1,") == std::string::npos)
      continue;
    ++calls;
    footer = line.find("to quit and save.") != std::string::npos;
  }
  return footer ? calls : -1;
}

// Two Strength edits (I, 250, Enter; I, 260, Enter) in one session under
// strace: for each, the system calls from the read of the I to the read of
// the key after the repaint, and the bytes written meanwhile. The first
// edit of a session also learns the user and host for the journal, and here
// makes the journal, looking first for older parts whose numbers it goes
// on from; the second is every later edit. Nothing when strace is
// missing.
struct EditCost {
  int calls = 0;
  long bytes = 0;
};
std::optional<std::pair<EditCost, EditCost>> EditSyscalls(const std::string& korvalin,
                                                          const std::string& cwd) {
  const std::string strace = Which("strace");
  if (strace.empty()) return std::nullopt;
  const std::string log = cwd + "/strace-edit.log";
  test_support::ProgramStart start;
  start.argv = {strace, "-f", "-s", "100000", "-o", log, korvalin};
  start.env = Environment();
  start.cwd = cwd;
  test_support::Pty pty(start, 80, 25);
  std::string out;
  const auto until = [&](const char* text) {
    const int64_t deadline = runtime::MonotonicNowUs() + kDeadlineMs * 1000LL;
    while (out.find(text) == std::string::npos) {
      if (runtime::MonotonicNowUs() > deadline) Fail(std::string("strace session: no ") + text);
      if (pty.Read(out, 100) == test_support::Pty::Output::End) Fail("strace session ended");
    }
    out.clear();
  };
  // Some output, then a quiet spell.
  const auto settle = [&] {
    const int64_t deadline = runtime::MonotonicNowUs() + kDeadlineMs * 1000LL;
    while (out.empty()) {
      if (runtime::MonotonicNowUs() > deadline) Fail("strace session: no answer");
      if (pty.Read(out, 100) == test_support::Pty::Output::End) Fail("strace session ended");
    }
    while (pty.Read(out, kQuietMs) != test_support::Pty::Output::None) {
    }
    out.clear();
  };
  until("to quit and save.");
  for (const char* value : {"250", "260"}) {
    pty.Write("I");
    until("Strength Points Change");
    pty.Write(value);
    settle();
    pty.Write("\r");
    settle();
  }
  pty.Write("q");
  settle();
  pty.Write("\r");
  std::string rest;
  while (pty.Read(rest, 100) != test_support::Pty::Output::End) rest.clear();
  pty.program().Reap(true);

  std::ifstream f(log);
  std::string line;
  EditCost edits[2];
  int edit = -1;  // the edit the line belongs to, from its I to the next I or q
  while (std::getline(f, line)) {
    if (line.find("read(0, \"I\"") != std::string::npos) {
      if (++edit > 1) break;
    } else if (line.find("read(0, \"q\"") != std::string::npos) {
      if (edit == 1) return std::make_pair(edits[0], edits[1]);
      break;
    }
    if (edit < 0) continue;
    if (line.find("+++") != std::string::npos || line.find("---") != std::string::npos) continue;
    ++edits[edit].calls;
    const auto w = line.find("write(1,");
    const auto eq = line.rfind(") = ");
    if (w != std::string::npos && eq != std::string::npos)
      edits[edit].bytes += std::atol(line.c_str() + eq + 4);
  }
  Fail("strace session: the two edits were not found in the log");
}

double Median(const std::vector<double>& v) {
  return SpreadOf(v).median;
}

}  // namespace

int main(int argc, char** argv) {
  std::string korvalin = BuiltKorvalin();
  int runs = 21;
  std::size_t records = 255;
  bool write_calls = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--korvalin=", 0) == 0) {
      korvalin = a.substr(11);
    } else if (a.rfind("--runs=", 0) == 0) {
      runs = std::atoi(a.c_str() + 7);
    } else if (a.rfind("--records=", 0) == 0) {
      records = std::strtoul(a.c_str() + 10, nullptr, 10);
    } else if (a == "--write-calls") {
      write_calls = true;
    } else {
      std::fputs(
          "usage: first_screen_bench [--korvalin=PATH] [--runs=N] [--records=N] "
          "[--write-calls]\n",
          stderr);
      return 2;
    }
  }
  if (!korvalin.empty()) korvalin = std::filesystem::absolute(korvalin).string();
  if (runs < 1 || records < 1 || korvalin.empty() || access(korvalin.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "first_screen_bench: no program at '%s' (use --korvalin=PATH)\n",
                 korvalin.c_str());
    return 2;
  }

  try {
    test_support::ScratchDir dir("korvalin_first_screen");
    std::filesystem::create_directory(dir.File("igm"));
    const std::string db = dir.File("igm/EXPTRADE.DAT");
    const auto sample = sample_db::SampleRecords(records, 1);
    test_support::WriteFile(db, sample_db::RecordBytes(sample));
    test_support::WriteFile(dir.File("KORVALIN.CFG"), dir.path() + "/igm/\r\n");
    std::string names;
    for (const auto& r : sample) names += r.Str(playerdb::Fld::RealName) + "\n";
    test_support::WriteFile(dir.File("names.txt"), names);

    std::vector<Contender> all{{"korvalin", {korvalin}, "to quit and save.", "q\r"}};
    const std::string hexedit = Which("hexedit"), less = Which("less");
    if (!hexedit.empty()) all.push_back({"hexedit", {hexedit, db}, "EXPTRADE.DAT", "\x18"});
    if (!less.empty()) all.push_back({"less", {less, dir.File("names.txt")}, "names.txt", "q"});

    std::printf("first_screen_bench: %zu records, %d runs each, pty 80x25 TERM=xterm-256color\n",
                records, runs);
    if (hexedit.empty()) std::printf("  hexedit is not installed: left out\n");
    if (less.empty()) std::printf("  less is not installed: left out\n");

    std::vector<std::vector<Sample>> got(all.size());
    for (const Contender& c : all) RunOnce(c, dir.path());  // warm-up
    for (int r = 0; r < runs; ++r)
      for (std::size_t i = 0; i < all.size(); ++i) got[i].push_back(RunOnce(all[i], dir.path()));

    for (std::size_t i = 0; i < all.size(); ++i) {
      std::vector<double> ms, bytes, rss;
      for (const Sample& s : got[i]) {
        ms.push_back(s.ms);
        bytes.push_back(s.bytes);
        rss.push_back(s.rss_kib);
      }
      std::printf(
          "  %-9s exec until drawn %6.2f ms [%.2f .. %.2f]  first screen %5.0f B  peak %5.0f KiB\n",
          all[i].name.c_str(), Median(ms), *std::min_element(ms.begin(), ms.end()),
          *std::max_element(ms.begin(), ms.end()), Median(bytes), Median(rss));
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
      std::vector<double> t, m;
      for (int r = 0; r < runs; ++r) {
        t.push_back(got[0][r].ms / got[i][r].ms);
        m.push_back(got[0][r].rss_kib / got[i][r].rss_kib);
      }
      std::printf("  korvalin / %-8s time %.2fx [%.2f .. %.2f]  peak memory %.2fx\n",
                  all[i].name.c_str(), Median(t), *std::min_element(t.begin(), t.end()),
                  *std::max_element(t.begin(), t.end()), Median(m));
    }
    if (write_calls) {
      const int calls = WriteCalls(korvalin, dir.path());
      if (calls < 0)
        std::printf("  write calls of the first screen: not counted (no strace)\n");
      else
        std::printf("  write calls of the first screen: %d\n", calls);
      if (const auto edits = EditSyscalls(korvalin, dir.path())) {
        std::printf(
            "  the first field edit, which makes the journal (I 250 Enter): %d system calls, "
            "%ld B written\n",
            edits->first.calls, edits->first.bytes);
        std::printf("  every later field edit (I 260 Enter): %d system calls, %ld B written\n",
                    edits->second.calls, edits->second.bytes);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "first_screen_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
