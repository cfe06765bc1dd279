// Lock files that serialise a shared data file between processes (the game
// on other nodes uses the same convention): an empty file beside the data
// file, named like it with the last character replaced by "X".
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

// How often a take that yields (below) looks at a lock held, while that
// holder has held it under kFinePollForUs: fine enough to see when it lets
// go. A longer holding (an edit, a stale lock) is polled every kPollUs.
inline constexpr uint32_t kFinePollUs = 100;
inline constexpr int64_t kFinePollForUs = 20000;
// A yielding take makes way again only while it has waited under this.
inline constexpr int64_t kYieldForUs = 20000;

// Returns when this process holds the lock of `data_name`. One lock at a time
// is remembered for ReleaseHeldLock. `on_long_wait`, when set, is called once
// if the wait has lasted kLongWaitUs.
//
// `yield_us`, for a walk's batch: when the first look finds the lock held,
// it is taken only once it has been free for `yield_us` after that holder
// let go, so that a node that was waiting on the same holder, and looks
// again within one poll, gets in first. A process that takes it meanwhile
// is waited on; after it the lock is taken at the first fine look that
// finds it free if it held it as briefly as a record access (the node it
// made way for), and way is made again after a longer holding (another
// walk's batch), while the take has waited under kYieldForUs. So neither a
// busy node nor other walks hold a walk up for long. 0: taken at the first
// look that finds it free, as the game does.
//
// `free_since_us`, with `yield_us`: when this process last let the lock go
// (a walk's previous batch), on the monotonic clock. The lock is first left
// free, and watched, until `yield_us` after it: a holding seen meanwhile is
// waited on as above, and way made after it if it was another walk's batch.
void LockFile(runtime::Clock& clock, const std::string& data_name,
              const std::function<void()>& on_long_wait = {}, int64_t yield_us = 0,
              int64_t free_since_us = -1);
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

// Holds the lock of a data file from construction to Release. When the work
// in between fails, the destructor gives the lock back, so an error never
// leaves it behind for the game to wait three seconds on.
class ScopedLock {
 public:
  ScopedLock(runtime::Clock& clock, const std::string& data_name,
             const std::function<void()>& on_long_wait = {}, int64_t yield_us = 0,
             int64_t free_since_us = -1);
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
