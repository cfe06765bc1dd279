// File and path helpers, in a fresh directory per test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/errors.h"
#include "tolvware/tolvware.h"
#include "tolvware_support/temp_dir.h"

namespace {

using tolvware::AddBack;
using tolvware::AddText;
using tolvware::DeleteFile;
using tolvware::Exist;
using tolvware::NoBack;
using tolvware_test::ReadAll;
using tolvware_test::TempDir;

class FileHelpers : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(FileHelpers, ExistFindsEveryKindOfEntry) {
  dir.Write("KORVALIN.CFG", "x\r\n");
  ASSERT_EQ(mkdir((dir / "igm").c_str(), 0755), 0);
  // The link's target doesn't exist. Exist has to look at the link itself, since following it
  // would report a missing file.
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  dir.Write(".hidden", "");

  EXPECT_TRUE(Exist(dir / "KORVALIN.CFG"));
  EXPECT_TRUE(Exist(dir / "igm"));
  EXPECT_TRUE(Exist(dir / "igm/"));
  EXPECT_TRUE(Exist(dir.path()));
  EXPECT_TRUE(Exist(dir / "dangling"));
  EXPECT_TRUE(Exist(dir / ".hidden"));
  EXPECT_FALSE(Exist(dir / "korvalin.cfg"));  // names are case-sensitive here
  EXPECT_FALSE(Exist(dir / "missing"));
  EXPECT_FALSE(Exist(dir / "missing/KORVALIN.CFG"));
  EXPECT_FALSE(Exist(""));
}

// No entry can have a NUL byte in its name; the system calls would see only
// the part before it, which may well exist.
TEST_F(FileHelpers, NameWithANulByteDoesNotExist) {
  dir.Write("KORVALIN.CFG", "x\r\n");
  // The lengths are given because a string built from a plain literal ends at its first NUL.
  // Without them the first two tails would be empty, and the names tested would be ones that do
  // exist.
  for (const std::string& tail :
       {std::string("\0", 1), std::string("\0/ExpTrade.dat", 14), std::string("/\0*", 3)}) {
    EXPECT_FALSE(Exist(dir / "KORVALIN.CFG" + tail)) << tail.size();
    EXPECT_FALSE(Exist(dir.path() + tail)) << tail.size();
    EXPECT_EQ(DeleteFile(dir / "KORVALIN.CFG" + tail), -1);
  }
  // The real file must survive the DeleteFile calls above, whose names begin with its full path.
  EXPECT_TRUE(Exist(dir / "KORVALIN.CFG"));
}

TEST_F(FileHelpers, ExistWithWildcardsIsTrueWhenAnyEntryMatches) {
  // The order of the steps matters in this test: each check for "no match" comes before the entry
  // that would make it true is created.
  EXPECT_FALSE(Exist(dir / "*"));  // "." and ".." are no match
  dir.Write("notes.TXT", "");
  EXPECT_FALSE(Exist(dir / "*.CFG"));
  dir.Write("KORVALIN.CFG", "");
  EXPECT_TRUE(Exist(dir / "*.CFG"));
  EXPECT_TRUE(Exist(dir / "KORVALIN.?FG"));
  EXPECT_TRUE(Exist(dir / "*"));
  // A question mark takes exactly one character, and the only .CFG entry has eight before the dot.
  EXPECT_FALSE(Exist(dir / "?.CFG"));
  EXPECT_FALSE(Exist(dir / "nosuchdir/*"));

  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  EXPECT_TRUE(Exist(dir / "su?"));  // directories match too
  dir.Write("sub/.dot", "");
  EXPECT_TRUE(Exist(dir / "sub/*"));     // and hidden entries
  EXPECT_FALSE(Exist(dir / "s*/.dot"));  // wildcards name entries, not directories
}

// Only * and ? are wildcards. In shell patterns "a[12]*" is a set and would not need the bracket
// in the name; here the name "a[1].txt" must contain "[12]" literally to match, and it doesn't.
TEST_F(FileHelpers, ExistTakesBracketsAndBackslashesLiterally) {
  dir.Write("a[1].txt", "");
  dir.Write("back\\slash", "");
  EXPECT_TRUE(Exist(dir / "a[1]*"));
  EXPECT_FALSE(Exist(dir / "a[12]*"));
  EXPECT_TRUE(Exist(dir / "back\\s*"));
  EXPECT_TRUE(Exist(dir / "a[1].txt"));
}

// The current directory belongs to the whole process. The results are kept in variables and the
// old directory restored before they are checked, so a wrong result can't leave later tests
// running elsewhere.
TEST_F(FileHelpers, ExistWithoutADirectoryLooksInTheCurrentOne) {
  const std::string here = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.Write("local.DAT", "");
  const bool plain = Exist("local.DAT");
  const bool wild = Exist("*.DAT");
  const bool none = Exist("*.XYZ");
  ASSERT_EQ(chdir(here.c_str()), 0);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(wild);
  EXPECT_FALSE(none);
}

// The three results are 0 for a deleted file, -1 for a name that isn't there, and 1 for something
// that exists but was not deleted. Each 1 is followed by a check that the entry is still there.
TEST_F(FileHelpers, DeleteFileReportsItsOutcome) {
  EXPECT_EQ(DeleteFile(dir / "missing"), -1);

  const std::string file = dir.Write("gone.txt", "bytes");
  EXPECT_EQ(DeleteFile(file), 0);
  EXPECT_FALSE(Exist(file));

  ASSERT_EQ(mkdir((dir / "adir").c_str(), 0755), 0);
  EXPECT_EQ(DeleteFile(dir / "adir"), 1);
  EXPECT_TRUE(Exist(dir / "adir"));

  // No write permission for anyone: the old read-only attribute.
  const std::string ro = dir.Write("readonly.txt", "keep");
  // On POSIX systems unlinking depends on the directory's permissions, not the file's, so the
  // system call alone would remove this file. DeleteFile has to look at the file's mode to refuse
  // it.
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  EXPECT_EQ(DeleteFile(ro), 1);
  EXPECT_EQ(ReadAll(ro), "keep");

  // A wildcard name exists but is no file to delete.
  dir.Write("x.CFG", "");
  EXPECT_EQ(DeleteFile(dir / "*.CFG"), 1);
  EXPECT_TRUE(Exist(dir / "x.CFG"));

  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  EXPECT_EQ(DeleteFile(dir / "dangling"), 0);
  EXPECT_FALSE(Exist(dir / "dangling"));
}

// Slash, backslash and a closing colon all count as an ending that needs nothing more, and an
// empty path stays empty so that it doesn't turn into the root. The separator that gets added is a
// slash, even after a path with backslashes.
TEST(AddBack, AppendsTheSeparatorUnlessOneIsThere) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\GAME", "C:\\GAME/"},   {"C:\\GAME\\", "C:\\GAME\\"}, {"C:", "C:"}, {"", ""},
      {"/home/bbs", "/home/bbs/"}, {"/home/bbs/", "/home/bbs/"}, {"/", "/"},   {"igm", "igm/"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddBack(c.in), c.out) << c.in;
  EXPECT_EQ(AddBack(std::string(255, 'd')), std::string(255, 'd'));  // no room
  EXPECT_EQ(AddBack(std::string(254, 'd')), std::string(254, 'd') + "/");
}

