// The lock file's entry and the convention above it, on every system: the
// create is exclusive, a lock in another letter case is honoured, and the
// lock goes on every way out. The directory's own listing tells which
// spellings are there, where a lookup by name may ignore case.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lock_platform.h"
#include "lordlock/lordlock.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "test_support/signals.h"
#include "test_support/test_clock.h"
#include "test_support/test_support.h"

namespace lordlock {
namespace {

constexpr int64_t kTickUs = 54'925;      // one tick, rounded up
constexpr int64_t kStaleUs = 3'020'899;  // 55 ticks

class LockEntryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleaseHeldLock();
    test_support::ClearPendingSignal();
    clock_.on_wait = nullptr;
  }
  std::string Path(const std::string& name) const { return scratch_.File(name); }
  std::vector<std::string> Entries() const { return scratch_.Entries(); }

  test_support::ScratchDir scratch_{"korvalin_lock_entry"};
  test_support::TestClock clock_;
};

// Threads that wait for each other round after round; the last to arrive
// runs `at_end` first. (A mutex and a condition: libstdc++'s std::barrier
// does not wake its waiters under mingw-w64.)
class Rounds {
 public:
  Rounds(int threads, std::function<void()> at_end)
      : threads_(threads), at_end_(std::move(at_end)) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> hold(mutex_);
    const long round = round_;
    if (++arrived_ == threads_) {
      if (at_end_) at_end_();
      arrived_ = 0;
      ++round_;
      woken_.notify_all();
      return;
    }
    woken_.wait(hold, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  const int threads_;
  const std::function<void()> at_end_;
  int arrived_ = 0;
  long round_ = 0;
};

// Of threads that create the lock at one moment, one makes it and every
// other finds it there; round after round.
TEST_F(LockEntryTest, CreateIsExclusiveBetweenThreads) {
  constexpr int kThreads = 8, kRounds = 200;
  const std::string lock = Path("DATA.DAX");
  std::atomic<int> made{0}, there{0}, failed{0};
  std::vector<std::string> faults;
  Rounds round_start(kThreads, nullptr);
  Rounds round_end(kThreads, [&] {
    if (made != 1 || there != kThreads - 1 || failed != 0)
      faults.push_back(std::to_string(made) + " made, " + std::to_string(there) + " found it, " +
                       std::to_string(failed) + " failed");
    made = there = failed = 0;
    platform::Remove(lock.c_str());
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        round_start.ArriveAndWait();
        const platform::Made m = platform::CreateExclusive(lock.c_str());
        ++(m.error == 0 ? made : m.error == EEXIST ? there : failed);
        round_end.ArriveAndWait();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(faults.empty()) << faults.size() << " rounds wrong, the first: " << faults.front();
  EXPECT_TRUE(Entries().empty());
}

// Another node's lock in another letter case holds ours off until it goes,
// or until it is stale, when that entry is the one removed. Ours keeps our
// spelling.
TEST_F(LockEntryTest, LockInAnotherLetterCaseIsHonoured) {
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "stale");
    test_support::WriteFile(Path("EXPTRADE.DAX"), "foreign");
    const int64_t start = clock_.MonotonicUs();
    int64_t released_at = -1;
    clock_.on_wait = [&] {
      const int64_t elapsed = clock_.MonotonicUs() - start;
      if (released && released_at < 0 && elapsed >= 10 * kTickUs) {
        ASSERT_EQ(platform::Remove(Path("EXPTRADE.DAX").c_str()), 0);
        released_at = elapsed;
      }
    };
    LockFile(clock_, Path("exptrade.dat"));
    const int64_t waited = clock_.MonotonicUs() - start;
    clock_.on_wait = nullptr;
    if (released) {
      EXPECT_GE(waited, 10 * kTickUs);
      EXPECT_LE(waited - released_at, 2'000);
    } else {
      EXPECT_GE(waited, kStaleUs);
      EXPECT_LE(waited, kStaleUs + 4'000);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"exptrade.daX"});
    EXPECT_EQ(test_support::ReadFile(Path("exptrade.daX")), "");
    UnLockFile(Path("exptrade.dat"));
    EXPECT_TRUE(Entries().empty());
  }
}

// The lock goes however the access ends: given back, released, unwound by a
// run-time error or a signal inside the hold, or removed by the program's
// way out after an error.
TEST_F(LockEntryTest, LockGoesOnEveryWayOut) {
  const std::string data = Path("ExpTrade.dat");
  const auto fail_inside = [&](const std::function<void()>& fail) {
    try {
      ScopedLock hold(clock_, data);
      EXPECT_EQ(Entries(), std::vector<std::string>{"ExpTrade.daX"});
      fail();
    } catch (const runtime::RunError&) {
    } catch (const runtime::Signalled&) {
    }
  };
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"UnLockFile",
       [&] {
         LockFile(clock_, data);
         UnLockFile(data);
       }},
      {"Release",
       [&] {
         ScopedLock hold(clock_, data);
         hold.Release();
       }},
      {"a run-time error",
       [&] {
         fail_inside(
             [] { runtime::ThrowRunError(runtime::kDiskWriteError, "write", "x", "full"); });
       }},
      {"a signal",
       [&] {
         fail_inside([] {
           test_support::RaisePendingForTest(runtime::kTerminateSignal);
           runtime::ThrowIfSignalled();
         });
         test_support::ClearPendingSignal();
       }},
      {"the way out after an error",
       [&] {
         LockFile(clock_, data);
         ReleaseHeldLock();
       }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    way();
    EXPECT_TRUE(Entries().empty());
  }
}

}  // namespace
}  // namespace lordlock
