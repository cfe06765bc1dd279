// Plays the game on another node: over and over, takes the database lock,
// reads one player's record, counts a visit and a traded gem, writes the
// record back and lets go of the lock. Run beside the editor, it shows
// whether each side keeps the other's changes.
//
//   fakegame DB_PATH RECORD ITERATIONS [INTERVAL_MS]
//
// Visits wraps at 256 like the game's byte; GemsTraded grows by one a round.
// On success it prints its counts and the record's final values.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lordlock/lordlock.h"
#include "record.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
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

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  lordlock::ReleaseHeldLock();
  std::fprintf(stderr, "fakegame: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
  std::exit(1);
}

// One visit of the player, inside the lock: one read and one write of the
// whole record, each a single system call, as the game does it.
void PlayOneRound(const std::string& path, off_t at, Potions_Info& rec) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) Fail("cannot open", path);
  ssize_t n = ::pread(fd, rec.raw.data(), kRecordSize, at);
  if (n >= 0 && n != static_cast<ssize_t>(kRecordSize)) {
    lordlock::ReleaseHeldLock();
    std::fprintf(stderr, "fakegame: the record is not in %s\n", path.c_str());
    std::exit(1);
  }
  if (n < 0) Fail("cannot read the record from", path);
  rec.SetNum(Fld::Visits, (rec.Num(Fld::Visits) + 1) & 0xFF);
  rec.SetNum(Fld::GemsTraded, rec.Num(Fld::GemsTraded) + 1);
  n = ::pwrite(fd, rec.raw.data(), kRecordSize, at);
  if (n != static_cast<ssize_t>(kRecordSize)) {
    if (n >= 0) errno = ENOSPC;
    Fail("cannot write the record to", path);
  }
  if (::close(fd) != 0) Fail("cannot close", path);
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
  const off_t at = static_cast<off_t>(record) * static_cast<off_t>(kRecordSize);

  runtime::InstallSignalHandlers();
  runtime::SystemClock clock;
  Potions_Info rec;
  long long rounds = 0;
  try {
    while (rounds < iterations) {
      runtime::ThrowIfSignalled();
      lordlock::LockFile(clock, path);
      PlayOneRound(path, at, rec);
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
