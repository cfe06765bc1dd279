// mkplayers, the sample generator as a program, run through the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor_support/editor_harness.h"
#include "sample_db/sample_db.h"

namespace editor {
namespace {

using sample_db::SampleRecords;

TEST(SampleDbTest, ToolWritesTheGeneratorsRecords) {
  if (!testing::FileExists(MKPLAYERS_BINARY)) GTEST_SKIP() << "mkplayers not built";
  testing::TempDir dir;
  const std::string out = dir.File("EXPTRADE.DAT");
  // The arguments are file, count and seed, so this run must match SampleRecords(300, 5) byte for
  // byte.
  const std::string cmd = std::string(MKPLAYERS_BINARY) + " '" + out + "' 300 5";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(testing::ReadFileBytes(out), testing::RecordBytes(SampleRecords(300, 5)));

  // A parser that stopped at the x would take this count as 12; the tool has to exit with a
  // failure instead.
  const std::string bad = std::string(MKPLAYERS_BINARY) + " '" + out + "' 12x 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
}  // namespace editor
