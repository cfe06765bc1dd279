#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "runtime/utf8.h"
#include "test_support/cases.h"

namespace runtime {
namespace {

TEST(Cp437, KnownGlyphs) {
  const test_support::TestCase<int, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'},      {0x0F, U'☼'}, {0x10, U'►'}, {0x1F, U'▼'},
      {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'},      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x81, U'ü'},
      {0x9E, U'₧'}, {0xA9, U'⌐'}, {0xB0, U'░'},      {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'},
      {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},      {0xDF, U'▀'}, {0xE1, U'ß'}, {0xE6, U'µ'},
      {0xF8, U'°'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_CASE(Cp437ToUnicode(static_cast<uint8_t>(c.input)), c);
}

TEST(Cp437, EveryByteButZeroComesBackFromItsCharacter) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(ch).second)
        << "two bytes show as U+" << std::hex << static_cast<uint32_t>(ch);
    auto back = UnicodeToCp437(ch);
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
  // 0x00 shows as a blank; a typed blank is the blank byte.
  EXPECT_EQ(UnicodeToCp437(U' '), uint8_t{0x20});
  EXPECT_FALSE(UnicodeToCp437(0).has_value());
}

TEST(Cp437, LookAlikesAndMissingCharacters) {
  EXPECT_EQ(UnicodeToCp437(U'β'), uint8_t{0xE1});
  EXPECT_EQ(UnicodeToCp437(U'μ'), uint8_t{0xE6});
  EXPECT_EQ(UnicodeToCp437(U'Ω'), uint8_t{0xEA});  // capital omega
  EXPECT_EQ(UnicodeToCp437(U'Ω'), uint8_t{0xEA});  // ohm sign
  for (char32_t ch : {U'€', U'Š', U'中', U'\u0085', char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    EXPECT_FALSE(UnicodeToCp437(ch).has_value()) << "U+" << std::hex << static_cast<uint32_t>(ch);
  }
}

TEST(Cp437, Utf8Encoding) {
  const test_support::TestCase<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'é', "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {U'│', "\xE2\x94\x82"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},  // a surrogate is no character
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out;
    runtime::AppendUtf8(out, c.input);
    EXPECT_CASE(out, c);
  }
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB Caf\x82 \x01"), "╔═╗ Café ☺");
  EXPECT_EQ(Cp437ToUtf8(std::string("\0A", 2)), " A");
}

TEST(Cp437, NamesShowConvertedOrByteForByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/bbs/igm/", "/srv/bbs/igm/"},
      {"/srv/bbs/Str\xC3\xB6m dir/igm/", "/srv/bbs/Str\x94m dir/igm/"},
      {"~/`4igm/", "~/`4igm/"},
      {"\xE2\x95\x94\xCE\xB2", "\xC9\xE1"},      // a frame corner, beta as sharp s
      {"\xE2\x82\xAC/\xF0\x9F\x98\x80", "?/?"},  // no euro sign, no emoji in CP437
      {"\x7F\x01", "\x7F\x01"},
      {"/srv/Str\x94m/", "/srv/Str\x94m/"},  // not UTF-8: as it is
      {"\xC3\xB6\x94", "\xC3\xB6\x94"},
  };
  for (const auto& [name, shown] : cases)
    EXPECT_EQ(NameToCp437(name), shown) << ::testing::PrintToString(name);
}

// In a message for the terminal nothing of a name acts on it: C0 controls,
// DEL and NUL as the PC's glyphs, C1 controls and bidirectional overrides
// (which CP437 lacks) as "?", bytes that are not UTF-8 as their CP437 glyphs.
TEST(Cp437, NamesForMessagesHoldNothingATerminalActsOn) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/bbs/igm/", "/srv/bbs/igm/"},
      {"\x1b]0;OWNED\x07\x1b[2J", "\u2190]0;OWNED\u2022\u2190[2J"},
      {std::string("a\0b\x7F\r\n", 6), "a b\u2302\u266A\u25D9"},
      {"\xC2\x9B"
       "2J \xE2\x80\xAEtxt",
       "?2J ?txt"},
      {"\x9B"
       "2J\x1b",
       "\u00A22J\u2190"},
      {"Str\xC3\xB6m ~`4", "Str\u00F6m ~`4"},
  };
  for (const auto& [name, shown] : cases)
    EXPECT_EQ(NameForMessage(name), shown) << ::testing::PrintToString(name);
}

// A glyph two columns wide (or none) would shift the rest of its row on the
// terminal.
TEST(Cp437, EveryGlyphIsOneColumnWide) {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = old ? old : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int b = 0; b < 256; ++b) {
    const auto ch = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(wcwidth(ch), 1) << "byte " << b;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace runtime
