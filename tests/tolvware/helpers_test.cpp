// Keys, texts and numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "test_support/scripted_keyboard.h"
#include "tolvware/tolvware.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

using tolvware::AInput;

// Feeds fixed input to the unit's key reader and to its small text and number helpers, and
// compares the exact results. The AInput tests queue keys on the scripted keyboard first, call
// AInput with a set of accepted characters, then check the returned character, LastKey and
// last_key_scan in the TolvWare object, and the number of keys left pending. The later tests need
// no such object and pass edge values to free functions. This set holds H, O, Q and R, whose codes
// 72, 79, 81 and 82 are also scan codes of keys without a character.
constexpr char kCommandKeys[] = "1234567890ABCDEFGHIJKLMNOPQRSX][*";

class AInputTest : public ::testing::Test {
 protected:
  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  tolvware::TolvWare tw{scr, kbd};
};

TEST_F(AInputTest, UpperCasesTheKeyAndDropsKeysOutsideTheSet) {
  kbd.Type("y");
  EXPECT_EQ(AInput(tw, "YN"), 'Y');
  EXPECT_EQ(tw.LastKey, 'Y');
  kbd.Type("Y");
  EXPECT_EQ(AInput(tw, "YN"), 'Y');
  // Six keys are read and dropped before n counts: a, b, Enter, Escape, the space and 7. The space
  // also ends the \x1B escape, which would swallow a hex digit.
  kbd.Type("ab\r\x1B 7n");
  EXPECT_EQ(AInput(tw, "YN"), 'N');
  EXPECT_EQ(kbd.Pending(), 0u);
  EXPECT_EQ(tw.LastKey, 'N');
  // Nothing echoed, nothing drawn.
  EXPECT_EQ(scr.RowText(1), std::string(80, ' '));
  EXPECT_EQ(scr.Beeps(), 0);
}

TEST_F(AInputTest, TakesTheNextKeyOnlyAndLeavesTheRest) {
  kbd.Type("xqz");
  EXPECT_EQ(AInput(tw, kCommandKeys), 'X');
  EXPECT_EQ(kbd.Pending(), 2u);
}

TEST_F(AInputTest, EachHalfOfAKeyWithoutACharacterIsTestedOnItsOwn) {
  // The pair is tested as two characters: the 0 is not in the set and is dropped, then 81 matches
  // as Q, so nothing stays pending.
  kbd.Key(ui::scan::kPgDn);  // 0, 81 = "Q"
  EXPECT_EQ(AInput(tw, kCommandKeys), 'Q');
  EXPECT_EQ(kbd.Pending(), 0u);
  kbd.Key(ui::scan::kUp);  // 0, 72 = "H"
  EXPECT_EQ(AInput(tw, kCommandKeys), 'H');
  // F1 is 0, 59 = ";": not in the set, so the next key decides.
  kbd.Key(ui::scan::kF1).Type("]");
  EXPECT_EQ(AInput(tw, kCommandKeys), ']');
}

