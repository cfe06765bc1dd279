// The lock convention between real processes on the real clock. Time bounds
// are generous: these check behaviour, the benchmark measures speed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "lordlock_support/lock_dir.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "test_support/children.h"

namespace lordlock {
namespace {

using testing::Join;
using testing::LockDirTest;
using testing::Spawn;

void SleepUs(int64_t us) {
  timespec ts{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
  nanosleep(&ts, nullptr);
}

// The shared data file: one record of two counters.
struct Shared {
  int64_t count;
  int64_t inside;  // holders at this moment; never above 1 under the lock
};

class LockProcessTest : public LockDirTest {
 protected:
  void SetUp() override {
    LockDirTest::SetUp();
    Put("data.dat", std::string(sizeof(Shared), '\0'));
  }
  Shared ReadShared() {
    runtime::RecordFile f(sizeof(Shared));
    f.Open(Path("data.dat"));
    Shared s{};
    f.Read(&s);
    f.Close();
    return s;
  }
  // One piece of work under the lock, as a node of the game does it:
  // read the record, change it, write it back. Returns false when another
  // process was inside at the same time.
  // `spelling` is the name the process knows the data file by, and so the
  // name its lock is made from.
  bool Visit(runtime::Clock& clock, int64_t hold_us, const char* spelling = "data.dat") {
    const std::string data = Path("data.dat");
    LockFile(clock, Path(spelling));
    runtime::RecordFile f(sizeof(Shared));
    f.Open(data);
    Shared s{};
    f.Read(&s);
    const bool alone = s.inside == 0;
    Shared was = s;
    s.inside = 1;
    f.Seek(0);
    f.Write(&s, &was);
    if (hold_us > 0) SleepUs(hold_us);
    f.Seek(0);
    f.Read(&s);
    was = s;
    s.count += 1;
    s.inside = 0;
    f.Seek(0);
    f.Write(&s, &was);
    UnLockFile(Path(spelling));
    f.Close();
    return alone;
  }
};

TEST_F(LockProcessTest, ConcurrentIncrementsAreNeverLost) {
  constexpr int kProcs = 4, kEach = 250;
  std::vector<pid_t> kids;
  for (int i = 0; i < kProcs; ++i) {
    kids.push_back(Spawn([&] {
      runtime::SystemClock clock;
      int overlaps = 0;
      for (int n = 0; n < kEach; ++n) overlaps += Visit(clock, 100) ? 0 : 1;
      return overlaps == 0 ? 0 : 1;
    }));
  }
  for (const pid_t k : kids) EXPECT_EQ(Join(k), 0) << "two holders at once";
  const Shared s = ReadShared();
  EXPECT_EQ(s.count, kProcs * kEach);
  EXPECT_EQ(s.inside, 0);
  EXPECT_FALSE(Entry("data.daX"));
}

// Nodes that spell the lock in different letter cases still take turns.
TEST_F(LockProcessTest, ConcurrentIncrementsInMixedSpellingsAreNeverLost) {
  constexpr int kEach = 250;
  const char* const spellings[] = {"data.dat", "DATA.DAT", "Data.dat", "data.dat"};
  std::vector<pid_t> kids;
  for (const char* spelling : spellings) {
    kids.push_back(Spawn([&] {
      runtime::SystemClock clock;
      int overlaps = 0;
      for (int n = 0; n < kEach; ++n) overlaps += Visit(clock, 100, spelling) ? 0 : 1;
      return overlaps == 0 ? 0 : 1;
    }));
  }
  for (const pid_t k : kids) EXPECT_EQ(Join(k), 0) << "two holders at once";
  const Shared s = ReadShared();
  EXPECT_EQ(s.count, static_cast<int64_t>(std::size(spellings)) * kEach);
  EXPECT_EQ(s.inside, 0);
  for (const char* lock : {"data.daX", "DATA.DAX", "Data.daX"}) EXPECT_FALSE(Entry(lock)) << lock;
}

TEST_F(LockProcessTest, LockOfAKilledProcessIsTakenAfterAbout3Seconds) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = Spawn([&] {
    runtime::SystemClock clock;
    LockFile(clock, Path("data.dat"));
    (void)!write(ready[1], "L", 1);
    pause();
    return 0;
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(holder, SIGKILL);
  EXPECT_EQ(Join(holder), 255);
  ASSERT_TRUE(Entry("data.daX"));

  runtime::SystemClock clock;
  const int64_t t0 = runtime::MonotonicNowUs();
  LockFile(clock, Path("data.dat"));
  const int64_t waited = runtime::MonotonicNowUs() - t0;
  EXPECT_GE(waited, 2'900'000);
  EXPECT_LE(waited, 6'000'000);
  EXPECT_TRUE(RegularFile("data.daX"));
  UnLockFile(Path("data.dat"));
  close(ready[0]);
  close(ready[1]);
}

TEST_F(LockProcessTest, LockReleasedAfterTenTicksIsTakenRightAfter) {
  int ready[2], times[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(times), 0);
  const pid_t holder = Spawn([&] {
    runtime::SystemClock clock;
    LockFile(clock, Path("data.dat"));
    (void)!write(ready[1], "L", 1);
    SleepUs(static_cast<int64_t>(10 * 1e6 / runtime::kTicksPerSecond));
    const int64_t span[2] = {runtime::MonotonicNowUs(), 0};
    UnLockFile(Path("data.dat"));
    const int64_t after[2] = {span[0], runtime::MonotonicNowUs()};
    (void)!write(times[1], after, sizeof after);
    return 0;
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  runtime::SystemClock clock;
  const int64_t t0 = runtime::MonotonicNowUs();
  LockFile(clock, Path("data.dat"));
  const int64_t taken = runtime::MonotonicNowUs();
  int64_t release[2] = {0, 0};
  ASSERT_EQ(read(times[0], release, sizeof release), static_cast<ssize_t>(sizeof release));
  EXPECT_EQ(Join(holder), 0);
  EXPECT_GE(taken, release[0]) << "taken while the holder still had it";
  EXPECT_LE(taken - release[1], 200'000);
  EXPECT_GE(taken - t0, 500'000);
  EXPECT_TRUE(RegularFile("data.daX"));
  UnLockFile(Path("data.dat"));
  for (int fd : {ready[0], ready[1], times[0], times[1]}) close(fd);
}

// Several processes find the same stale lock at about the same moment: one
// takes it, and the others wait for that new holder instead of deleting its
// lock as stale too.
TEST_F(LockProcessTest, StaleLockContestedByManyHasOneHolderAtATime) {
  Put("data.daX", "");  // left by a process that died
  constexpr int kProcs = 4;
  std::vector<pid_t> kids;
  for (int i = 0; i < kProcs; ++i) {
    kids.push_back(Spawn([&] {
      runtime::SystemClock clock;
      return Visit(clock, 100'000) ? 0 : 1;
    }));
  }
  for (const pid_t k : kids) EXPECT_EQ(Join(k), 0) << "two holders at once";
  EXPECT_EQ(ReadShared().count, kProcs);
  EXPECT_FALSE(Entry("data.daX"));
}

// The same with the stale lock and the nodes in different spellings.
TEST_F(LockProcessTest, StaleLockInAnotherSpellingContestedByManyHasOneHolderAtATime) {
  Put("DATA.DAX", "");
  const char* const spellings[] = {"data.dat", "Data.dat", "data.dat", "dATA.dat"};
  std::vector<pid_t> kids;
  for (const char* spelling : spellings) {
    kids.push_back(Spawn([&] {
      runtime::SystemClock clock;
      return Visit(clock, 100'000, spelling) ? 0 : 1;
    }));
  }
  for (const pid_t k : kids) EXPECT_EQ(Join(k), 0) << "two holders at once";
  EXPECT_EQ(ReadShared().count, static_cast<int64_t>(std::size(spellings)));
  for (const char* lock : {"DATA.DAX", "data.daX", "Data.daX", "dATA.daX"})
    EXPECT_FALSE(Entry(lock)) << lock;
}

}  // namespace
}  // namespace lordlock
