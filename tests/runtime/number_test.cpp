/*
 * Tables of input and expected result pin how strictly typed text and single hex characters turn
 * into numbers: input outside the accepted form gives nullopt or -1, and no part of it is used.
 */
#include "runtime/number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "test_support/cases.h"

namespace runtime {
namespace {

// Leading zeros are dropped and "-0" is plain 0. Any 18-digit number fits int64_t, whose largest
// value has 19 digits. The last row gives its length, or the view would end before the NUL.
TEST(TypedNumber, DigitsWithAMinusInFrontAndNothingElse) {
  const test_support::TestCase<std::string_view, std::optional<int64_t>> cases[] = {
      {"0", 0},
      {"5", 5},
      {"007", 7},
      {"-5", -5},
      {"-0", 0},
      {"32000", 32000},
      {"-2147483648", -2147483648LL},
      {"999999999999999999", 999999999999999999LL},    // 18 digits
      {"-999999999999999999", -999999999999999999LL},  // and a minus
      {"9999999999999999999", std::nullopt},           // 19 digits
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {"+", std::nullopt},
      {"--5", std::nullopt},
      {"5-", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12x", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1,000", std::nullopt},
      {std::string_view("5\0", 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_CASE(TypedNumber(c.input), c);
}

// The refused characters include the neighbours of the accepted ranges: '/' and ':' around the
// digits, '@' and '`' before the letters, 'G' and 'g' after them. '\xC1' is 'A' with the top bit
// set, negative where char is signed.
TEST(HexDigit, EitherCaseAndNothingElse) {
  const test_support::TestCase<char, int> cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15},  {'g', -1},
      {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {'\0', -1}, {'\xC1', -1},
  };
  for (const auto& c : cases) EXPECT_CASE(HexDigit(c.input), c);
}

}  // namespace
}  // namespace runtime
