// Taking and giving back the lock file, and the record of the one this
// process holds.
//
// The wait differs from the old busy loop in four ways, each mending a fault:
// - the lock file is created exclusively and never through a symbolic link,
//   so of two processes that find the lock free only one goes on; the other
//   waits again with a fresh deadline;
// - the stale deadline is measured on the monotonic clock from the start of
//   the wait, so a wait that spans midnight still ends after about 3 s;
// - staleness belongs to one lock file: when the file we wait on is replaced
//   by another (a new holder), the deadline starts again, and a stale file is
//   deleted once and then contested, so a lock that another process made
//   after winning is never deleted by us;
// - the wait sleeps between polls instead of spinning, and a signal ends it.
//
// On a file system that tells cases apart, another node may spell the lock
// differently (its own name for the data file, or a layer that upper-cases
// DOS names). Any entry whose name is the lock's ignoring ASCII case counts
// as held. The exact name is one look; another spelling needs a directory
// read, which is done once per take, right after our exclusive create: a
// spelling found then, made before ours or meanwhile, wins, and we withdraw
// ours and wait on it. Of two processes that cross like this at least one
// withdraws, so two holders never remain.

#include <cerrno>
#include <csignal>
#include <cstring>

#include "lock_platform.h"
#include "lock_steps.h"
#include "lordlock/lordlock.h"
#include "runtime/errors.h"
#include "runtime/signals.h"

