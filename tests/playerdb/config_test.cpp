/*
 * Pins down ReadConfigLine from two sides: what text it takes from a file, and which directory
 * entries it agrees to open. The first table pairs file bytes with the expected name and cut flag,
 * and calls the function directly. The second builds an entry under the configuration file's name,
 * calls the function in a child process and compares the exit code and the text the child leaves
 * in a file. Each test body makes a scratch directory of its own, so no case sees another's files.
 */
#include "playerdb/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "playerdb_test.h"
#include "runtime/errors.h"
#include "test_support/children.h"

namespace playerdb {
namespace {

using testing::WriteIn;

struct ConfigCase {
  const char* name;
  // The file's bytes exactly as written to disk, line ends included; `dir` is what must come back,
  // without them.
  std::string file;
  std::string dir;
  bool cut = false;  // the line was longer than 80 characters
};

class ReadConfigLineTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ReadConfigLineTest, TakesTheFirstLineUpTo80Characters) {
  test_support::ScratchDir tmp;
  const std::string cfg = WriteIn(tmp, CfgName, GetParam().file);
  const ConfigLine line = ReadConfigLine(cfg);
  EXPECT_EQ(line.dir, GetParam().dir);
  EXPECT_EQ(line.cut, GetParam().cut);
  EXPECT_EQ(test_support::ReadFile(cfg), GetParam().file) << "the file is left as it was";
}

// The limit counts characters where the name is UTF-8: in LongUtf8, 78 letters and two 2-byte
// characters make 80 characters in 82 bytes, so only the separator after them is lost. In
// LongNotUtf8 bytes count instead: 78 letters leave room for two of the three 0x94 bytes.
// Exactly80 shows that the line end is not counted, as `cut` stays false.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadConfigLineTest,
    ::testing::Values(
        ConfigCase{"CrLf", "/bbs/vask/\r\n", "/bbs/vask/"},
        ConfigCase{"LfOnly", "/bbs/vask/\n", "/bbs/vask/"},
        ConfigCase{"NoLineEnd", "/bbs/vask/", "/bbs/vask/"},
        ConfigCase{"FurtherLinesIgnored", "/a/\r\n/b/\r\n", "/a/"}, ConfigCase{"EmptyFile", "", ""},
        ConfigCase{"EmptyFirstLine", "\r\n/b/\r\n", ""},
        ConfigCase{"CutAt80", std::string(90, 'd') + "\r\n", std::string(80, 'd'), true},
        ConfigCase{"Exactly80", std::string(80, 'd') + "\r\n", std::string(80, 'd')},
        ConfigCase{"Only81stIsLost", std::string(80, 'd') + "/\r\n", std::string(80, 'd'), true},
        ConfigCase{"81stAndBeyondLost", std::string(79, 'd') + "ef/\r\n",
                   std::string(79, 'd') + "e", true},
        ConfigCase{"Exactly80EndingInTheSeparator", std::string(79, 'd') + "/\r\n",
                   std::string(79, 'd') + "/"},
        // 80 characters of UTF-8 are more than 80 bytes; a name
        // that is not UTF-8 is cut at 80 bytes.
        ConfigCase{"LongUtf8", std::string(78, 'd') + "\xC3\xB6\xC3\xB6/\r\n",
                   std::string(78, 'd') + "\xC3\xB6\xC3\xB6", true},
        ConfigCase{"Utf8Of80Characters", std::string(78, 'd') + "\xC3\xB6/\r\n",
                   std::string(78, 'd') + "\xC3\xB6/"},
        // An editor's UTF-8 byte-order mark is no part of the name, and
        // takes nothing of its 80 characters; further on it is.
        ConfigCase{"ByteOrderMark", "\xEF\xBB\xBF/bbs/vask/\r\n", "/bbs/vask/"},
        ConfigCase{"ByteOrderMarkAndNothingElse", "\xEF\xBB\xBF\r\n", ""},
        ConfigCase{"ByteOrderMarkBefore80", "\xEF\xBB\xBF" + std::string(80, 'd') + "\r\n",
                   std::string(80, 'd')},
        ConfigCase{"ByteOrderMarkInside", "/bbs/\xEF\xBB\xBFvask/\r\n", "/bbs/\xEF\xBB\xBFvask/"},
        ConfigCase{"LongNotUtf8", std::string(78, 'd') + "\x94\x94\x94/\r\n",
                   std::string(78, 'd') + "\x94\x94", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadConfigLine, MissingFileIsFileNotFound) {
  test_support::ScratchDir tmp;
  try {
    ReadConfigLine(tmp.File(CfgName));
    // Reached only when nothing was thrown; without it a call that returned normally would pass
    // the test.
    FAIL() << "no error";
  } catch (const runtime::RunError& err) {
    EXPECT_EQ(err.code(), runtime::kFileNotFound);
  }
}

// The configuration file lies in the current directory, which other users
// may be able to write; it is opened as the database is. Each case runs in
// a child that an alarm ends, so an open that blocks fails the case.
struct EntryCase {
  const char* name;
  bool needs_root;  // only root can give a link to another user (lchown)
  // Makes the entry at `cfg`, in the parent before the fork; false means it could not be made,
  // which fails the case.
  std::function<bool(const test_support::ScratchDir&, const std::string& cfg)> make;
  int code;          // 0: it is read
  std::string says;  // the end of the report, or the line read
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of dumping the
// struct's bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigEntryTest : public ::testing::TestWithParam<EntryCase> {};

// A relative target is resolved from the link's own directory, so "pipe" means the one beside
// `name`, wherever the test runs.
bool Link(const std::string& target, const std::string& name) {
  return ::symlink(target.c_str(), name.c_str()) == 0;
}

// lchown changes the owner of the link itself; chown would follow it and change the target's.
bool ForeignLink(const std::string& target, const std::string& name) {
  return Link(target, name) &&
         ::lchown(name.c_str(), test_support::kNobody, test_support::kNogroup) == 0;
}

TEST_P(ConfigEntryTest, IsReadOnlyWhenARegularFileOrALinkOfOurOwn) {
  const EntryCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  test_support::ScratchDir tmp;
  WriteIn(tmp, "module.cfg", "/bbs/vask/\r\n");
  // What a link must never bring into a message.
  WriteIn(tmp, "shadow", "root:$6$secret:19000:0:99999:7:::\n");
  ::chmod(tmp.File("shadow").c_str(), 0600);
  const std::string cfg = tmp.File(CfgName);
  ASSERT_TRUE(c.make(tmp, cfg));
  // The child's memory is its own after the fork, so the text comes back through this file and the
  // error number through the exit code.
  const std::string out = tmp.File("out");
  const int code = test_support::Join(test_support::Spawn([&] {
    ::alarm(10);
    std::string said;
    int rc = 0;
    try {
      said = ReadConfigLine(cfg).dir;
    } catch (const runtime::RunError& err) {
      said = err.Report();
      rc = err.code();
    }
    test_support::WriteFile(out, said);
    return rc;
  }));
  // Checked before `out` is read: a child ended by the alarm never got as far as writing it.
  ASSERT_NE(code, test_support::kChildKilled) << "the open blocked";
  EXPECT_EQ(code, c.code);
  const std::string said = test_support::ReadFile(out);
  if (c.code == 0) {
    EXPECT_EQ(said, c.says);
  } else {
    // For the Directory case this is "Runtime error 5 at open: ", the path, then ": a directory,
    // not a regular file".
    EXPECT_EQ(said, "Runtime error " + std::to_string(c.code) + " at open: " + cfg + ": " + c.says);
  }
  // Root can read the shadow file despite its mode 0600, so in the case that links to it only the
  // refusal of the link keeps its line out.
  EXPECT_EQ(said.find("secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ConfigEntryTest,
    ::testing::Values(
        EntryCase{
            "Fifo", false,
            [](const auto&, const std::string& cfg) { return ::mkfifo(cfg.c_str(), 0666) == 0; }, 5,
            "a named pipe (FIFO), not a regular file"},
        EntryCase{
            "Directory", false,
            [](const auto&, const std::string& cfg) { return ::mkdir(cfg.c_str(), 0755) == 0; }, 5,
            "a directory, not a regular file"},
        EntryCase{"OwnLinkToAFifo", false,
                  [](const test_support::ScratchDir& d, const std::string& cfg) {
                    // The link's owner is acceptable here, so it is the type of the target that
                    // must be refused, and the report names both.
                    return ::mkfifo(d.File("pipe").c_str(), 0666) == 0 && Link("pipe", cfg);
                  },
                  5, "a symbolic link to pipe, a named pipe (FIFO), not a regular file"},
        EntryCase{"OwnLinkIsFollowed", false,
                  [](const auto&, const std::string& cfg) { return Link("module.cfg", cfg); }, 0,
                  "/bbs/vask/"},
        EntryCase{"AnotherUsersLinkToShadow", true,
                  [](const test_support::ScratchDir& d, const std::string& cfg) {
                    return ForeignLink(d.File("shadow"), cfg);
                  },
                  5, "a symbolic link owned by another user (uid 65534), not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace playerdb
