// The JSON reader that import and the journal's reader share: strings and
// their escapes, and what it refuses; a name's text back as its bytes.
#include "playerdb/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/cp437.h"
#include "runtime/utf8.h"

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

// A name's bytes as the definition gives them: each character's CP437 byte,
// U+0000 and the CSV's NUL sign a NUL.
std::string NameByDefinition(std::string_view utf8) {
  const std::optional<std::u32string> chars = runtime::DecodeUtf8(utf8);
  if (!chars) return "(the name is not UTF-8)";
  std::string out;
  for (const char32_t ch : *chars) {
    if (ch == 0 || ch == kCsvNul) {
      out += '\0';
    } else if (const std::optional<uint8_t> b = runtime::UnicodeToCp437(ch)) {
      out += static_cast<char>(*b);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(ch));
      return std::string(ch < 0x20 || ch == 0x7F ? "(a control character (" : "(CP437 has no ") +
             hex + (ch < 0x20 || ch == 0x7F ? ") in a name)" : " in a name)");
    }
  }
  return out;
}

std::string NameRead(std::string_view utf8, std::string& room) {
  std::string why;
  return NameFromText(utf8, room, why) ? room : "(" + why + ")";
}

// Every character, alone and between others, and text that is no UTF-8: the
// reader's bytes or refusal are the definition's, into room used before.
TEST(NameFromTextTest, GivesEveryCharactersByteOrRefusesItAsDefined) {
  std::string room = "left from a name before";
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    std::string one;
    runtime::AppendUtf8(one, ch);
    const std::string text = ch < 0x80 ? one : "A" + one + "\xc3\xa9" + one + "z";
    ASSERT_EQ(NameRead(text, room), NameByDefinition(text)) << static_cast<unsigned>(ch);
  }
  for (const char* text :
       {"\xc3", "a\xc3(", "\xe2\x98", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff",
        "\x80"
        "a",
        "\xf0\x9f\x98"}) {
    EXPECT_EQ(NameRead(text, room), "(the name is not UTF-8)") << text;
    EXPECT_EQ(NameByDefinition(text), "(the name is not UTF-8)") << text;
  }
  // Printable ASCII is itself; the optional form gives the same.
  EXPECT_EQ(NameRead("Sir `%Bob", room), "Sir `%Bob");
  std::string why;
  EXPECT_EQ(NameFromText("\xe2\x98\xbb\xc3\xa9", why), std::optional<std::string>("\x02\x82"));
}

}  // namespace
}  // namespace playerdb