// The loop must tell End (0, 79) from a typed O: the key set holds both.
TEST_F(AInputTest, SaysWhetherTheKeyArrivedAsAScanCode) {
  struct Case {
    const char* name;
    void (*keys)(test_support::ScriptedKeyboard&);
    char want;
    bool scan;
  };
  // The row with scan code 0 sends 0, 0, O. A reader that only remembered whether the previous
  // byte was 0 would take that O for a scan code; the second 0 has to close the pair.
  const Case cases[] = {
      {"typed O", [](auto& k) { k.Type("o"); }, 'O', false},
      {"End", [](auto& k) { k.Key(ui::scan::kEnd); }, 'O', true},
      {"Insert", [](auto& k) { k.Key(ui::scan::kIns); }, 'R', true},
      {"Page Down", [](auto& k) { k.Key(ui::scan::kPgDn); }, 'Q', true},
      // F1's code is not in the set: the typed key after it decides.
      {"F1 then typed R", [](auto& k) { k.Key(ui::scan::kF1).Type("r"); }, 'R', false},
      // A key whose scan code is 0 is still a pair: the O after it is typed.
      {"scan code 0 then O", [](auto& k) { k.Key(0).Type("O"); }, 'O', false},
      {"Alt+Q then End", [](auto& k) { k.Alt('q').Key(ui::scan::kEnd); }, 'O', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TextScreen s;
    test_support::ScriptedKeyboard k;
    tolvware::TolvWare t{s, k};
    c.keys(k);
    EXPECT_EQ(AInput(t, kCommandKeys), c.want);
    EXPECT_EQ(t.last_key_scan, c.scan);
    EXPECT_EQ(k.Pending(), 0u);
  }
  // Each call starts afresh: a typed key after a scan code is typed.
  kbd.Key(ui::scan::kEnd).Type("O");
  EXPECT_EQ(AInput(tw, kCommandKeys), 'O');
  EXPECT_TRUE(tw.last_key_scan);
  EXPECT_EQ(AInput(tw, kCommandKeys), 'O');
  EXPECT_FALSE(tw.last_key_scan);
}

TEST_F(AInputTest, LastKeyIsZeroWhileWaiting) {
  // A stale value is planted here and another one in seen, so the zero found by the hook can only
  // come from AInput clearing LastKey before it reads.
  tw.LastKey = 'Q';
  kbd.Type("n");
  char seen = 'x';
  kbd.on_read = [&] { seen = tw.LastKey; };
  EXPECT_EQ(AInput(tw, "N"), 'N');
  EXPECT_EQ(seen, '\0');
  EXPECT_EQ(tw.LastKey, 'N');
}

TEST_F(AInputTest, LowerCaseInTheSetNeverMatchesALetterKey) {
  // Both keys become Y, which is not in the set "y", so AInput reads on until the script runs out.
  // A key set therefore has to be written in capitals.
  kbd.Type("yY");
  EXPECT_THROW(AInput(tw, "y"), test_support::ScriptExhausted);
}

TEST_F(AInputTest, CharactersAbove127AreNotUpperCased) {
  // Were 0x84 turned into 0x8E, the first call would stop one key early and the second would never
  // find 0x84. The casts to uint8_t are needed because a signed char holds 0x8E as -114, which is
  // not equal to 142.
  kbd.Char(0x84).Char(0x8E);  // CP437 small and capital a-umlaut
  EXPECT_EQ(static_cast<uint8_t>(AInput(tw, "\x8E")), 0x8E);
  kbd.Char(0x84);
  EXPECT_EQ(static_cast<uint8_t>(AInput(tw, "\x84")), 0x84);
}

TEST(Replicate, RunsOfOneCharacter) {
  EXPECT_EQ(tolvware::Replicate(5, ' '), "     ");
  EXPECT_EQ(tolvware::Replicate(0, ' '), "");
  EXPECT_EQ(tolvware::Replicate(3, '\xC4'), "\xC4\xC4\xC4");
  EXPECT_EQ(tolvware::Replicate(255, 'x'), std::string(255, 'x'));
}

TEST(Comma, GroupsTheDigitsAndNotTheSign) {
  // The sign must not count as a digit: -999 has four characters but gets no comma, -1000 gets
  // one. The smallest value is listed because it has no positive counterpart in 32 bits.
  const struct {
    int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {100, "100"},
      {999, "999"},
      {1000, "1,000"},
      {32000, "32,000"},
      {100000, "100,000"},
      {1000000, "1,000,000"},
      {2000000000, "2,000,000,000"},
      {std::numeric_limits<int32_t>::max(), "2,147,483,647"},
      {-1, "-1"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-1234, "-1,234"},
      {-123456, "-123,456"},
      {-12345678, "-12,345,678"},
      {std::numeric_limits<int32_t>::min(), "-2,147,483,648"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvware::Comma(c.n), c.text) << c.n;
}

// Comma's grouping on 64 bits: the magnitudes beyond 32 bits, up to the
// most negative value.
TEST(GroupedDigits, GroupsSixtyFourBitValues) {
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {2147483648LL, "2,147,483,648"},
      {-2147483649LL, "-2,147,483,649"},
      {1000000000000LL, "1,000,000,000,000"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvware::GroupedDigits(c.n), c.text) << c.n;
}

TEST(N2S, DecimalWithoutPaddingOrSeparators) {
  EXPECT_EQ(tolvware::N2S(0), "0");
  EXPECT_EQ(tolvware::N2S(32000), "32000");
  EXPECT_EQ(tolvware::N2S(-5), "-5");
  EXPECT_EQ(tolvware::N2S(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(tolvware::N2S(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(s2u, OnlyAToZChange) {
  EXPECT_EQ(tolvware::s2u("Bob the builder, 42!"), "BOB THE BUILDER, 42!");
  std::string all;
  // Bytes 1 to 255 make a string of 255 characters, the longest that s2u returns whole: the last
  // check shows 300 characters cut to 255.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string up = tolvware::s2u(all);
  ASSERT_EQ(up.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(all[i]);
    const unsigned char want = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_EQ(static_cast<unsigned char>(up[i]), want) << static_cast<int>(c);
  }
  EXPECT_EQ(tolvware::s2u(std::string(300, 'q')), std::string(255, 'Q'));
}

TEST(S2N, StandardConversionWithRetryOnThePrefix) {
  // Conversion stops at the first character that does not fit and keeps what came before it:
  // "12abc" gives 12, and "--5" gives 0 because no digit precedes the fault. A digit that
  // overflows counts as such a character, so 2147483648 loses its 8 and gives 214748364.
  // Hexadecimal may use all 32 bits, which makes $FFFFFFFF come out as -1.
  const struct {
    const char* text;
    int32_t n;
  } cases[] = {
      {"12", 12},
      {" 7", 7},
      {"   42", 42},
      {"12abc", 12},
      {"7 ", 7},
      {"1 2", 1},
      {"5x", 5},
      {"10", 10},
      {"00", 0},
      {"99", 99},
      {"-5", -5},
      {"+8", 8},
      {"  -42", -42},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"$1G", 1},
      {"", 0},
      {" ", 0},
      {"abc", 0},
      {"ab", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"-$", 0},
      {"$G", 0},
      {"- 5", 0},
      {"--5", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      // Too large for 32 bits: the digits before the one that overflows.
      {"2147483648", 214748364},
      {"-2147483649", -214748364},
      {"99999999999", 999999999},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$123456789", 0x12345678},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvware::S2N(c.text), c.n) << '"' << c.text << '"';
}

}  // namespace
