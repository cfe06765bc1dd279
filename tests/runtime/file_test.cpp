// The plain file steps, on either system: what they open, what they say a
// file is, and that each moves the bytes it says it moved.
#include "runtime/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/test_support.h"

namespace runtime {
namespace {

class FileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    test_support::WriteFile(Path(name), bytes);
  }
  std::string Get(const std::string& name) const { return test_support::ReadFile(Path(name)); }

  test_support::ScratchDir dir_{"korvalin_file"};
};

std::string ReadAll(const File& f, uint64_t at, std::size_t n) {
  std::string s(n, '\0');
  int err = 0;
  const std::ptrdiff_t got = ReadAt(f, s.data(), n, at, err);
  EXPECT_GE(got, 0) << err;
  s.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return s;
}

// An existing file is opened, never made; a new one is made, never opened.
TEST_F(FileTest, OpenExistingNeverMakesAndCreateNewNeverOpens) {
  File f;
  EXPECT_EQ(OpenExisting(Path("missing"), Access::ReadWrite, Links::Follow, f), ENOENT);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));

  ASSERT_EQ(CreateNew(Path("new"), Access::ReadWrite, f), 0);
  EXPECT_TRUE(f.IsOpen());
  File again;
  EXPECT_EQ(CreateNew(Path("new"), Access::ReadWrite, again), EEXIST);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(Close(f), 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Close(f), EBADF);
  EXPECT_EQ(OpenExisting(Path("new"), Access::Read, Links::Refuse, f), 0);
}

// Each step moves the bytes at the place it names: a write at an offset in
// place, a read at an offset, a read and a write in order from the start,
// an appending write at the end wherever the last read was, and a cut.
TEST_F(FileTest, ReadsAndWritesGoWhereTheySay) {
  Put("f", "0123456789");
  File f;
  ASSERT_EQ(OpenExisting(Path("f"), Access::ReadWrite, Links::Refuse, f), 0);
  int err = 0;
  EXPECT_EQ(WriteAt(f, "ab", 2, 3, err), 2);
  EXPECT_EQ(ReadAll(f, 2, 4), "2ab5");
  EXPECT_EQ(Close(f), 0);
  EXPECT_EQ(Get("f"), "012ab56789");

  ASSERT_EQ(OpenExisting(Path("f"), Access::ReadWrite, Links::Follow, f), 0);
  char buf[3] = {};
  EXPECT_EQ(Read(f, buf, 3, err), 3);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(Write(f, "c", 1, err), 1);
  EXPECT_EQ(Sync(f), 0);
  EXPECT_EQ(Close(f), 0);
  EXPECT_EQ(Get("f"), "012cb56789");

  ASSERT_EQ(OpenExisting(Path("f"), Access::Append, Links::Follow, f), 0);
  EXPECT_EQ(Read(f, buf, 2, err), 2);
  EXPECT_EQ(Write(f, "XY", 2, err), 2);
  EXPECT_EQ(Write(f, "Z", 1, err), 1);
  EXPECT_EQ(ReadAll(f, 9, 10), "9XYZ");
  EXPECT_EQ(Truncate(f, 4), 0);
  FileInfo info;
  ASSERT_EQ(Info(f, info), 0);
  EXPECT_EQ(info.size, 4u);
  EXPECT_EQ(Write(f, "!", 1, err), 1);
  EXPECT_EQ(Close(f), 0);
  EXPECT_EQ(Get("f"), "012c!");

  File reader;
  ASSERT_EQ(OpenExisting(Path("f"), Access::Read, Links::Follow, reader), 0);
  EXPECT_LT(Write(reader, "d", 1, err), 0);
  EXPECT_NE(err, 0);
  EXPECT_EQ(Read(reader, buf, 3, err), 3);
  EXPECT_EQ(Read(reader, buf, 3, err), 2);
  EXPECT_EQ(Read(reader, buf, 3, err), 0) << "at the end";
}

