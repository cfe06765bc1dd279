// A row of a table of cases, as tvision's tests have it: what goes in and
// what should come out, and one check that names the input when a row
// fails.
//
//   const TestCase<std::string_view, std::optional<int64_t>> cases[] = {
//       {"5", 5}, {"+5", std::nullopt}};
//   for (const auto& c : cases) EXPECT_CASE(TypedNumber(c.input), c);
#pragma once

#include <gtest/gtest.h>

namespace test_support {

template <class Input, class Expected>
struct TestCase {
  Input input;
  Expected expected;
};

}  // namespace test_support

// `actual`, computed from `c.input`, is `c.expected`.
#define EXPECT_CASE(actual, c) \
  EXPECT_EQ(actual, (c).expected) << "input: " << ::testing::PrintToString((c).input)
