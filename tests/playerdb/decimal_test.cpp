// Whole numbers as their digits, as std::to_string writes them, at every
// count of digits and both ends of each width.
#include "playerdb/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace playerdb {
namespace {

// The digits written into room filled with a byte no digit is, and that
// the end returned is where they end.
template <class T, class Put>
std::string Written(Put put, T v) {
  char room[64];
  std::memset(room, '#', sizeof room);
  const char* end = put(room, v);
  return std::string(static_cast<const char*>(room), end);
}

TEST(DecimalTest, NumbersAreTheirDigits) {
  std::vector<uint64_t> unsigned_values;
  std::vector<int32_t> signed_values = {std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max(),
                                        std::numeric_limits<int32_t>::min() + 1};
  for (uint64_t v = 0; v <= 100000; ++v) unsigned_values.push_back(v);
  for (uint64_t p = 1; p <= std::numeric_limits<uint64_t>::max() / 10; p *= 10)
    for (uint64_t v : {p - 1, p, p + 1, 10 * p - 1}) unsigned_values.push_back(v);
  unsigned_values.push_back(std::numeric_limits<uint64_t>::max());
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    // Each count of digits alike often.
    const uint64_t v = rng() >> (rng() % 64);
    unsigned_values.push_back(v);
    signed_values.push_back(static_cast<int32_t>(v));
    signed_values.push_back(-static_cast<int32_t>(v & 0x7FFFFFFF));
  }
  for (uint64_t v : unsigned_values) {
    ASSERT_EQ(Written(PutDecimal, v), std::to_string(v));
    ASSERT_EQ(DecimalDigits(v), std::to_string(v).size()) << v;
    if (v <= 255) {
      ASSERT_EQ(Written(PutByte, static_cast<uint8_t>(v)), std::to_string(v));
    }
    if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      signed_values.push_back(static_cast<int32_t>(v));
  }
  for (int32_t v : signed_values) ASSERT_EQ(Written(PutSigned, v), std::to_string(v));
}

// Each writes no more than its room, whatever the number.
TEST(DecimalTest, EachWritesWithinItsRoom) {
  auto extent = [](auto put, auto v) {
    char room[64];
    std::memset(room, '#', sizeof room);
    put(room, v);
    std::size_t last = sizeof room;
    while (last > 0 && room[last - 1] == '#') --last;
    return last;
  };
  for (uint64_t v : {uint64_t{0}, uint64_t{7}, uint64_t{12345678}, uint64_t{123456789},
                     std::numeric_limits<uint64_t>::max()})
    EXPECT_LE(extent(PutDecimal, v), kDecimalRoom) << v;
  for (int32_t v : {0, -1, 99999999, -99999999, 100000000, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max()})
    EXPECT_LE(extent(PutSigned, v), kSignedRoom) << v;
  for (int v : {0, 9, 99, 255}) EXPECT_LE(extent(PutByte, static_cast<uint8_t>(v)), kByteRoom);
}

}  // namespace
}  // namespace playerdb
