// Plays the game on another node: over and over, takes the database lock,
// reads one player's record, counts a visit and a traded gem, writes the
// record back and lets go of the lock. Run beside the editor, it shows
// whether each side keeps the other's changes.
//
//   fakegame DB_PATH RECORD ITERATIONS [INTERVAL_MS]
//
// Visits wraps at 256 like the game's byte; GemsTraded grows by one a round.
// On success it prints its counts and the record's final values. With
// FAKEGAME_TAKES=FILE in the environment it writes there, at its end, one
// line per round: when it wanted the lock and when its access was done
// (microseconds, CLOCK_MONOTONIC), for a benchmark of the waits.

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "playerdb/database.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/signals.h"

namespace {

using playerdb::Fld;
using playerdb::Potions_Info;

bool ParseCount(const char* s, long long max, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > max) return false;
  out = v;
  return true;
}

// One visit of the player, in one lock hold: one read and one write of the
// whole record, each a single system call, as the game does it.
void CountAVisit(Potions_Info& rec) {
  rec.SetNum(Fld::Visits, (rec.Num(Fld::Visits) + 1) & 0xFF);
  rec.SetNum(Fld::GemsTraded, rec.Num(Fld::GemsTraded) + 1);
}

// The rounds' times, written once at the end, so that taking them costs
// the rounds nothing.
class TakeLog {
 public:
  TakeLog() {
    if (const char* p = std::getenv("FAKEGAME_TAKES")) path_ = p;
  }
  ~TakeLog() {
    if (path_.empty()) return;
    std::ofstream f(path_);
    for (const auto& [want, done] : rounds_) f << want << ' ' << done << ' ' << done << '\n';
  }
  int64_t Start() const { return path_.empty() ? 0 : runtime::MonotonicNowUs(); }
  void Done(int64_t want) {
    if (!path_.empty()) rounds_.emplace_back(want, runtime::MonotonicNowUs());
  }

 private:
  std::string path_;
  std::vector<std::pair<int64_t, int64_t>> rounds_;
};

}  // namespace

int main(int argc, char** argv) {
  long long record = 0, iterations = 0, interval_ms = 5;
  if (argc < 4 || argc > 5 || !ParseCount(argv[2], 1LL << 40, record) ||
      !ParseCount(argv[3], 1LL << 40, iterations) ||
      (argc == 5 && !ParseCount(argv[4], 60000, interval_ms))) {
    std::fprintf(stderr, "usage: fakegame DB_PATH RECORD ITERATIONS [INTERVAL_MS]\n");
    return 2;
  }
  const std::string path = argv[1];

  runtime::InstallSignalHandlers();
  runtime::SystemClock clock;
  playerdb::Database db(clock, path);
  Potions_Info rec;
  long long rounds = 0;
  TakeLog log;
  try {
    while (rounds < iterations) {
      runtime::ThrowIfSignalled();
      const int64_t want = log.Start();
      const auto out = db.Update(static_cast<uint64_t>(record), CountAVisit);
      log.Done(want);
      if (!out) {
        std::fprintf(stderr, "fakegame: record %lld is not in %s\n", record, path.c_str());
        return 100;
      }
      rec = *out;
      ++rounds;  // counted before the pause, which a signal may cut short
      if (interval_ms > 0 && rounds < iterations) clock.Delay(static_cast<uint32_t>(interval_ms));
    }
  } catch (const runtime::RunError& e) {
    lordlock::ReleaseHeldLock();
    std::fprintf(stderr, "fakegame: %s\n", e.Report().c_str());
    return e.code();
  } catch (const runtime::Signalled& s) {
    lordlock::ReleaseHeldLock();
    std::fprintf(stderr, "fakegame: stopped by signal %d after %lld rounds\n", s.signo, rounds);
    return 128 + s.signo;
  }
  std::printf("rounds %lld Visits %d GemsTraded %d\n", rounds,
              static_cast<int>(rec.Num(Fld::Visits)), static_cast<int>(rec.Num(Fld::GemsTraded)));
  return 0;
}
