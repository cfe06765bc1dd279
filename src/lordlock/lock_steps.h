// The steps of one take of a lock, as the convention has them: look, wait
// (deleting a stale lock), create. LockFile runs them in their plain order;
// a walk's take that makes way (make_way.cpp) puts its pauses between them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lordlock/lordlock.h"
#include "runtime/clock.h"

namespace lordlock {

class LockSteps {
 public:
  // Checks the name (LockName, and its length); nothing is looked at yet.
  // The wait counts from here.
  LockSteps(runtime::Clock& clock, const std::string& data_name,
            const std::function<void()>& on_long_wait);
  // One look: an entry under the lock name, or under the other spelling
  // found after our last create.
  bool Held() const;
  // Returns once a look finds the lock free. The same entry still there
  // kStaleTicks after the wait began, or after it replaced another, is
  // deleted; the long-wait notice comes once per take. Looks are
  // `fine_poll_us` apart while the holding seen has lasted under
  // `fine_for_us`, kPollUs apart after. Says how many looks found it held.
  int WaitWhileHeld(uint32_t fine_poll_us = kPollUs, int64_t fine_for_us = 0);
  // The exclusive create. False when another process made the lock first,
  // or a lock in another spelling turned up: ours is then given back, and
  // that one is what the next wait is on.
  bool Create();
  int64_t began_us() const { return began_us_; }

 private:
  runtime::Clock& clock_;
  std::string lock_;
  std::string other_;  // the other spelling found after our last create
  const std::function<void()>* on_long_wait_;
  bool told_;
  int64_t began_us_;
};

}  // namespace lordlock