// Not an exact inverse of AddBack. Just one separator goes, so a doubled one leaves the other
// behind, and "/" becomes the empty string, which AddBack would not turn back into the root.
TEST(NoBack, RemovesOneTrailingSeparator) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\GAME\\", "C:\\GAME"},
      {"C:\\GAME\\\\", "C:\\GAME\\"},
      {"C:\\", "C:"},
      {"C:\\GAME", "C:\\GAME"},
      {"/home/bbs/", "/home/bbs"},
      {"/home//", "/home/"},
      {"C:", "C:"},
      {"", ""},
      {"/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NoBack(c.in), c.out) << c.in;
}

TEST(DoorDir, IsTheDirectoryOfTheRunningProgram) {
  const std::string door = tolvware::DoorDir();
  ASSERT_FALSE(door.empty());
  EXPECT_EQ(door.front(), '/');
  EXPECT_NE(door.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(door.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The test program itself lies there.
  EXPECT_TRUE(Exist(AddBack(door) + "tolvware_tests"));
  // Both sides are made canonical because either path may lead through symbolic links, and the
  // texts could then differ for the same directory.
  EXPECT_EQ(std::filesystem::canonical(door),
            std::filesystem::canonical(std::string(TEST_PROGRAM_DIR)));
}

TEST_F(FileHelpers, AddTextWithKillLeavesOnlyTheNewLine) {
  const std::string file = dir.Write("K.CFG", "one\r\ntwo\r\nthree\r\n");
  AddText("/bbs/igm/", file, true);
  EXPECT_EQ(ReadAll(file), "/bbs/igm/\r\n");
}

TEST_F(FileHelpers, AddTextCreatesAMissingFile) {
  AddText("first", dir / "new.txt", false);
  EXPECT_EQ(ReadAll(dir / "new.txt"), "first\r\n");
  AddText("again", dir / "killed.txt", true);
  EXPECT_EQ(ReadAll(dir / "killed.txt"), "again\r\n");
}

// An empty text still adds a line, a bare CR LF, and a byte above 127 is written unchanged.
// Existing lines stay as they are.
TEST_F(FileHelpers, AddTextAppendsAsTheLastLine) {
  const std::string file = dir.Write("log.txt", "a\r\n");
  AddText("b", file, false);
  AddText("", file, false);
  AddText("c\xB0", file, false);
  EXPECT_EQ(ReadAll(file), "a\r\nb\r\n\r\nc\xB0\r\n");
}

// The file ends in two 0x1A bytes. It is cut at the first of them, so the new line follows "a"
// directly and no mark is left after it.
TEST_F(FileHelpers, AddTextCutsAtAnEndOfFileMarkNearTheEnd) {
  const std::string file = dir.Write("dos.txt", "a\r\n\x1A\x1A");
  AddText("b", file, false);
  EXPECT_EQ(ReadAll(file), "a\r\nb\r\n");
}

TEST_F(FileHelpers, AddTextCutsTheLineAt255Characters) {
  AddText(std::string(300, 'L'), dir / "long.txt", false);
  // The limit counts the text alone. CR LF comes on top, which makes the file 257 bytes long.
  EXPECT_EQ(ReadAll(dir / "long.txt"), std::string(255, 'L') + "\r\n");
}

TEST_F(FileHelpers, AddTextFailuresAreRunErrors) {
  ASSERT_EQ(mkdir((dir / "adir").c_str(), 0755), 0);
  EXPECT_THROW(AddText("x", dir / "adir", true), runtime::RunError);
  // The directory in the path is missing, and AddText creates files but not directories. The check
  // below makes sure the failed call left nothing behind.
  EXPECT_THROW(AddText("x", dir / "missing/file.txt", false), runtime::RunError);
  EXPECT_FALSE(Exist(dir / "missing"));
}

}  // namespace
