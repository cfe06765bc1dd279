// The JSON reader that import and the journal's reader share: strings and
// their escapes, and what it refuses.
#include "playerdb/json.h"

#include <gtest/gtest.h>

#include <string>

namespace playerdb {
namespace {

// Each case is parsed from position 0, then either its decoded text is compared or, for a null
// text, a refusal with a non-empty reason is required.
struct StringCase {
  const char* json;
  const char* text;  // nullptr: refused
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, ReadsTheStringOrRefusesIt) {
  const StringCase& c = GetParam();
  std::size_t pos = 0;
  std::string why;
  const std::optional<Json> j = ParseJson(c.json, pos, why);
  // Returning here keeps the null text out of the string comparison below.
  if (c.text == nullptr) {
    EXPECT_FALSE(j) << c.json;
    EXPECT_FALSE(why.empty()) << c.json;
    return;
  }
  // ASSERT stops the case before an empty optional is dereferenced.
  ASSERT_TRUE(j) << c.json << ": " << why;
  EXPECT_EQ(j->type, Json::Type::String);
  EXPECT_EQ(j->text, c.text) << c.json;
}

// Raw literals hand the backslashes to the parser. The pair d83d, de00 gives 0x10000 + 0x3d *
// 0x400 + 0x200 = U+1F600, four UTF-8 bytes; either half alone is refused.
INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringTest,
    ::testing::Values(StringCase{R"("plain")", "plain"}, StringCase{R"("a\"b")", "a\"b"},
                      StringCase{R"("a\\b")", "a\\b"}, StringCase{R"("a\/b")", "a/b"},
                      StringCase{R"("\b\f\n\r\t")", "\b\f\n\r\t"},
                      StringCase{R"("\u00e9")", "\xc3\xa9"},
                      StringCase{R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
                      StringCase{R"("\ud83d")", nullptr}, StringCase{R"("\ude00")", nullptr},
                      StringCase{R"("\x41")", nullptr}, StringCase{R"("\u00g0")", nullptr},
                      StringCase{R"("no end)", nullptr}, StringCase{R"("ends in \)", nullptr}));

}  // namespace
}  // namespace playerdb