namespace lordlock {

namespace {

using platform::SameEntry;
using platform::Stamp;

// 55 ticks of the 18.2065 Hz BIOS clock, in microseconds (3 020 899).
constexpr int64_t kStaleUs = static_cast<int64_t>(kStaleTicks * 1e6 / runtime::kTicksPerSecond);

// The lock this process holds, for ReleaseHeldLock on the way out after an
// error or a signal. A fixed buffer and a flag, so that removing it needs no
// allocation and is async-signal-safe. The editor holds one lock at a time.
char g_held_path[platform::kPathRoom];
volatile std::sig_atomic_t g_holding = 0;
// The file we created, so that giving the lock back removes only that file:
// one that another process made after taking ours over as stale is theirs.
// A new file may get our inode number back, so the change time and the size
// (ours stays empty) are compared too.
Stamp g_held_stamp;

// Whether the entry under the lock name is still the file we created (and
// still empty, as ours stays). Only a look: async-signal-safe.
bool StillOurs() {
  Stamp now;
  return platform::Look(g_held_path, now) && SameEntry(now, g_held_stamp) &&
         now.size == g_held_stamp.size;
}

// Whether the lock is held: an entry under the lock name, or under the
// other spelling `other` that the wait is on (empty: none). Any entry
// counts (a file we may not read, a symbolic link, dangling or not),
// because the exclusive create would fail on it; a stale one is then
// removed as any other. `where` gets the path of the entry found.
bool Present(const std::string& lock, const std::string& other, Stamp& st, std::string& where) {
  if (platform::Look(lock.c_str(), st)) {
    where = lock;
    return true;
  }
  if (other.empty() || !platform::Look(other.c_str(), st)) return false;
  where = other;
  return true;
}

enum class Stale { kRemoved, kReplaced };

// Deletes the lock file judged stale, unless another one has taken its place
// since (a new holder, who gets a full wait of its own).
Stale RemoveStale(const std::string& lock, const Stamp& judged) {
  Stamp now;
  if (!platform::Look(lock.c_str(), now)) return Stale::kRemoved;  // gone already
  if (!SameEntry(now, judged)) return Stale::kReplaced;
  // A window remains between this check and the removal: if the holder
  // releases and a third process creates a fresh lock in those few
  // microseconds, the fresh one is deleted. Neither system can remove "this
  // file only" by name; the check makes the window as short as two calls.
  const int err = platform::Remove(lock.c_str());
  if (err != 0 && err != ENOENT) runtime::ThrowErrno(err, runtime::Op::Delete, "erase", lock);
  return Stale::kRemoved;
}

// The exclusive create. False when another process made the file first.
bool TryCreate(const std::string& lock) {
  // Copy the name while the flag is down, so the flag can go up the moment
  // the file exists.
  g_holding = 0;
  std::memcpy(g_held_path, lock.c_str(), lock.size() + 1);
  const platform::Made made = platform::CreateExclusive(lock.c_str());
  if (made.error == EEXIST) return false;
  // With a create a missing entry can only be a missing directory.
  if (made.error == ENOENT)
    runtime::ThrowRunError(runtime::kPathNotFound, "create", lock, std::strerror(ENOENT));
  if (made.error != 0) runtime::ThrowErrno(made.error, runtime::Op::Create, "create", lock);
  g_held_stamp = made.stamp;
  g_holding = 1;
  if (made.close_error != 0)
    runtime::ThrowErrno(made.close_error, runtime::Op::Close, "close", lock);
  return true;
}

// Gives back the lock we created; one that replaced ours (we held it past the
// stale time) stays with its holder.
void GiveBack(const std::string& lock) {
  const bool ours = StillOurs();
  g_holding = 0;
  if (!ours) return;
  const int err = platform::Remove(lock.c_str());
  if (err != 0 && err != ENOENT) runtime::ThrowErrno(err, runtime::Op::Delete, "erase", lock);
}

}  // namespace

LockSteps::LockSteps(runtime::Clock& clock, const std::string& data_name,
                     const std::function<void()>& on_long_wait)
    : clock_(clock),
      lock_(LockName(data_name)),
      on_long_wait_(&on_long_wait),
      told_(!on_long_wait),
      began_us_(clock.MonotonicUs()) {
  if (lock_.size() >= sizeof g_held_path)
    runtime::ThrowErrno(ENAMETOOLONG, runtime::Op::Create, "create", lock_);
}

bool LockSteps::Held() const {
  Stamp st;
  std::string where;
  return Present(lock_, other_, st, where);
}

int LockSteps::WaitWhileHeld(uint32_t fine_poll_us, int64_t fine_for_us) {
  // The deadline runs from the start of the wait, or from the moment the
  // lock file was replaced by another holder's.
  int64_t start = clock_.MonotonicUs();
  int looks = 0;
  bool seen_any = false;
  Stamp seen;
  std::string seen_at;
  for (;;) {
    Stamp st;
    std::string where;
    if (!Present(lock_, other_, st, where)) return looks;
    ++looks;
    if (!seen_any) {
      seen = st;
      seen_at = where;
      seen_any = true;
    } else if (where != seen_at || !SameEntry(st, seen)) {
      seen = st;
      seen_at = where;
      start = clock_.MonotonicUs();
    }
    const int64_t held_us = clock_.MonotonicUs() - start;
    if (held_us >= kStaleUs) {
      if (RemoveStale(seen_at, seen) == Stale::kRemoved) return looks;
      continue;  // replaced: the next pass starts a fresh deadline for it
    }
    if (!told_ && clock_.MonotonicUs() - began_us_ >= kLongWaitUs) {
      told_ = true;
      (*on_long_wait_)();
    }
    runtime::ThrowIfSignalled();
    clock_.SleepUs(held_us < fine_for_us ? fine_poll_us : kPollUs);
  }
}

// The exclusive create, and then the look for the lock in another spelling,
// made before ours or meanwhile: that one wins, and ours is given back with
// `other_` naming it.
bool LockSteps::Create() {
  if (!TryCreate(lock_)) return false;
  other_ = platform::OtherSpelling(lock_);
  if (other_.empty()) return true;
  GiveBack(lock_);
  return false;
}

void LockFile(runtime::Clock& clock, const std::string& data_name,
              const std::function<void()>& on_long_wait) {
  LockSteps take(clock, data_name, on_long_wait);
  if (take.Create()) return;
  for (;;) {
    take.WaitWhileHeld();
    if (take.Create()) return;
    // Another process won the race; wait for it like any holder.
    runtime::ThrowIfSignalled();
  }
}

void UnLockFile(const std::string& data_name) {
  const std::string lock = LockName(data_name);
  if (!(g_holding && lock == g_held_path)) {
    EraseFile(lock);  // not ours: whatever is there and readable goes
    return;
  }
  // Our own lock goes even when a umask left it unreadable to us.
  GiveBack(lock);
}

void ReleaseHeldLock() noexcept {
  if (!g_holding) return;
  g_holding = 0;
  if (StillOurs()) platform::Remove(g_held_path);
}

}  // namespace lordlock
