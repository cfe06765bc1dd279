// Faults around the database: a file the process may not write, a file
// that disappears, a file size limit, and a lock left behind by a process
// that died. Each ends cleanly: the report, its number as exit code, the
// terminal given back, the database as it was, no lock file of ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "e2e_support/editor_fixture.h"
#include "test_support/children.h"
#include "test_support/test_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

std::vector<Record> ThreePlayers() {
  return {Record("Alice Jones", "Queen").S16(off::Strength, 10),
          Record("Bobby Smith", "Slayer").S16(off::Strength, 20),
          Record("Carl Brewer", "Crow").S16(off::Strength, 30)};
}

using FaultsTest = EditorTest;

// Out of memory is run-time error 8 ("insufficient memory"), reported
// after the terminal is given back. With 256 MB of address space, a
// KORVALIN.CFG whose first line is 1 GB (a sparse file: holes, no line end)
// cannot be read.
TEST_F(FaultsTest, OutOfMemoryEndsWithRunTimeError8) {
  if (test_support::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  box.WriteDb(ThreePlayers());
  const std::string cfg = box.run() + "/KORVALIN.CFG";
  Sandbox::WriteFile(cfg, "");
  ASSERT_EQ(truncate(cfg.c_str(), test_support::kHugeFileBytes), 0);
  Launch l = Options();
  l.address_space_limit = test_support::kSmallAddressSpace;
  Start(l);
  ASSERT_TRUE(ExitsWith(8)) << s->Dump();
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error 8");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Line(row), "Runtime error 8 at allocate: insufficient memory");
  EXPECT_TRUE(box.LockFiles().empty());
  EXPECT_TRUE(DatabaseIs(Concat(ThreePlayers())));
}

// In the same address space the usual configuration is read: the limit
// alone is no fault.
TEST_F(FaultsTest, TheSmallAddressSpaceIsEnoughToEdit) {
  if (test_support::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  box.WriteConfig();
  box.WriteDb(ThreePlayers());
  Launch l = Options();
  l.address_space_limit = test_support::kSmallAddressSpace;
  Start(l);
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  QuitNormally();
}

TEST_F(FaultsTest, ReadOnlyDatabaseEndsWithAccessDenied) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run the program as another user; as its owner the mode bits "
                    "of the database would not be the only thing in the way";
  box.WriteConfig();
  box.WriteDb(ThreePlayers());
  box.OpenToAll();
  // The module directory stays writable: only the database is read-only,
  // so the lock file can be made and the failure is the database's own.
  ASSERT_EQ(chmod(box.Db().c_str(), 0444), 0);
  Launch l = Options();
  l.uid = kNobody;
  l.gid = kNobody;
  Start(l);
  ASSERT_TRUE(ExitsWith(5));
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error 5");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_NE(s->Line(row).find("EXPTRADE.DAT"), std::string::npos) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(ThreePlayers())));
}

class RemovedDatabaseTest : public EditorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemovedDatabaseTest, NextMoveEndsWithFileNotFound) {
  StartEditor(ThreePlayers());
  ASSERT_EQ(unlink(box.Db().c_str()), 0);
  s->Type(GetParam());
  ASSERT_TRUE(ExitsWith(2));
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error 2");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_NE(s->Line(row).find(box.igm()), std::string::npos) << s->Dump();
  EXPECT_FALSE(Sandbox::Exists(box.Db())) << "the editor never creates the database";
}

INSTANTIATE_TEST_SUITE_P(Keys, RemovedDatabaseTest, ::testing::Values("]", "["),
                         [](const auto& info) {
                           return std::string(info.param[0] == ']' ? "Next" : "Previous");
                         });

