// The lock convention between real Windows processes on the real clock, as
// the fork-based tests show it on POSIX. A child is this test program run
// again for one disabled test, told what to do in its environment. Time
// bounds are generous: these check behaviour, the benchmark measures speed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lordlock/lordlock.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "test_support/test_support.h"

namespace lordlock {
namespace {

// What a child does: "visit DIR SPELLING COUNT" or "hold DIR".
constexpr const char* kChildTask = "KORVALIN_LOCK_CHILD";

// The shared data file: two counters.
struct Shared {
  int64_t count = 0;
  int64_t inside = 0;  // holders at this moment; never above 1 under the lock
};

Shared ReadShared(const std::string& path) {
  Shared s;
  std::ifstream f(path, std::ios::binary);
  f.read(reinterpret_cast<char*>(&s), sizeof s);
  return s;
}

void WriteShared(const std::string& path, const Shared& s) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.write(reinterpret_cast<const char*>(&s), sizeof s);
}

// One piece of work under the lock, as a node of the game does it; false
// when another process was inside at the same time. `spelling` is the name
// this process knows the data file by, and so the name of its lock.
bool Visit(runtime::Clock& clock, const std::string& dir, const std::string& spelling) {
  const std::string data = dir + "/data.dat";
  LockFile(clock, dir + "/" + spelling);
  Shared s = ReadShared(data);
  const bool alone = s.inside == 0;
  s.inside = 1;
  WriteShared(data, s);
  Sleep(1);
  s = ReadShared(data);
  s.count += 1;
  s.inside = 0;
  WriteShared(data, s);
  UnLockFile(dir + "/" + spelling);
  return alone;
}

// This program again, for the child's test, with `task` in its environment.
class Child {
 public:
  explicit Child(const std::string& task) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line =
        L"\"" + std::wstring(self) +
        L"\" --gtest_filter=LockChild.DISABLED_Task --gtest_also_run_disabled_tests";
    SetEnvironmentVariableA(kChildTask, task.c_str());
    // Its test's report would go between ours: it goes nowhere.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE null =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &si, &info_) != 0;
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    SetEnvironmentVariableA(kChildTask, nullptr);
  }
  ~Child() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 255);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }
  // The exit code; -1 when it did not end within `ms`.
  int Join(DWORD ms = 120'000) {
    if (WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<int>(code);
  }
  void Kill() {
    TerminateProcess(info_.hProcess, 255);
    WaitForSingleObject(info_.hProcess, INFINITE);
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// The child's side: runs only as a child, told its task.
TEST(LockChild, DISABLED_Task) {
  const char* task = std::getenv(kChildTask);
  ASSERT_NE(task, nullptr);
  std::istringstream words(task);
  std::string what, dir;
  words >> what >> dir;
  runtime::SystemClock clock;
  if (what == "visit") {
    std::string spelling;
    int count = 0;
    words >> spelling >> count;
    int overlaps = 0;
    for (int n = 0; n < count; ++n) overlaps += Visit(clock, dir, spelling) ? 0 : 1;
    std::exit(overlaps == 0 ? 0 : 1);
  }
  if (what == "hold") {
    LockFile(clock, dir + "/data.dat");
    test_support::WriteFile(dir + "/ready", "");
    Sleep(INFINITE);
  }
  std::exit(3);
}

class LockWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::WriteFile(Path("data.dat"), std::string(16, '\0')); }
  std::string Path(const std::string& name) const { return scratch_.File(name); }
  // The names in the directory other than the data file and the marks.
  std::vector<std::string> Locks() const {
    std::vector<std::string> locks;
    for (const std::string& e : scratch_.Entries())
      if (e != "data.dat" && e != "ready") locks.push_back(e);
    return locks;
  }

  test_support::ScratchDir scratch_{"korvalin_lock_win"};
};

// Processes that know the data file in different letter cases take turns:
// CREATE_NEW is exclusive, and each honours the others' spellings.
TEST_F(LockWindowsTest, ConcurrentIncrementsInMixedSpellingsAreNeverLost) {
  constexpr int kEach = 250;
  const char* const spellings[] = {"data.dat", "DATA.DAT", "Data.dat", "data.dat"};
  std::vector<std::unique_ptr<Child>> kids;
  for (const char* spelling : spellings) {
    kids.push_back(std::make_unique<Child>("visit " + scratch_.path() + " " + spelling + " " +
                                           std::to_string(kEach)));
    ASSERT_TRUE(kids.back()->started());
  }
  for (auto& k : kids) EXPECT_EQ(k->Join(), 0) << "two holders at once";
  const Shared s = ReadShared(Path("data.dat"));
  EXPECT_EQ(s.count, static_cast<int64_t>(std::size(spellings)) * kEach);
  EXPECT_EQ(s.inside, 0);
  EXPECT_TRUE(Locks().empty());
}

// A process ended from outside leaves its lock; the next taker waits out
// the stale time and takes it.
TEST_F(LockWindowsTest, LockOfAKilledProcessIsTakenAfterAbout3Seconds) {
  Child holder("hold " + scratch_.path());
  ASSERT_TRUE(holder.started());
  for (int i = 0; i < 30'000 && !runtime::EntryExists(Path("ready")); ++i) Sleep(1);
  ASSERT_TRUE(runtime::EntryExists(Path("ready")));
  holder.Kill();
  ASSERT_EQ(Locks(), std::vector<std::string>{"data.daX"});

  runtime::SystemClock clock;
  const int64_t t0 = runtime::MonotonicNowUs();
  LockFile(clock, Path("data.dat"));
  const int64_t waited = runtime::MonotonicNowUs() - t0;
  EXPECT_GE(waited, 2'900'000);
  EXPECT_LE(waited, 6'000'000);
  EXPECT_EQ(test_support::ReadFile(Path("data.daX")), "");
  UnLockFile(Path("data.dat"));
  EXPECT_TRUE(Locks().empty());
}

// A node that tests for the lock by opening it, without delete sharing, has
// it open for a moment: giving the lock back waits that moment out rather
// than failing.
TEST_F(LockWindowsTest, GiveBackOutlastsANodeThatHasTheLockOpen) {
  runtime::SystemClock clock;
  LockFile(clock, Path("data.dat"));
  const HANDLE looker =
      CreateFileW(std::filesystem::path(Path("data.daX")).make_preferred().c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(looker, INVALID_HANDLE_VALUE);
  std::thread closer([&] {
    Sleep(100);
    CloseHandle(looker);
  });
  EXPECT_EQ(test_support::CodeOf([&] { UnLockFile(Path("data.dat")); }), -1);
  closer.join();
  EXPECT_TRUE(Locks().empty());
}

}  // namespace
}  // namespace lordlock
