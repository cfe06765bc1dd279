#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace runtime {
namespace {

TEST(Utf8, DecodeTakesOnlyValidUtf8) {
  EXPECT_EQ(DecodeUtf8(""), std::u32string());
  EXPECT_EQ(DecodeUtf8("Str\xC3\xB6m \xE2\x95\x94\xF0\x9F\x98\x80"), U"Ström ╔😀");
  EXPECT_EQ(DecodeUtf8(std::string_view("a\0b", 3)), std::u32string(U"a\0b", 3));
  for (const std::string bad : {
           "\x94",              // a CP437 byte
           "Str\x94m",          // among ASCII
           "\xC3",              // cut short
           "\xC3\x41",          // no continuation
           "\xB6",              // a continuation alone
           "\xC0\xAF",          // overlong '/'
           "\xE0\x80\xAF",      // overlong '/'
           "\xED\xA0\x80",      // a surrogate
           "\xF4\x90\x80\x80",  // above U+10FFFF
           "\xFF",
       })
    EXPECT_FALSE(DecodeUtf8(bad)) << ::testing::PrintToString(bad);
}

TEST(Utf8, PrefixEndsAtTheFirstByteNoCharacterTakes) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"Str\xC3\xB6m", 6},
      {"Str\x94m", 3},
      {"ab\xE2\x82", 2},                // cut short at the end
      {"\xF0\x9F\x98\x80\xC0\xAF", 4},  // an overlong form after an emoji
      {"a\xC2\x9B\x9B", 3},             // U+009B is a character; its byte alone is none
  };
  for (const auto& [text, prefix] : cases)
    EXPECT_EQ(Utf8Prefix(text), prefix) << ::testing::PrintToString(text);
}

}  // namespace
}  // namespace runtime
