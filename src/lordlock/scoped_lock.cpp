/*
 * Ties the lock of one data file to an object's life: a constructor takes it, and Release, or else
 * the destructor, gives it back.
 */
#include "lordlock/lordlock.h"
#include "lordlock/make_way.h"

namespace lordlock {

ScopedLock::ScopedLock(runtime::Clock& clock, const std::string& data_name,
                       const std::function<void()>& on_long_wait)
    : data_name_(data_name) {
  LockFile(clock, data_name_, on_long_wait);
  held_ = true;
}

ScopedLock::ScopedLock(runtime::Clock& clock, const std::string& data_name, const MakeWay& way,
                       const std::function<void()>& on_long_wait)
    : data_name_(data_name) {
  LockFileMakingWay(clock, data_name_, way, on_long_wait);
  held_ = true;
}

ScopedLock::~ScopedLock() {
  if (!held_) return;
  try {
    UnLockFile(data_name_);
  } catch (...) {
    // Already unwinding from the first error; main removes what is left.
  }
}

void ScopedLock::Release() {
  if (!held_) return;
  // Cleared first, so that when UnLockFile throws, the destructor does not try the unlock a second
  // time.
  held_ = false;
  UnLockFile(data_name_);
}

}  // namespace lordlock
