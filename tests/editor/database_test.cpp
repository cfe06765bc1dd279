#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "runtime/errors.h"
#include "sample_db/sample_db.h"
#include "test_support/children.h"
#include "test_support/test_support.h"

namespace editor {
namespace {

using test_support::CodeOf;
using testing::EditorHarness;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::RecordAt;
using testing::RecordBuilder;
using testing::TestPlayers;
using testing::WriteDatabase;
using testing::WriteFileBytes;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { h.e.IGMDir = h.ModuleDir(); }

  std::string LockFileName() const { return h.dir.File("ExpTrade.daX"); }
  std::vector<std::string> DirEntries() const { return h.dir.Entries(); }

  EditorHarness h;
};

TEST_F(DatabaseTest, ReadAndWriteBackLeaveEveryByteAsItWas) {
  // Sample records carry leftover bytes beyond their names' lengths.
  const auto records = sample_db::SampleRecords(8, 7);
  WriteDatabase(h.DatabaseFile(), records);
  const std::string before = ReadFileBytes(h.DatabaseFile());

  for (uint32_t n = 0; n < records.size(); ++n) {
    h.e.RecordNum = n;
    READ_SHOP_FILE(h.e);
    EXPECT_EQ(h.e.TPEdit, records[n]) << "record " << n;
    WRITE_SHOP_FILE(h.e);
    EXPECT_EQ(h.e.TPEdit, records[n]) << "record " << n;
  }
  EXPECT_EQ(ReadFileBytes(h.DatabaseFile()), before);
  EXPECT_EQ(h.e.Vask_FN, h.DatabaseFile());
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"ExpTrade.dat"}) << "no lock file left";
}

TEST_F(DatabaseTest, PartialRecordAtTheEndIsNeitherCountedNorReachable) {
  const auto records = TestPlayers(3);
  WriteFileBytes(h.DatabaseFile(), testing::RecordBytes(records) + std::string(50, 'z'));

  EXPECT_EQ(MaxPlayers(h.e), 3u);
  EXPECT_EQ(h.e.Max_Records, 3u);

  h.e.RecordNum = 2;
  READ_SHOP_FILE(h.e);
  EXPECT_EQ(h.e.TPEdit, records[2]);

  h.e.RecordNum = 3;
  EXPECT_EQ(CodeOf([&] { READ_SHOP_FILE(h.e); }), runtime::kDiskReadError);
  EXPECT_FALSE(FileExists(LockFileName())) << "a failed read must not leave the lock file";
}

TEST_F(DatabaseTest, EmptyDatabaseCountsZeroAndItsFirstReadFailsWithoutLeavingTheLock) {
  WriteFileBytes(h.DatabaseFile(), "");
  EXPECT_EQ(MaxPlayers(h.e), 0u);
  EXPECT_EQ(h.e.Max_Records, 0u);
  EXPECT_EQ(CodeOf([&] { READ_SHOP_FILE(h.e); }), runtime::kDiskReadError);
  EXPECT_EQ(CodeOf([&] { Search(h.e, 0); }), runtime::kDiskReadError);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"ExpTrade.dat"});
}

TEST_F(DatabaseTest, MissingDatabaseCountsOneAndKeepsTheLastCount) {
  h.e.Max_Records = 7;
  EXPECT_EQ(MaxPlayers(h.e), 1u);
  EXPECT_EQ(h.e.Max_Records, 7u);
  EXPECT_EQ(h.e.Vask_FN, h.DatabaseFile());
  EXPECT_TRUE(DirEntries().empty()) << "neither a lock file nor a database is made";

  // The record accesses test nothing first: they fail at the open.
  EXPECT_EQ(CodeOf([&] { READ_SHOP_FILE(h.e); }), runtime::kFileNotFound);
  EXPECT_EQ(CodeOf([&] { WRITE_SHOP_FILE(h.e); }), runtime::kFileNotFound);
  EXPECT_TRUE(DirEntries().empty());
}

TEST_F(DatabaseTest, RecordsBeyond255AreCountedReadAndWritten) {
  const auto records = TestPlayers(301);
  WriteDatabase(h.DatabaseFile(), records);
  EXPECT_EQ(MaxPlayers(h.e), 301u);
  EXPECT_EQ(h.e.Max_Records, 301u);

  h.e.RecordNum = 300;
  READ_SHOP_FILE(h.e);
  EXPECT_EQ(h.e.TPEdit, records[300]);
  h.e.TPEdit.SetNum(Fld::Strength, 31999);
  WRITE_SHOP_FILE(h.e);

  auto expected = records;
  expected[300].SetNum(Fld::Strength, 31999);
  EXPECT_EQ(ReadFileBytes(h.DatabaseFile()), testing::RecordBytes(expected))
      << "only record 300 changes, and no other record is touched";

  Search(h.e, 256);
  EXPECT_EQ(h.e.TSearch, records[256]);
}

