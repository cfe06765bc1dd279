// How long a game node waits for the lock while a walk runs over a large
// database. The node is gamenode (tests/e2e/gamenode/gamenode.c), a program
// with none of our code that keeps the lock by its own hand: it takes the
// lock over and over, reads and writes one record in the hold and pauses
// 1 ms. It waits for a taken lock in one of two ways: a busy loop of
// existence tests, as the game's own wait is ("busy"), or an existence test
// every 1 ms ("poll"); both are run, one after the other, unless --node
// names one. --node=none runs the walks with no node beside them, for their
// time alone. Meanwhile a walker runs: the player search with no match
// ("search"), an updating walk that rewrites every record as vaskdb newday
// --all does ("update"), or nothing at all ("none", the floor: the node
// beside itself).
//
//   game_wait_bench [RECORDS] [RUNS] [search|update|none] [--processes]
//                   [--together] [--node=busy|poll|none] [--vaskdb=PATH]
//                   [--gamenode=PATH]
//   (defaults 1000000, 5, search, both nodes)
//
// --together (with --processes, search) starts the RUNS walks at once, so
// that one walker may take the lock right after another's release; the walk
// time is then the time until the last of them ended.
//
// --processes runs the walker as a real `vaskdb` process (search: vaskdb
// list to /dev/null, the same batched reading walk; update: vaskdb newday
// --all); otherwise the walker is the editor's code in this program. Give
// update --processes one run: the first newday --all resets the file, and
// the next ones find nothing to write or journal (each node gets a fresh
// file).
//
// Every lock file's coming and going is watched (inotify), so that a take
// can be told to have waited for one hold of the walker or for two in a row.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "built_program.h"
#include "editor/editor.h"
#include "lordlock/lordlock.h"
#include "playerdb/database.h"
#include "runtime/clock.h"
#include "sample_db/sample_db.h"
#include "test_support/program.h"
#include "test_support/scripted_keyboard.h"
#include "test_support/test_support.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

#ifndef KORVALIN_BINARY
#define KORVALIN_BINARY ""
#endif

