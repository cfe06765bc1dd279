// The separator rules and the program's own directory.
#include "runtime/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace runtime {
namespace {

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

TEST(ProgramDirectory, IsTheDirectoryThatHoldsThisTestProgram) {
  const std::string dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_NE(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/runtime_tests"));
  EXPECT_EQ(std::filesystem::canonical(dir),
            std::filesystem::canonical(std::string(TEST_PROGRAM_DIR)));
}

}  // namespace
}  // namespace runtime