struct LimitCase {
  const char* name;
  rlim_t limit;  // bytes; the edited record starts at byte 238
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class FileSizeLimitTest : public EditorTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimitTest, WriteBeyondTheLimitEndsWithDiskWriteError) {
  box.WriteConfig();
  box.WriteDb(ThreePlayers());
  Launch l = Options();
  // Below the size of the file: the editor writes within the file, so only
  // a limit under the record's end makes its write fail.
  l.file_size_limit = GetParam().limit;
  Start(l);
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(3, 3));
  s->Type("I");
  ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
  s->Type("31\r");
  ASSERT_TRUE(ExitsWith(101));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_NE(s->FindRow("Runtime error 101"), 0) << s->Dump();
  // Whatever part of the record did reach the file is as it was.
  EXPECT_TRUE(DatabaseIs(Concat(ThreePlayers())));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimitTest,
    ::testing::Values(LimitCase{"AtTheRecordsStart", 238},  // nothing can be written
                      LimitCase{"InsideTheRecord", 250},    // only 12 bytes can be
                      // up to the edited Strength's low byte, which the
                      // write would leave new: it is put back
                      LimitCase{"InsideTheChangedField", 238 + 94}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultsTest, StaleLockIsTakenOverAfterAboutThreeSeconds) {
  box.WriteConfig();
  box.WriteDb(ThreePlayers());
  // Left by a game node that was killed while it held the lock.
  Sandbox::WriteFile(box.Db("EXPTRADE.DAX"), std::string_view());
  const auto started = steady_clock::now();
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  const auto waited = std::chrono::duration_cast<milliseconds>(steady_clock::now() - started);
  EXPECT_GE(waited.count(), 2500);
  EXPECT_LT(waited.count(), 8000);
  EXPECT_FALSE(Sandbox::Exists(box.Db("EXPTRADE.DAX")));
  // From then on the lock is free and every access is quick.
  const auto before_move = steady_clock::now();
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 3));
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(steady_clock::now() - before_move).count(),
            2000);
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(ThreePlayers())));
}

// Another node holds the lock for 1.5 s: row 25 says so while the move
// waits, and is blank again once the record screen is redrawn.
TEST_F(FaultsTest, ALongLockWaitIsToldOnTheBottomRow) {
  box.WriteConfig();
  box.WriteDb(ThreePlayers());
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  const std::string lock = box.Db("EXPTRADE.DAX");
  Sandbox::WriteFile(lock, std::string_view());
  std::thread node([lock] {
    std::this_thread::sleep_for(milliseconds(1500));
    ::unlink(lock.c_str());
  });
  s->Type("]");
  const auto told = s->WaitForRowText(25, "Database locked by another node", 1400);
  node.join();
  EXPECT_TRUE(told) << s->Dump();
  ASSERT_TRUE(ShowsRecordScreen(2, 3));
  EXPECT_TRUE(s->WaitForTextGone("Database locked by another node")) << s->Dump();
  QuitNormally();
}

TEST_F(FaultsTest, SignalWhileWaitingForTheLockLeavesTheOtherLockAlone) {
  box.WriteConfig();
  box.WriteDb(ThreePlayers());
  const std::string foreign = box.Db("EXPTRADE.DAX");
  Sandbox::WriteFile(foreign, std::string_view());
  Start(Options());
  s->Settle(500);
  ASSERT_TRUE(s->Running());
  s->Signal(SIGTERM);
  ASSERT_TRUE(ExitsWith(128 + SIGTERM, 2500));
  EXPECT_TRUE(TerminalGivenBack());
  // The lock was never this process's: it is not removed on the way out.
  EXPECT_TRUE(Sandbox::Exists(foreign));
  unlink(foreign.c_str());
  EXPECT_TRUE(DatabaseIs(Concat(ThreePlayers())));
}

TEST_F(FaultsTest, DatabaseNameIsFoundWhateverItsCase) {
  box.WriteConfig();
  box.WriteDb(ThreePlayers(), "exptrade.DAT");
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  s->Type("I");
  ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
  s->Type("11\r");
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(56, 13, 6) == "11"; }, "Strength 11"));
  QuitNormally();
  auto want = ThreePlayers();
  want[0].S16(off::Strength, 11);
  EXPECT_TRUE(DatabaseIs(Concat(want), "exptrade.DAT"));
  EXPECT_FALSE(Sandbox::Exists(box.Db("ExpTrade.dat"))) << "no second database is made";
}

}  // namespace
}  // namespace e2e
