#include "playerdb/config.h"

#include <gtest/gtest.h>

#include <string>

#include "playerdb_test.h"
#include "runtime/errors.h"

namespace playerdb {
namespace {

using testing::WriteIn;

struct ConfigCase {
  const char* name;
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
    FAIL() << "no error";
  } catch (const runtime::RunError& err) {
    EXPECT_EQ(err.code(), runtime::kFileNotFound);
  }
}

}  // namespace
}  // namespace playerdb
