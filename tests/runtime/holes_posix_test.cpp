// A sparse file's holes as runtime's file face tells them: where data goes
// on after a hole, and where the hole before a byte starts.
#include <gtest/gtest.h>

#include <string>

#include "runtime/file.h"
#include "test_support/test_support.h"

namespace runtime {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// "abc" at the start, "xyz" at 64 MiB, a hole between; the file ends at
// 128 MiB, a hole after.
class HolesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateNew(dir_.File("SPARSE"), Access::ReadWrite, file_), 0);
    int err = 0;
    ASSERT_EQ(WriteAt(file_, "abc", 3, 0, err), 3);
    ASSERT_EQ(WriteAt(file_, "xyz", 3, 64 * kMiB, err), 3);
    ASSERT_EQ(Truncate(file_, 128 * kMiB), 0);
  }
  test_support::ScratchDir dir_{"korvalin_holes"};
  File file_;
};

TEST_F(HolesTest, NextDataIsWhereTheDataAfterAHoleStarts) {
  struct Case {
    uint64_t at, data;
  } const cases[] = {
      {0, 0},                    // data here
      {2, 2},                    // still in it
      {1 * kMiB, 64 * kMiB},     // in the hole: the data after it
      {64 * kMiB, 64 * kMiB},    // the data itself
      {80 * kMiB, 128 * kMiB},   // only a hole after: the end
      {200 * kMiB, 200 * kMiB},  // past the end
  };
  for (const Case& c : cases) EXPECT_EQ(NextData(file_, c.at), c.data) << c.at;
}

TEST_F(HolesTest, HoleStartBeforeIsWhereTheHoleEndingThereStarts) {
  // The data's end is the file system's block after "abc": a hole starts
  // there, at most a block or two in.
  EXPECT_EQ(HoleStartBefore(file_, 3), 3u);  // data right before
  EXPECT_EQ(HoleStartBefore(file_, 64 * kMiB + 3), 64 * kMiB + 3);
  for (const uint64_t at : {2 * kMiB, 64 * kMiB, 63 * kMiB + 5}) {
    const uint64_t hole = HoleStartBefore(file_, at);
    EXPECT_GE(hole, 3u) << at;
    EXPECT_LE(hole, 64 * 1024u) << at;
  }
  const uint64_t tail = HoleStartBefore(file_, 128 * kMiB);
  EXPECT_GE(tail, 64 * kMiB + 3);
  EXPECT_LE(tail, 64 * kMiB + 64 * 1024);
  // The bytes passed over read as NULs.
  std::string bytes(4096, 'x');
  int err = 0;
  ASSERT_EQ(ReadAt(file_, bytes.data(), bytes.size(), 32 * kMiB, err), 4096);
  EXPECT_EQ(bytes, std::string(4096, '\0'));
}

}  // namespace
}  // namespace runtime
