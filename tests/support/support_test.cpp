// The shared support itself: a fault here would hide faults everywhere else.
// Its POSIX part is support_posix_test.cpp's.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/test_support.h"

namespace test_support {
namespace {

// Going through u8string makes the path read the bytes as UTF-8 on every platform; a plain char
// string would be taken in the native narrow encoding.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Read-only entries too: on Windows one cannot be removed until it is
// writable again.
TEST(ScratchDir, IsRemovedWithAllItHolds) {
  namespace fs = std::filesystem;
  // Declared outside the block, so the name outlives the directory, whose destructor runs at the
  // closing brace.
  std::string path;
  {
    ScratchDir dir;
    path = dir.path();
    ASSERT_TRUE(fs::create_directories(PathOf(dir.File("a/b"))));
    WriteFile(dir.File("a/b/file"), "x");
    WriteFile(dir.File("\xc3\x84rger.txt"), "y");
    fs::permissions(PathOf(dir.File("a/b/file")), fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    // Entries sorts by byte value: 'a' is 0x61 and comes before 0xC3, the first byte of the other
    // name.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "\xc3\x84rger.txt"}));
    EXPECT_EQ(ReadFile(dir.File("\xc3\x84rger.txt")), "y");
  }
  EXPECT_FALSE(fs::exists(PathOf(path))) << path;
}

TEST(Files, WriteThenReadGivesTheBytesBackExactly) {
  ScratchDir dir;
  // The length is given because the text holds a zero byte; 9 is the eight characters written out
  // and the literal's own closing zero.
  const std::string bytes("a\r\nb\n\0\x1a\xff", 9);
  WriteFile(dir.File("f"), std::string(100, 'x'));
  WriteFile(dir.File("f"), bytes);  // the longer old content goes
  EXPECT_EQ(ReadFile(dir.File("f")), bytes);
  WriteFile(dir.File("f"), "");
  EXPECT_EQ(ReadFile(dir.File("f")), "");
}

TEST(Files, FailuresNameTheFile) {
  ScratchDir dir;
  for (const std::string& path : {dir.File("missing"), dir.File("no/such/dir")}) {
    try {
      ReadFile(path);
      // Reached only if ReadFile returned instead of throwing.
      ADD_FAILURE() << "read " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  try {
    WriteFile(dir.File("no/such/dir"), "x");
    ADD_FAILURE() << "wrote into a missing directory";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("no/such/dir")), std::string::npos);
  }
}

TEST(CodeOf, IsTheThrownErrorNumber) {
  EXPECT_EQ(CodeOf([] { throw runtime::RunError(5, "Reset", "x", "denied"); }), 5);
  // A function that throws nothing gives -1.
  EXPECT_EQ(CodeOf([] {}), -1);
}

}  // namespace
}  // namespace test_support