// The game changes a record on another node between the editor's read and
// its write-back.
TEST_F(DatabaseTest, WriteBackKeepsWhatTheGameChangedMeanwhile) {
  const auto records = TestPlayers(3);
  WriteDatabase(h.DatabaseFile(), records);
  h.e.RecordNum = 1;
  READ_SHOP_FILE(h.e);

  Potions_Info game = RecordBuilder(records[1])
                          .Set(Fld::Visits, 9)
                          .Set(Fld::GemsTraded, 123456)
                          .Set(Fld::Strength, 77)  // the editor's edit wins here
                          .Lord("`%Renamed")
                          .Build();
  testing::PutRecordAt(h.DatabaseFile(), 1, game);

  h.e.TPEdit.SetNum(Fld::Strength, 500);
  h.e.TPEdit.SetStr(Fld::RealName, "New");  // shorter: the old tail is cleared
  WRITE_SHOP_FILE(h.e);

  Potions_Info expected = RecordBuilder(game).Set(Fld::Strength, 500).Build();
  expected.SetStr(Fld::RealName, "New");
  EXPECT_EQ(RecordAt(h.DatabaseFile(), 1), expected);
  EXPECT_EQ(h.e.TPEdit, expected) << "the merged record becomes the editor's copy";
  EXPECT_EQ(RecordAt(h.DatabaseFile(), 0), records[0]);
  EXPECT_EQ(RecordAt(h.DatabaseFile(), 2), records[2]);

  // The next write compares with what was written, not with the first read:
  // the game's later change to Strength survives a change to Charm.
  testing::PutRecordAt(h.DatabaseFile(), 1, RecordBuilder(expected).Set(Fld::Strength, 1).Build());
  h.e.TPEdit.SetNum(Fld::Charm, 42);
  WRITE_SHOP_FILE(h.e);
  EXPECT_EQ(RecordAt(h.DatabaseFile(), 1),
            RecordBuilder(expected).Set(Fld::Strength, 1).Set(Fld::Charm, 42).Build());
}

TEST_F(DatabaseTest, WriteWithoutAChangePutsBackTheFileAsItIsNow) {
  const auto records = TestPlayers(2);
  WriteDatabase(h.DatabaseFile(), records);
  READ_SHOP_FILE(h.e);
  const Potions_Info game = RecordBuilder(records[0]).Set(Fld::Wisdom, -9).Build();
  testing::PutRecordAt(h.DatabaseFile(), 0, game);
  const std::string now = ReadFileBytes(h.DatabaseFile());

  WRITE_SHOP_FILE(h.e);
  EXPECT_EQ(ReadFileBytes(h.DatabaseFile()), now);
  EXPECT_EQ(h.e.TPEdit, game);
}

TEST_F(DatabaseTest, EditsOfAnotherRecordNumberAreWrittenWhole) {
  // Nothing was read for record 1: TPEdit is written as it stands.
  const auto records = TestPlayers(2);
  WriteDatabase(h.DatabaseFile(), records);
  READ_SHOP_FILE(h.e);
  h.e.RecordNum = 1;
  WRITE_SHOP_FILE(h.e);
  EXPECT_EQ(RecordAt(h.DatabaseFile(), 1), records[0]);
}

TEST_F(DatabaseTest, SearchReadsIntoTSearchOnly) {
  const auto records = TestPlayers(4);
  WriteDatabase(h.DatabaseFile(), records);
  h.e.RecordNum = 1;
  READ_SHOP_FILE(h.e);
  Search(h.e, 3);
  EXPECT_EQ(h.e.TSearch, records[3]);
  EXPECT_EQ(h.e.TPEdit, records[1]);
  EXPECT_EQ(h.e.RecordNum, 1u);
  EXPECT_EQ(CodeOf([&] { Search(h.e, 4); }), runtime::kDiskReadError);
}

// The module and the game spell the file EXPTRADE.DAT; the configured name
// is ExpTrade.dat. The lock name follows the name found.
struct NameCase {
  const char* on_disk;
  const char* lock;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.on_disk;
}

