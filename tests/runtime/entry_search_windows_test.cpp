// The old directory search and the any-case scan on Windows, the
// counterparts of files_test.cpp's: names come from FindFirstFileExW in the
// directory's own spelling, and the wildcards are matched by our rule, not
// the system's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "test_support/test_support.h"

namespace runtime {
namespace {

class EntrySearchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Put(const std::string& name) const { test_support::WriteFile(Path(name), ""); }

  test_support::ScratchDir dir_{"korvalin_search"};
};

// '*' and '?' in the last component match any entry, of any kind, in any
// letter case; "." and ".." match nothing; '?' is one character of a name
// in UTF-8; "*.*" wants a dot, where the system's own search takes it for
// "*".
TEST_F(EntrySearchTest, MatchingEntryExistsIsTheOldDirectorySearch) {
  std::filesystem::create_directory(Path("empty"));
  std::filesystem::create_directory(Path("sub"));
  Put("sub/.hidden");
  Put("sub/README");
  Put("KORVALIN.CFG");
  Put("a[1].txt");
  Put("\xC3\xA9t\xC3\xA9.txt");  // été.txt
  const struct {
    const char* pattern;
    bool found;
  } cases[] = {
      {"empty/*", false},     {"empty/?", false},     {"sub/*", true},   {"sub/.h?dden", true},
      {"sub/*.*", true},      {"sub/READ*.*", false}, {"*.CFG", true},   {"*.cfg", true},
      {"korvalin.?fg", true}, {"?.CFG", false},       {"*.XYZ", false},  {"su?", true},
      {"a[1]*", true},        {"a[12]*", false},      {"?t?.txt", true}, {"??t??.txt", false},
      {"s*/.hidden", false},  {"nosuchdir/*", false}, {"sub*/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchingEntryExists(Path(c.pattern)), c.found) << c.pattern;
}

// The names as the directory spells them, whatever case was asked for; only
// a-z and A-Z count as one letter.
TEST_F(EntrySearchTest, EntriesInAnyCaseAreTheDirectorysSpelling) {
  Put("ExpTrade.dat");
  Put("\xC3\x89xptrade.dat");  // Éxptrade.dat
  Put("exptrade.da");
  EXPECT_EQ(EntriesInAnyCase(Path(""), "EXPTRADE.DAT"), std::vector<std::string>{"ExpTrade.dat"});
  EXPECT_EQ(EntriesInAnyCase(Path(""), "\xC3\xA9XPTRADE.DAT"), std::vector<std::string>{})
      << "é and É are not one letter here";
  EXPECT_TRUE(EntriesInAnyCase(Path("nosuchdir"), "EXPTRADE.DAT").empty());
}

// A name found through a look-up that ignores case comes back as the
// directory spells it, so that the lock and journal made from it are the
// ones the other nodes make.
TEST_F(EntrySearchTest, AsSpelledInDirectoryIsTheEntrysOwnName) {
  Put("EXPTRADE.DAT");
  EXPECT_EQ(AsSpelledInDirectory(Path("ExpTrade.dat")), Path("EXPTRADE.DAT"));
  EXPECT_EQ(AsSpelledInDirectory(Path("EXPTRADE.DAT")), Path("EXPTRADE.DAT"));
  EXPECT_EQ(AsSpelledInDirectory(Path("none.dat")), Path("none.dat"));
  EXPECT_EQ(AsSpelledInDirectory(Path("EXP*.DAT")), Path("EXP*.DAT")) << "no wildcard search";
}

}  // namespace
}  // namespace runtime
