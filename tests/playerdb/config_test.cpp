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
};

class ReadIGMDirTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ReadIGMDirTest, TakesTheFirstLineUpTo80Characters) {
  test_support::ScratchDir tmp;
  const std::string cfg = WriteIn(tmp, CfgName, GetParam().file);
  EXPECT_EQ(ReadIGMDir(cfg), GetParam().dir);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadIGMDirTest,
    ::testing::Values(ConfigCase{"CrLf", "/bbs/vask/\r\n", "/bbs/vask/"},
                      ConfigCase{"LfOnly", "/bbs/vask/\n", "/bbs/vask/"},
                      ConfigCase{"NoLineEnd", "/bbs/vask/", "/bbs/vask/"},
                      ConfigCase{"FurtherLinesIgnored", "/a/\r\n/b/\r\n", "/a/"},
                      ConfigCase{"EmptyFile", "", ""},
                      ConfigCase{"EmptyFirstLine", "\r\n/b/\r\n", ""},
                      ConfigCase{"CutAt80", std::string(90, 'd') + "\r\n", std::string(80, 'd')},
                      // 80 characters of UTF-8 are more than 80 bytes; a name
                      // that is not UTF-8 is cut at 80 bytes.
                      ConfigCase{"LongUtf8", std::string(78, 'd') + "\xC3\xB6\xC3\xB6/\r\n",
                                 std::string(78, 'd') + "\xC3\xB6\xC3\xB6"},
                      ConfigCase{"LongNotUtf8", std::string(78, 'd') + "\x94\x94\x94/\r\n",
                                 std::string(78, 'd') + "\x94\x94"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadIGMDir, MissingFileIsFileNotFound) {
  test_support::ScratchDir tmp;
  try {
    ReadIGMDir(tmp.File(CfgName));
    FAIL() << "no error";
  } catch (const runtime::RunError& err) {
    EXPECT_EQ(err.code(), runtime::kFileNotFound);
  }
}

}  // namespace
}  // namespace playerdb