namespace {

// One take of the node: it wanted the lock, had it, and had removed it.
struct Take {
  int64_t want = 0, got = 0, done = 0;
};

// Lock holds seen in the directory: from the lock file's creation to its
// removal, in this program's clock (read as soon as the event arrives).
class HoldWatcher {
 public:
  HoldWatcher(const std::string& dir, const std::string& lock_name) : name_(lock_name) {
    fd_ = inotify_init1(IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_DELETE) < 0) {
      std::perror("inotify");
      std::exit(1);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~HoldWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  HoldWatcher(const HoldWatcher&) = delete;
  HoldWatcher& operator=(const HoldWatcher&) = delete;

  std::vector<std::pair<int64_t, int64_t>> Holds() {
    std::lock_guard<std::mutex> g(mu_);
    return holds_;
  }

 private:
  void Run() {
    alignas(inotify_event) char buf[4096];
    int64_t created = -1;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;  // a look at stop_ now and then
      const ssize_t n = read(fd_, buf, sizeof buf);
      const int64_t now = runtime::MonotonicNowUs();
      if (n <= 0) return;
      for (char* p = buf; p < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        if (ev->len > 0 && name_ == ev->name) {
          if (ev->mask & IN_CREATE) {
            created = now;
          } else if ((ev->mask & IN_DELETE) && created >= 0) {
            std::lock_guard<std::mutex> g(mu_);
            holds_.emplace_back(created, now);
            created = -1;
          }
        }
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }

  std::string name_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::pair<int64_t, int64_t>> holds_;
};

std::vector<Take> ReadTakes(const std::string& path) {
  std::vector<Take> out;
  std::ifstream f(path);
  Take t;
  while (f >> t.want >> t.got >> t.done) out.push_back(t);
  return out;
}

// The node: record 0, turns until SIGTERM, a pause of 1 ms between them, no
// longer hold, `poll_us` between two looks at a taken lock (0: a busy
// loop); its takes go to `out`.
test_support::ProgramStart NodeStart(const std::string& gamenode, const std::string& db,
                                     int poll_us, const std::string& out) {
  test_support::ProgramStart start;
  start.argv = {gamenode, db, "0", "0", "1", "0", std::to_string(poll_us)};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("GAMENODE_TAKES=", 0) != 0) env.emplace_back(*e);
  env.push_back("GAMENODE_TAKES=" + out);
  start.env = env;
  start.stdin_devnull = true;
  start.output_file = "/dev/null";  // its closing line: the takes are in `out`
  return start;
}

// `count` vaskdb walks at once, each to its end, their output dropped; the
// first exit code that is not 0, or 128 + the signal that ended it.
int RunVaskdb(const std::string& vaskdb, const std::string& dir, const std::string& mode,
              int count) {
  test_support::ProgramStart start;
  start.argv = {vaskdb, "--dir", dir};
  if (mode == "search")
    start.argv.push_back("list");
  else
    start.argv.insert(start.argv.end(), {"newday", "--all"});
  start.output_file = "/dev/null";
  std::vector<std::unique_ptr<test_support::Program>> walks;
  for (int i = 0; i < count; ++i) walks.push_back(std::make_unique<test_support::Program>(start));
  int rc = 0;
  for (const auto& p : walks) {
    const test_support::ExitStatus st = p->Reap(true).value_or(test_support::ExitStatus{});
    if (!p->start_error().empty()) std::fprintf(stderr, "%s\n", p->start_error().c_str());
    const int code = st.exited ? st.code : 128 + st.signal;
    if (rc == 0) rc = code;
  }
  return rc;
}

double Ms(int64_t us) {
  return static_cast<double>(us) / 1000.0;
}

struct Setup {
  std::size_t records = 1000000;
  int runs = 5;
  std::string mode = "search";
  bool processes = false, together = false;
  std::string vaskdb, gamenode;
};

struct Node {
  const char* name;
  int poll_us;
};

// One node beside the walks, on a database of its own; prints its figures.
// Returns 0, or 1 when something did not run.
int Measure(const Setup& set, const Node& kind) {
  const test_support::ScratchDir scratch("korvalin_game_wait");
  const std::string dir = scratch.path();
  const std::string db = scratch.File("EXPTRADE.DAT");
  const std::string takes_file = scratch.File("takes.txt");
  test_support::WriteFile(db, sample_db::RecordBytes(sample_db::SampleRecords(set.records, 1)));
  HoldWatcher watcher(dir, "EXPTRADE.DAX");

  // No node at all (poll_us < 0): the walks' own time alone.
  std::optional<test_support::Program> node;
  if (kind.poll_us >= 0) {
    node.emplace(NodeStart(set.gamenode, db, kind.poll_us, takes_file));
    if (!node->start_error().empty()) {
      std::fprintf(stderr, "game_wait_bench: the node did not start: %s\n",
                   node->start_error().c_str());
      return 1;
    }
    usleep(20000);  // the node under way
  }

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  runtime::SystemClock clock;
  editor::Editor e(scr, kbd, clock);
  e.IGMDir = dir + "/";
  editor::StartUpSettings(e);
  std::vector<double> ms;
  const int64_t began = runtime::MonotonicNowUs();
  for (int i = 0; i < (set.together ? 1 : set.runs); ++i) {
    const int64_t t = runtime::MonotonicNowUs();
    if (set.mode == "none") {
      usleep(100000);
    } else if (set.processes) {
      if (const int rc = RunVaskdb(set.vaskdb, dir, set.mode, set.together ? set.runs : 1);
          rc != 0) {
        std::fprintf(stderr, "game_wait_bench: vaskdb ended with %d\n", rc);
        return 1;
      }
    } else if (set.mode == "search") {
      kbd.Type("Qzxv Nobody\r\r");
      editor::Do_PlayerSearch(e);
    } else {
      playerdb::Database(clock, db).UpdateWalk(0, [](uint64_t, playerdb::Potions_Info&) {
        return true;  // every record written back as it is
      });
    }
    ms.push_back(Ms(runtime::MonotonicNowUs() - t));
  }
  const int64_t ended = runtime::MonotonicNowUs();
  std::sort(ms.begin(), ms.end());
  std::printf(
      "%s beside %d %s walks of %zu records%s (walk median %.1f ms [%.1f .. %.1f])\n",
      node ? (std::string("game node (gamenode, ") + kind.name + ")").c_str() : "no game node",
      set.runs, set.mode.c_str(), set.records,
      set.mode == "none" ? ""
      : set.together     ? " run by vaskdb, all at once"
      : set.processes    ? " run by vaskdb"
                         : " in process",
      ms[ms.size() / 2], ms.front(), ms.back());
  if (!node) return 0;
  node->Signal(SIGTERM);
  const test_support::ExitStatus st = node->Reap(true).value_or(test_support::ExitStatus{});
  if (!st.exited || st.code != 128 + SIGTERM) {
    std::fprintf(stderr, "game_wait_bench: the node ended with %s\n", st.ToString().c_str());
    return 1;
  }
  std::vector<Take> takes = ReadTakes(takes_file);
  // Only the takes made while the walks ran.
  std::erase_if(takes, [&](const Take& t) { return t.want < began || t.done > ended; });
  if (takes.empty()) {
    std::fputs("game_wait_bench: the node recorded no takes\n", stderr);
    return 1;
  }
  const auto holds = watcher.Holds();

  // The holds a take met: those whose removal was seen from the moment it
  // wanted the lock to a little after it had removed its own (events are
  // seen late). The last of them is its own; a walker's hold that began
  // after it ends later than that. Counted by the removals, because a
  // walker's next hold often begins within the lateness after the take's
  // own.
  constexpr int64_t kSeenLateUs = 150;
  std::vector<int64_t> waits, slept;  // slept: the waits longer than 1 ms
  std::vector<int64_t> between;       // the lock free between a two-hold take's holds
  std::vector<bool> own_hold(holds.size(), false);
  int over1 = 0, over2 = 0, two_holds = 0;
  // The longest wait a node should meet beside these walks.
  constexpr int64_t kGoalUs = 1500;
  int over_goal_two = 0, over_goal_none = 0;
  std::vector<int64_t> over_goal_one;  // the one hold's length
  std::size_t h = 0;
  for (const Take& t : takes) {
    const int64_t w = t.got - t.want;
    waits.push_back(w);
    over1 += w > 1000;
    over2 += w > 2000;
    if (w > lordlock::kPollUs) slept.push_back(w);
    while (h < holds.size() && holds[h].second < t.want) ++h;
    std::size_t end = h;
    while (end < holds.size() && holds[end].second <= t.done + kSeenLateUs) ++end;
    if (w > kGoalUs) {
      // What made a wait over the goal: two holds or more, one long one (its
      // length), or none seen (the node overslept its poll).
      const std::size_t met = end > h ? end - h - 1 : 0;
      if (met >= 2)
        ++over_goal_two;
      else if (met == 1)
        over_goal_one.push_back(holds[h].second - holds[h].first);
      else
        ++over_goal_none;
    }
    if (end == h) continue;  // its own removal seen later still
    own_hold[end - 1] = true;
    if (end - h >= 3) {
      ++two_holds;
      // How long the lock was free between the first two: under a poll, the
      // walker took it again too soon; over it, the node overslept.
      between.push_back(holds[h + 1].first - holds[h].second);
    }
  }
  // The walker's holds: those seen while the walks ran that were no take's own.
  int64_t held_us = 0, longest_hold_us = 0;
  std::size_t walker_holds = 0;
  std::vector<int64_t> hold_us;
  for (std::size_t k = 0; k < holds.size(); ++k) {
    if (own_hold[k] || holds[k].first < began || holds[k].second > ended) continue;
    const int64_t d = holds[k].second - holds[k].first;
    ++walker_holds;
    held_us += d;
    longest_hold_us = std::max(longest_hold_us, d);
    hold_us.push_back(d);
  }
  std::sort(hold_us.begin(), hold_us.end());
  std::sort(waits.begin(), waits.end());
  std::sort(slept.begin(), slept.end());
  std::sort(between.begin(), between.end());
  const auto q = [](const std::vector<int64_t>& v, double p) {
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
  };
  std::printf(
      "  takes %zu: wait p50 %.3f ms, p99 %.3f ms, longest %.3f ms; over 1 ms %d (%.1f %%), over "
      "2 ms %d; waited for two holds %d\n",
      waits.size(), Ms(q(waits, 0.5)), Ms(q(waits, 0.99)), Ms(waits.back()), over1,
      100.0 * over1 / static_cast<double>(waits.size()), over2, two_holds);
  // The floor of p99: a polling node that finds the lock held sleeps a
  // whole poll, a busy one waits out the rest of the hold; so p99 stays
  // near the node's own turn only while under 1 % of the takes find the
  // lock held, that is while the walker holds it about 1 % of the time.
  const double walking_ms = Ms(ended - began);
  std::printf(
      "  walker's holds %zu: p50 %.3f ms, p99 %.3f ms, longest %.3f ms, over 1 ms %zu, in all "
      "%.1f ms of %.1f ms walking (%.1f %%); the waits over 1 ms: p50 %.3f ms\n",
      walker_holds, Ms(q(hold_us, 0.5)), Ms(q(hold_us, 0.99)), Ms(longest_hold_us),
      static_cast<std::size_t>(hold_us.end() -
                               std::upper_bound(hold_us.begin(), hold_us.end(), lordlock::kPollUs)),
      Ms(held_us), walking_ms, walking_ms > 0 ? 100.0 * Ms(held_us) / walking_ms : 0.0,
      Ms(q(slept, 0.5)));
  std::sort(over_goal_one.begin(), over_goal_one.end());
  std::printf(
      "  waits over %.1f ms: %d for two holds or more, %zu for one hold (its length p50 %.3f "
      "ms), %d for none seen\n",
      Ms(kGoalUs), over_goal_two, over_goal_one.size(), Ms(q(over_goal_one, 0.5)), over_goal_none);
  if (!between.empty()) {
    std::printf("  the lock free between a two-hold take's holds:");
    for (const int64_t us : between) std::printf(" %.3f", Ms(us));
    std::printf(" ms\n");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Setup set;
  set.vaskdb = BuiltProgram("vaskdb");
  set.gamenode = BuiltProgram("gamenode");
  std::vector<std::string> pos;
  std::vector<Node> nodes = {{"busy", 0}, {"poll", 1000}};
  bool bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--processes")
      set.processes = true;
    else if (a == "--together")
      set.together = true;
    else if (a == "--node=busy")
      nodes = {{"busy", 0}};
    else if (a == "--node=poll")
      nodes = {{"poll", 1000}};
    else if (a == "--node=none")
      nodes = {{"none", -1}};
    else if (a.rfind("--vaskdb=", 0) == 0)
      set.vaskdb = a.substr(9);
    else if (a.rfind("--gamenode=", 0) == 0)
      set.gamenode = a.substr(11);
    else if (a.rfind("--", 0) == 0)
      bad = true;
    else
      pos.push_back(a);
  }
  if (pos.size() > 0) set.records = std::strtoul(pos[0].c_str(), nullptr, 10);
  if (pos.size() > 1) set.runs = std::atoi(pos[1].c_str());
  if (pos.size() > 2) set.mode = pos[2];
  if (bad || pos.size() > 3 ||
      (set.mode != "search" && set.mode != "update" && set.mode != "none") || set.records == 0 ||
      set.runs < 1) {
    std::fputs(
        "usage: game_wait_bench [RECORDS] [RUNS] [search|update|none] [--processes] "
        "[--together] [--node=busy|poll|none] [--vaskdb=PATH] [--gamenode=PATH]\n",
        stderr);
    return 2;
  }
  if (set.together && (!set.processes || set.mode != "search")) {
    std::fputs(
        "game_wait_bench: --together needs search and --processes: it starts the vaskdb searches "
        "at once\n",
        stderr);
    return 2;
  }
  if (set.gamenode.empty() || (set.processes && set.vaskdb.empty())) {
    std::fputs(
        "game_wait_bench: gamenode not found (--gamenode=), or --processes without vaskdb "
        "(--vaskdb=)\n",
        stderr);
    return 2;
  }
  for (const Node& n : nodes)
    if (const int rc = Measure(set, n); rc != 0) return rc;
  return 0;
}
