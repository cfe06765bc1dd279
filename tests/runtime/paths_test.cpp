// The separator rules and the program's own directory.
#include "runtime/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace runtime {
namespace {

// Slash, backslash and colon each count as a delimiter at the end, but the one added is a slash
// even after a backslash path. An empty name stays empty: with a slash it would name the root.
TEST(WithSeparator, AddsOneUnlessADelimiterEndsTheName) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"igm", "igm/"},
      {"/home/bbs", "/home/bbs/"},
      {"/home/bbs/", "/home/bbs/"},
      {"/", "/"},
      {"C:", "C:"},
      {"C:\\GAME", "C:\\GAME/"},
      {"C:\\GAME\\", "C:\\GAME\\"},
      // No capacity here: cutting is the caller's.
      {std::string(300, 'd'), std::string(300, 'd') + "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithSeparator(c.in), c.out) << c.in;
}

// Only one goes, so "/home//" keeps a slash. This does not undo WithSeparator in every case: "/"
// becomes "", which WithSeparator leaves empty, and the root is lost.
TEST(WithoutSeparator, RemovesOneTrailingSeparator) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"/", ""},
      {"/home/bbs/", "/home/bbs"},
      {"/home//", "/home/"},
      {"C:\\GAME\\", "C:\\GAME"},
      {"C:\\", "C:"},
      // A drive's colon is a delimiter, but no separator to remove.
      {"C:", "C:"},
      {"/home/bbs", "/home/bbs"},
      {std::string(300, 'd') + "/", std::string(300, 'd')},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutSeparator(c.in), c.out) << c.in;
}

// A name with no separator lies in ".", and a root keeps its separator, since "" or "C:" would
// mean another place. A path that ends in a separator has an empty last component.
TEST(PathParts, DirectoryAndLastComponentSplitAtTheLastSeparator) {
  const struct {
    std::string path;
    std::string dir;
    std::string last;
  } cases[] = {
      {"EXPTRADE.DAT", ".", "EXPTRADE.DAT"},
      {"/EXPTRADE.DAT", "/", "EXPTRADE.DAT"},
      {"/bbs/igm/EXPTRADE.DAT", "/bbs/igm", "EXPTRADE.DAT"},
      {"igm/EXPTRADE.DAT", "igm", "EXPTRADE.DAT"},
      {"/bbs/igm/", "/bbs/igm", ""},
      {"/", "/", ""},
      {"", ".", ""},
#ifdef _WIN32
      // Both separators, and a drive's root.
      {"C:\\IGM\\X.DAT", "C:\\IGM", "X.DAT"},
      {"C:\\X.DAT", "C:\\", "X.DAT"},
      {"C:/bbs\\igm/X.DAT", "C:/bbs\\igm", "X.DAT"},
      {"\\X.DAT", "\\", "X.DAT"},
#else
      // The old separator is part of a name here.
      {"C:\\IGM\\X.DAT", ".", "C:\\IGM\\X.DAT"},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.dir) << c.path;
    EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
  }
}

TEST(ProgramDirectory, IsTheDirectoryThatHoldsThisTestProgram) {
  const std::string dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
#ifdef _WIN32
  // An assertion that stops the test, because substr(1, 2) throws on an empty string and needs
  // three characters to hold the colon and backslash of a drive path.
  ASSERT_GE(dir.size(), 3u);
  EXPECT_EQ(dir.substr(1, 2), ":\\") << dir;
  EXPECT_NE(dir.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/runtime_tests.exe"));
#else
  EXPECT_EQ(dir.front(), '/');
  EXPECT_NE(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/runtime_tests"));
#endif
  // Both sides are resolved first, so a symbolic link or a ".." in either spelling does not make
  // one directory look like two. canonical throws if the path does not exist.
  EXPECT_EQ(std::filesystem::canonical(dir),
            std::filesystem::canonical(std::string(TEST_PROGRAM_DIR)));
}

}  // namespace
}  // namespace runtime
