// Plays the game on another node: over and over, takes the database lock,
// reads one player's record, counts a visit and a traded gem, writes the
// record back and lets go of the lock. Run beside the editor, it shows
// whether each side keeps the other's changes.
//
//   fakegame DB_PATH RECORD ITERATIONS [INTERVAL_MS]
//
// Visits wraps at 256 like the game's byte; GemsTraded grows by one a round.
// On success it prints its counts and the record's final values.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lordlock/lordlock.h"
#include "record.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/signals.h"

namespace {

using editor::Fld;
using editor::kRecordSize;
using editor::Potions_Info;

bool ParseCount(const char* s, long long max, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > max) return false;
  out = v;
  return true;
}

// One visit of the player, inside the lock: one read and one write of the
// whole record, each a single system call, as the game does it.
void PlayOneRound(const std::string& path, uint64_t record, Potions_Info& rec) {
  runtime::RecordFile f(kRecordSize);
  f.Open(path);
  f.Seek(record);
  f.Read(rec.raw.data());
  rec.SetNum(Fld::Visits, (rec.Num(Fld::Visits) + 1) & 0xFF);
  rec.SetNum(Fld::GemsTraded, rec.Num(Fld::GemsTraded) + 1);
  f.Seek(record);
  f.Write(rec.raw.data());
  f.Close();
}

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
  Potions_Info rec;
  long long rounds = 0;
  try {
    while (rounds < iterations) {
      runtime::ThrowIfSignalled();
      lordlock::LockFile(clock, path);
      PlayOneRound(path, static_cast<uint64_t>(record), rec);
      lordlock::UnLockFile(path);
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
