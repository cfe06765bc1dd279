// A game node for the safety benchmark: it takes the database lock over and over
// (LockFile polls every 1 ms), holds it as briefly as a record access,
// and reports its waits when SIGTERM ends it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "runtime/clock.h"
#include "runtime/signals.h"

namespace {

// The node: take the lock, give it back, pause 1 ms. Writes three numbers
// to `out` at the end: lock takes, median wait and longest wait in us.
[[noreturn]] void GameNode(const std::string& db, int out) {
  runtime::InstallSignalHandlers();
  runtime::SystemClock clock;
  std::vector<int64_t> waits;
  waits.reserve(1 << 20);
  try {
    for (;;) {
      const int64_t t = runtime::MonotonicNowUs();
      lordlock::LockFile(clock, db);
      waits.push_back(runtime::MonotonicNowUs() - t);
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