// While one opener holds the file, as a node of the game does, another
// reads and writes it, renames it and removes its name.
TEST_F(FileTest, AnOpenFileIsSharedForReadingWritingAndDeletion) {
  Put("EXPTRADE.DAT", "0123456789");
  File first, second;
  ASSERT_EQ(OpenExisting(Path("EXPTRADE.DAT"), Access::ReadWrite, Links::Refuse, first), 0);
  ASSERT_EQ(OpenExisting(Path("EXPTRADE.DAT"), Access::ReadWrite, Links::Refuse, second), 0);
  int err = 0;
  EXPECT_EQ(WriteAt(second, "ab", 2, 0, err), 2) << err;
  EXPECT_EQ(ReadAll(first, 0, 4), "ab23");
  EXPECT_EQ(WriteAt(first, "c", 1, 9, err), 1) << err;
  EXPECT_EQ(ReadAll(second, 8, 4), "8c");

  EXPECT_EQ(Rename(Path("EXPTRADE.DAT"), Path("EXPTRADE.JN1")), 0);
  EXPECT_EQ(ReadAll(first, 0, 2), "ab") << "the open file moved with its name";
  EXPECT_EQ(Remove(Path("EXPTRADE.JN1")), 0);
  EXPECT_EQ(WriteAt(first, "d", 1, 0, err), 1) << "the file lives while it is open";
  first.CloseQuietly();
  second.CloseQuietly();
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

// The status of a file tells its kind, its size, its names and which file
// it is: two names of one file are the same file, a copy is not.
TEST_F(FileTest, TheStatusTellsKindSizeLinksAndIdentity) {
  Put("a", "12345");
  std::filesystem::create_directory(Path("d"));
  std::filesystem::create_hard_link(Path("a"), Path("b"));
  Put("copy", "12345");

  FileInfo a, b, copy, d;
  ASSERT_EQ(Status(Path("a"), a), 0);
  ASSERT_EQ(Status(Path("b"), b), 0);
  ASSERT_EQ(Status(Path("copy"), copy), 0);
  ASSERT_EQ(Status(Path("d"), d), 0);
  EXPECT_EQ(a.kind, FileKind::Regular);
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(a.links, 2u);
  EXPECT_EQ(copy.links, 1u);
  EXPECT_TRUE(SameFile(a, b));
  EXPECT_FALSE(SameFile(a, copy));
  EXPECT_EQ(d.kind, FileKind::Directory);
  EXPECT_FALSE(SameFile(a, d));
  EXPECT_EQ(Status(Path("missing"), a), ENOENT);
  EXPECT_EQ(EntryStatus(Path("missing"), a), ENOENT);

  File f;
  ASSERT_EQ(OpenExisting(Path("b"), Access::Read, Links::Follow, f), 0);
  FileInfo opened;
  ASSERT_EQ(Info(f, opened), 0);
  EXPECT_TRUE(SameFile(opened, a));
  EXPECT_EQ(opened.links, 2u);
}

// A rename puts the file in the place of what had the new name; a removed
// name is gone.
TEST_F(FileTest, RenameReplacesAndRemoveRemoves) {
  Put("old", "old");
  Put("new", "new");
  EXPECT_EQ(Rename(Path("new"), Path("old")), 0);
  EXPECT_EQ(Get("old"), "new");
  EXPECT_FALSE(std::filesystem::exists(Path("new")));
  EXPECT_EQ(Rename(Path("new"), Path("old")), ENOENT);
  EXPECT_EQ(Remove(Path("old")), 0);
  EXPECT_EQ(Remove(Path("old")), ENOENT);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

// The whole new file takes the name, and nothing else is left beside it; a
// failure names the file and leaves nothing either.
TEST_F(FileTest, ReplaceWholePutsTheNewFileInPlaceAndLeavesNoTemporary) {
  Put("backup", "the old copy");
  const std::vector<uint8_t> bytes = {'n', 'e', 'w', 0, '\r', '\n'};
  ReplaceWhole(Path("backup"), bytes, 0644, "backup");
  EXPECT_EQ(Get("backup"), std::string("new\0\r\n", 6));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"backup"});

  try {
    ReplaceWhole(Path("none/backup"), bytes, 0644, "backup");
    ADD_FAILURE() << "no directory, no file";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kFileNotFound) << e.what();
    EXPECT_EQ(e.path(), Path("none/backup"));
    EXPECT_EQ(e.place(), "backup");
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"backup"});
}

}  // namespace
}  // namespace runtime
