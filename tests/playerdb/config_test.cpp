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
                      ConfigCase{"CutAt80", std::string(90, 'd') + "\r\n", std::string(80, 'd')}),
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
