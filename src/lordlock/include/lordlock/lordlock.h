// Lock files that serialise a shared data file between processes (the game
// on other nodes uses the same convention): an empty file beside the data
// file, named like it with the last character replaced by "X".
//
// The lock of a data file, as one process sees it:
// - free: no entry under the lock name, in any letter case;
// - held by another process: an entry is there; LockFile looks again every
//   kPollUs;
// - stale: the same entry still there kStaleTicks after the wait began, or
//   after it replaced another: LockFile deletes it and contests the lock;
// - held by this process: from LockFile's return to UnLockFile, which
//   deletes only the file this process made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/clock.h"

namespace lordlock {

// 55 ticks (about 3.02 s) after a wait began, a lock file still present is
// taken as stale.
inline constexpr int32_t kStaleTicks = 55;
// How often a waiting process looks at the lock again: short enough that a
// released lock is taken within a couple of ms, long enough that a 3 s wait
// costs about a percent of one core.
inline constexpr uint32_t kPollUs = 1000;
// A wait for another process's lock that has lasted this long is worth
// telling the operator about.
inline constexpr int64_t kLongWaitUs = 500000;

// The lock name of a data file: its last character replaced by "X". An empty
// name, or one ending in X or x (whose lock would be the data file itself),
// is refused with RunError 5, a name holding a NUL byte with RunError 2;
// LockFile and UnLockFile refuse them the same way.
std::string LockName(const std::string& data_name);

// Returns when this process holds the lock of `data_name`: waits while it is
// held, deletes it once stale, creates it. One lock at a time is remembered
// for ReleaseHeldLock. `on_long_wait`, when set, is called once if the wait
// has lasted kLongWaitUs. A walk's batch takes it with LockFileMakingWay
// (make_way.h).
void LockFile(runtime::Clock& clock, const std::string& data_name,
              const std::function<void()>& on_long_wait = {});
// Deletes the lock file of `data_name` if it is present.
void UnLockFile(const std::string& data_name);
// True when `name` can be opened for reading (a directory counts as absent).
bool Exist(const std::string& name);
// Deletes `name` if Exist reports it.
void EraseFile(const std::string& name);
int32_t TicksSinceMidnight(runtime::Clock& clock);

// Removes the lock file this process holds, if any. Called on the way out
// after a run-time error; async-signal-safe.
void ReleaseHeldLock() noexcept;

struct MakeWay;

// Holds the lock of a data file from construction to Release. When the work
// in between fails, the destructor gives the lock back, so an error never
// leaves it behind for the game to wait three seconds on.
class ScopedLock {
 public:
  ScopedLock(runtime::Clock& clock, const std::string& data_name,
             const std::function<void()>& on_long_wait = {});
  // Taken by LockFileMakingWay, for a walk's batch.
  ScopedLock(runtime::Clock& clock, const std::string& data_name, const MakeWay& way,
             const std::function<void()>& on_long_wait = {});
  ~ScopedLock();
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  // Gives the lock back; a failure to remove the lock file is reported.
  void Release();

 private:
  std::string data_name_;
  bool held_ = false;
};

}  // namespace lordlock
