// How long a game node waits for the lock while a walk runs over a large
// database: a child process plays a node that takes the lock over and over
// (LockFile polls every 1 ms), and the parent runs, in process, the player
// search with no match ("search"), or an updating walk that rewrites every
// record, as vaskdb newday --all does ("update").
//
//   game_wait_bench [RECORDS] [RUNS] [search|update]   (defaults 1000000, 5, search)
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "editor.h"
#include "lordlock/lordlock.h"
#include "playerdb/database.h"
#include "playerdb/sample_db.h"
#include "runtime/clock.h"
#include "runtime/signals.h"
#include "support/test_support.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// The node: take the lock, hold it as briefly as a record access, give it
// back, pause 1 ms. Reports its waits on `out` when SIGTERM ends it.
[[noreturn]] void GameNode(const std::string& db, int out) {
  runtime::InstallSignalHandlers();
  runtime::SystemClock clock;
  std::vector<int64_t> waits;
  waits.reserve(1 << 20);
  try {
    for (;;) {
      const int64_t t = NowUs();
      lordlock::LockFile(clock, db);
      waits.push_back(NowUs() - t);
      lordlock::UnLockFile(db);
      clock.Delay(1);
    }
  } catch (const runtime::Signalled&) {
  }
  lordlock::ReleaseHeldLock();
  std::sort(waits.begin(), waits.end());
  const int64_t stats[3] = {static_cast<int64_t>(waits.size()),
                            waits.empty() ? 0 : waits[waits.size() / 2],
                            waits.empty() ? 0 : waits.back()};
  if (write(out, stats, sizeof stats) != static_cast<ssize_t>(sizeof stats)) _exit(1);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int searches = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string mode = argc > 3 ? argv[3] : "search";
  if (mode != "search" && mode != "update") return 2;
  if (records == 0 || searches < 1) return 2;
  const test_support::ScratchDir scratch("korvalin_game_wait");
  const std::string dir = scratch.path();
  const std::string db = scratch.File("EXPTRADE.DAT");
  test_support::WriteFile(db, playerdb::RecordBytes(playerdb::SampleRecords(records, 1)));

  int fds[2];
  if (pipe(fds) != 0) return 1;
  const pid_t node = fork();
  if (node == 0) {
    close(fds[0]);
    GameNode(db, fds[1]);
  }
  close(fds[1]);

  ui::TextScreen scr;
  ui::ScriptedKeyboard kbd;
  runtime::SystemClock clock;
  editor::Editor e(scr, kbd, clock);
  e.IGMDir = dir + "/";
  e.tw.UseLordColors = true;
  std::vector<double> ms;
  for (int i = 0; i < searches; ++i) {
    const int64_t t = NowUs();
    if (mode == "search") {
      kbd.Type("Qzxv Nobody\r\r");
      editor::Do_PlayerSearch(e);
    } else {
      playerdb::Database(clock, db).UpdateWalk(0, [](uint64_t, playerdb::Potions_Info&) {
        return true;  // every record written back as it is
      });
    }
    ms.push_back(static_cast<double>(NowUs() - t) / 1000.0);
  }
  kill(node, SIGTERM);
  int64_t stats[3] = {0, 0, 0};
  const bool got = read(fds[0], stats, sizeof stats) == static_cast<ssize_t>(sizeof stats);
  waitpid(node, nullptr, 0);
  if (!got) return 1;

  std::sort(ms.begin(), ms.end());
  std::printf("game node beside %d %s walks of %zu records (walk median %.1f ms [%.1f .. %.1f])\n",
              searches, mode.c_str(), records, ms[ms.size() / 2], ms.front(), ms.back());
  std::printf("  lock takes %lld, wait median %.3f ms, longest %.3f ms\n",
              static_cast<long long>(stats[0]), static_cast<double>(stats[1]) / 1000.0,
              static_cast<double>(stats[2]) / 1000.0);
  return 0;
}