class DatabaseNameTest : public DatabaseTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DatabaseNameTest, FindsTheFileInAnyCaseAndLocksBesideIt) {
  const NameCase c = GetParam();
  const auto records = TestPlayers(2);
  WriteDatabase(h.dir.File(c.on_disk), records);
  EXPECT_EQ(DatabasePath(h.ModuleDir()), h.dir.File(c.on_disk));
  // The directory may be given without its separator when it is the
  // current one; then the name is looked up there.
  {
    testing::ScopedChdir cd(h.dir.path());
    EXPECT_EQ(DatabasePath(""), c.on_disk);
  }

  // A foreign lock under the expected name is waited for: the access is
  // bracketed by exactly that lock file.
  WriteFileBytes(h.dir.File(c.lock), "");
  const std::string lock = h.dir.File(c.lock);
  int waits = 0;
  h.clock.on_wait = [&] {
    if (++waits == 3) unlink(lock.c_str());
  };

  h.e.RecordNum = 1;
  READ_SHOP_FILE(h.e);
  h.clock.on_wait = nullptr;
  EXPECT_EQ(h.e.TPEdit, records[1]);
  EXPECT_EQ(h.e.Vask_FN, h.dir.File(c.on_disk));
  EXPECT_GE(waits, 3) << "the read did not wait for " << c.lock;
  EXPECT_EQ(MaxPlayers(h.e), 2u);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{c.on_disk});
}

INSTANTIATE_TEST_SUITE_P(Names, DatabaseNameTest,
                         ::testing::Values(NameCase{"ExpTrade.dat", "ExpTrade.daX"},
                                           NameCase{"EXPTRADE.DAT", "EXPTRADE.DAX"},
                                           NameCase{"exptrade.dat", "exptrade.daX"}));

TEST_F(DatabaseTest, ExactNameIsPreferredAndUpperCaseComesBeforeLower) {
  WriteDatabase(h.dir.File("exptrade.dat"), TestPlayers(1));
  WriteDatabase(h.dir.File("EXPTRADE.DAT"), TestPlayers(1));
  EXPECT_EQ(DatabasePath(h.ModuleDir()), h.dir.File("EXPTRADE.DAT"));
  WriteDatabase(h.DatabaseFile(), TestPlayers(1));
  EXPECT_EQ(DatabasePath(h.ModuleDir()), h.DatabaseFile());
  // No match at all, or no such directory: the configured name.
  EXPECT_EQ(DatabasePath(h.dir.File("none/")), h.dir.File("none/ExpTrade.dat"));
}

TEST_F(DatabaseTest, LastNameFoundIsTriedFirstAndLookedUpAgainWhenGone) {
  WriteDatabase(h.dir.File("exptrade.dat"), TestPlayers(1));
  const std::string lower = h.dir.File("exptrade.dat");
  EXPECT_EQ(DatabasePath(h.ModuleDir()), lower);
  // Another spelling appears: the one in use stays in use while it exists.
  WriteDatabase(h.dir.File("EXPTRADE.DAT"), TestPlayers(1));
  EXPECT_EQ(DatabasePath(h.ModuleDir(), lower), lower);
  ASSERT_EQ(unlink(lower.c_str()), 0);
  EXPECT_EQ(DatabasePath(h.ModuleDir(), lower), h.dir.File("EXPTRADE.DAT"));
  // A hint from another directory or of another name is not taken.
  EXPECT_EQ(DatabasePath(h.ModuleDir(), "/etc/passwd"), h.dir.File("EXPTRADE.DAT"));
}

// A read-only database is opened for writing too, so its first read fails
// with access denied. Root ignores mode bits: the check then runs in a child
// that has given up root.
TEST_F(DatabaseTest, ReadOnlyDatabaseFailsWithAccessDeniedAndLeavesNoLock) {
  WriteDatabase(h.DatabaseFile(), TestPlayers(2));
  ASSERT_EQ(chmod(h.DatabaseFile().c_str(), 0444), 0);
  // The lock file must still be creatable by whoever runs the check.
  ASSERT_EQ(chmod(h.dir.path().c_str(), 0777), 0);

  int code;
  if (geteuid() != 0) {
    code = CodeOf([&] { READ_SHOP_FILE(h.e); });
  } else {
    code = test_support::AsNobody([&] { return CodeOf([&] { READ_SHOP_FILE(h.e); }); });
    if (code == test_support::kNotNobody) GTEST_SKIP() << "could not drop root privileges";
  }
  EXPECT_EQ(code, runtime::kAccessDenied);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"ExpTrade.dat"});
}

}  // namespace
}  // namespace editor
