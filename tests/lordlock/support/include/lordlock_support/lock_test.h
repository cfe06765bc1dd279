// The in-process fixture of the lock tests: a scratch directory and the
// test clock, whose waits take no real time and whose wait hook plays the
// other processes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lordlock_support/lock_dir.h"
#include "test_support/signals.h"
#include "test_support/test_clock.h"

namespace lordlock::testing {

inline constexpr int64_t kTickUs = 54'925;      // one tick, rounded up
inline constexpr int64_t kStaleUs = 3'020'899;  // 55 ticks

// Lets a test act during LockFile's wait: `during(elapsed_us)` runs after
// every poll's sleep.
class Scripted {
 public:
  explicit Scripted(test_support::TestClock& clock) : clock_(clock), start_(clock.MonotonicUs()) {
    clock_.on_wait = [this] {
      if (during) during(clock_.MonotonicUs() - start_);
    };
  }
  ~Scripted() { clock_.on_wait = nullptr; }
  int64_t Elapsed() const { return clock_.MonotonicUs() - start_; }
  std::function<void(int64_t)> during;

 private:
  test_support::TestClock& clock_;
  int64_t start_;
};

class LockTest : public LockDirTest {
 protected:
  void TearDown() override {
    test_support::ClearPendingSignal();
    LockDirTest::TearDown();
  }
  // Another holder's lock. Its contents are never read by the convention;
  // here they tell it from ours, which is empty (a reused inode number
  // would not).
  void Plant(const std::string& name) { Put(name, "foreign"); }
  bool Ours(const std::string& name) const { return RegularFile(name) && Get(name).empty(); }
  test_support::TestClock clock_;
};

}  // namespace lordlock::testing
