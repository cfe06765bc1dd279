// The colour writer on a real TextScreen: characters, attributes, cursor.
#include <gtest/gtest.h>

#include <string>

#include "test_support/scripted_keyboard.h"
#include "tolvware/tolvware.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

using tolvware::Cwrite;
using tolvware::Cwriteln;
using tolvware::CWritelnC;
using tolvware::CwriteXY;
using ui::MakeAttr;

constexpr uint8_t kGreyOnBlack = 0x07;  // the screen's attribute at start

class ColourWriter : public ::testing::Test {
 protected:
  // `n` characters of row `y` from column `x`.
  std::string Shown(int x, int y, int n) const { return scr.RowText(y).substr(x - 1, n); }
  void ExpectCursor(int x, int y) const {
    EXPECT_EQ(scr.WhereX(), x);
    EXPECT_EQ(scr.WhereY(), y);
  }
  void ExpectRowBlank(int y) const { EXPECT_EQ(scr.RowText(y), std::string(80, ' ')); }

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  // Must stay below scr and kbd: members are initialised in the order of declaration, and tw is
  // built from both.
  tolvware::TolvWare tw{scr, kbd};
};

// ----- Colour codes --------------------------------------------------------

struct ColourCase {
  const char* text;  // ends in the one character "X" that shows
  uint8_t start;
  uint8_t expected;
};

// Each code is tried as written and with its command letter in lower case.
const ColourCase kTildeColourCases[] = {
    // ~B: background := h mod 8, foreground and blink stay.
    {"~B4X", MakeAttr(15, 0), MakeAttr(15, 4)},
    {"~BCX", MakeAttr(14, 1, true), MakeAttr(14, 4, true)},
    {"~BfX", MakeAttr(2, 0), MakeAttr(2, 7)},
    {"~B8X", MakeAttr(9, 5), MakeAttr(9, 0)},
    {"~BzX", MakeAttr(9, 5, true), MakeAttr(9, 0, true)},  // not hex: 0
    // ~C: background digit, foreground digit; background 8-F blinks.
    {"~C1FX", MakeAttr(7, 0), MakeAttr(15, 1)},
    {"~C4EX", MakeAttr(7, 0), MakeAttr(14, 4)},
    {"~C9EX", MakeAttr(7, 0), MakeAttr(14, 1, true)},
    {"~C0BX", MakeAttr(14, 1, true), MakeAttr(11, 0)},
    {"~Cf0X", MakeAttr(7, 0), MakeAttr(0, 7, true)},
    {"~C8fX", MakeAttr(7, 0), MakeAttr(15, 0, true)},
    {"~CgGX", MakeAttr(7, 3, true), MakeAttr(0, 0)},
    // ~F: foreground := h, blink off, background stays.
    {"~F7X", MakeAttr(14, 1, true), MakeAttr(7, 1)},
    {"~FcX", MakeAttr(1, 6), MakeAttr(12, 6)},
    {"~FqX", MakeAttr(15, 2, true), MakeAttr(0, 2)},
};

TEST_F(ColourWriter, TildeColourCodesSetTheAttributeOfWhatFollows) {
  for (const ColourCase& c : kTildeColourCases) {
    for (const bool lower : {false, true}) {
      std::string text = c.text;
      // Only the command letter changes, as in 'B' - 'A' + 'a' = 'b'; the argument characters
      // after it stay as the table has them.
      if (lower) text[1] = static_cast<char>(text[1] - 'A' + 'a');
      SCOPED_TRACE(text);
      // SetMode blanks the screen and homes the cursor before the case's own attribute is set. The
      // second cell therefore still holds a blank in the start attribute unless Cwrite wrote more
      // than the X.
      scr.SetMode(ui::TextScreen::kStartMode);
      scr.SetAttr(c.start);
      Cwrite(tw, text);
      EXPECT_EQ(scr.At(1, 1), (ui::Cell{'X', c.expected}));
      EXPECT_EQ(scr.At(2, 1), (ui::Cell{' ', kGreyOnBlack}));
      EXPECT_EQ(scr.Attr(), c.expected);
      ExpectCursor(2, 1);
    }
  }
}

TEST_F(ColourWriter, CodesTakeEffectExactlyWhereTheyStand) {
  scr.SetAttr(MakeAttr(7, 0));
  // ~C9E gives background 9 - 8 = 1 with blink and foreground 14. ~BC gives 12 mod 8 = 4 as the
  // background and keeps foreground 7 from the ~F7 before it.
  Cwrite(tw, "A~C9EHi~F7B~BCc");
  EXPECT_EQ(scr.At(1, 1), (ui::Cell{'A', MakeAttr(7, 0)}));
  EXPECT_EQ(scr.At(2, 1), (ui::Cell{'H', MakeAttr(14, 1, true)}));
  EXPECT_EQ(scr.At(3, 1), (ui::Cell{'i', MakeAttr(14, 1, true)}));
  // ~F7 ends the blink and keeps the blue background.
  EXPECT_EQ(scr.At(4, 1), (ui::Cell{'B', MakeAttr(7, 1)}));
  EXPECT_EQ(scr.At(5, 1), (ui::Cell{'c', MakeAttr(7, 4)}));
  ExpectCursor(6, 1);
}

TEST_F(ColourWriter, TextWithoutCodesIsWrittenUnchangedInTheCurrentColour) {
  scr.SetAttr(MakeAttr(10, 5));
  Cwrite(tw, "Hello, world \xB0\xFF");
  EXPECT_EQ(Shown(1, 1, 15), "Hello, world \xB0\xFF");
  for (int x = 1; x <= 15; ++x) EXPECT_EQ(scr.At(x, 1).attr, MakeAttr(10, 5)) << x;
  ExpectCursor(16, 1);
}

TEST_F(ColourWriter, KdcLeavesATextWithoutTildesToItsCallerAndWritesTheRest) {
  // KDC returns a text with no tilde unwritten, and the caller has to write it; an empty result
  // here means that KDC wrote the text itself.
  EXPECT_EQ(tolvware::KDC(tw, "plain `1text"), "plain `1text");
  ExpectRowBlank(1);
  ExpectCursor(1, 1);
  EXPECT_EQ(tolvware::KDC(tw, "ab~F4cd"), "");
  EXPECT_EQ(Shown(1, 1, 4), "abcd");
  // With backtick codes on, a text whose codes all vanish comes back as it is.
  tw.UseLordColors = true;
  // `B is a known code and goes whole, while before q only the backtick goes. No tilde is left
  // after that, so the translated text is returned, not the original.
  EXPECT_EQ(tolvware::KDC(tw, "x`By`qz"), "xyqz");
}

TEST_F(ColourWriter, ATildeBeforeAnyOtherCharacterIsDroppedAlone) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"~Qabc", "Qabc"}, {"50~Q", "50Q"}, {"~ a", " a"}, {"a~1b", "a1b"},
      {"~~F4x", "x"},    {"abc~", "abc"}, {"~", ""},     {"~~", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    scr.SetMode(ui::TextScreen::kStartMode);
    Cwrite(tw, c.text);
    const std::string shown = c.shown;
    // The whole row is compared, so a character left over behind the text would show as well.
    EXPECT_EQ(Shown(1, 1, 80), shown + std::string(80 - shown.size(), ' '));
    ExpectCursor(1 + static_cast<int>(shown.size()), 1);
  }
  // "~~F4x": the second tilde starts a code of its own.
  scr.SetMode(ui::TextScreen::kStartMode);
  Cwrite(tw, "~~F4x");
  EXPECT_EQ(scr.At(1, 1), (ui::Cell{'x', MakeAttr(4, 0)}));
}

// A code cut short by the end of the text is removed and changes nothing.
TEST_F(ColourWriter, TruncatedCodesAtTheEndChangeNothing) {
  // B and F need one argument character, C, X and Y need two. After ~C1 the attribute must still
  // be 3 on 2: the one digit present is not applied.
  for (const char* tail : {"~B", "~C", "~C1", "~F", "~X", "~X1", "~Y", "~Y2", "~c", "~x5"}) {
    SCOPED_TRACE(tail);
    scr.SetMode(ui::TextScreen::kStartMode);
    scr.SetAttr(MakeAttr(3, 2));
    Cwrite(tw, std::string("ab") + tail);
    EXPECT_EQ(Shown(1, 1, 80), "ab" + std::string(78, ' '));
    EXPECT_EQ(scr.Attr(), MakeAttr(3, 2));
    ExpectCursor(3, 1);
  }
}

// ----- Cursor and clear codes ------------------------------------------------

struct MoveCase {
  const char* text;
  int from_x, from_y;
  int to_x, to_y;
};

// The two characters after the letter are read as one number. A blank on either side is allowed, $
// starts a hexadecimal number ($A is 10), and reading stops at a character that does not fit, so
// 5x is 5.
const MoveCase kMoveCases[] = {
    {"~X10", 3, 4, 10, 4},
    {"~x10", 3, 4, 10, 4},
    {"~Y05", 3, 2, 3, 5},
    {"~y05", 3, 2, 3, 5},
    {"~X 7", 20, 9, 7, 9},
    {"~X80", 1, 1, 80, 1},
    {"~Y25", 9, 1, 9, 25},
    {"~X01", 50, 3, 1, 3},
    {"~X7 ", 20, 9, 7, 9},
    {"~Y$A", 4, 1, 4, 10},
    {"~X5x", 20, 9, 5, 9},
    // Outside the screen, and texts that are no number, leave it where it is.
    {"~X00", 12, 6, 12, 6},
    {"~X99", 12, 6, 12, 6},
    {"~X81", 12, 6, 12, 6},
    {"~Xab", 12, 6, 12, 6},
    {"~X-5", 12, 6, 12, 6},
    {"~Y00", 12, 6, 12, 6},
    {"~Y26", 12, 6, 12, 6},
    {"~Y99", 12, 6, 12, 6},
    {"~Yab", 12, 6, 12, 6},
    {"~Y-1", 12, 6, 12, 6},
};

TEST_F(ColourWriter, PositionCodesMoveTheCursorWithinTheScreen) {
  for (const MoveCase& c : kMoveCases) {
    SCOPED_TRACE(c.text);
    scr.SetMode(ui::TextScreen::kStartMode);
    scr.GotoXY(c.from_x, c.from_y);
    Cwrite(tw, c.text);
    ExpectCursor(c.to_x, c.to_y);
    // All rows stay blank: the argument characters are consumed, also when the move itself is
    // refused.
    for (int y = 1; y <= 25; ++y) ExpectRowBlank(y);
  }
}

TEST_F(ColourWriter, ColumnCodeWritesOnTheSameRow) {
  scr.GotoXY(1, 3);
  Cwrite(tw, "A~X10B");
  EXPECT_EQ(scr.At(1, 3).ch, 'A');
  EXPECT_EQ(Shown(2, 3, 8), std::string(8, ' '));
  EXPECT_EQ(scr.At(10, 3).ch, 'B');
  ExpectCursor(11, 3);
}

TEST_F(ColourWriter, ClearScreenCodeClearsInTheCurrentColourAndHomes) {
  // Every cell starts as something other than the expected blank, in another colour, so a cell
  // that the clear missed is found.
  for (int y = 1; y <= 25; ++y) scr.PutText(1, y, std::string(80, 'Q'), MakeAttr(4, 6));
  scr.GotoXY(30, 12);
  Cwrite(tw, "~C1F~wHi");
  EXPECT_EQ(scr.At(1, 1), (ui::Cell{'H', MakeAttr(15, 1)}));
  EXPECT_EQ(scr.At(2, 1), (ui::Cell{'i', MakeAttr(15, 1)}));
  for (int y = 1; y <= 25; ++y) {
    // Hi takes the first two cells of row 1, so the blanks begin at column 3 there.
    for (int x = (y == 1 ? 3 : 1); x <= 80; ++x) {
      ASSERT_EQ(scr.At(x, y), (ui::Cell{' ', MakeAttr(15, 1)})) << x << "," << y;
    }
  }
  ExpectCursor(3, 1);
}

TEST_F(ColourWriter, ClearToEndOfLineCodeKeepsTheCursorAndOtherRows) {
  scr.PutText(1, 4, std::string(80, 'Q'), kGreyOnBlack);
  scr.PutText(1, 5, std::string(80, 'R'), kGreyOnBlack);
  scr.GotoXY(3, 4);
  Cwrite(tw, "~C20~z");
  EXPECT_EQ(Shown(1, 4, 2), "QQ");
  EXPECT_EQ(scr.At(2, 4).attr, kGreyOnBlack);
  // The clear includes the cursor's own column 3 and uses the colour that ~C20 has just set,
  // foreground 0 on background 2.
  for (int x = 3; x <= 80; ++x) ASSERT_EQ(scr.At(x, 4), (ui::Cell{' ', MakeAttr(0, 2)})) << x;
  EXPECT_EQ(scr.RowText(5), std::string(80, 'R'));
  ExpectCursor(3, 4);
}

// ----- Backtick codes ----------------------------------------------------------

struct BacktickCase {
  char code;
  int fg;
};

// The digits 1 to 9 stand for themselves, 0 for 10, and the signs ! @ # $ % go on from 11 to 15.
const BacktickCase kBacktickCases[] = {
    {'1', 1}, {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},  {'8', 8},
    {'9', 9}, {'0', 10}, {'!', 11}, {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15},
};

TEST_F(ColourWriter, BacktickColourCodesGiveTheirForegroundOnBlack) {
  tw.UseLordColors = true;
  for (const BacktickCase& c : kBacktickCases) {
    SCOPED_TRACE(c.code);
    const std::string text = std::string("`") + c.code + "X";
    // The foreground as a hex digit: for ! it is 11, so B, and the translation is ~C0B.
    const char digit = "0123456789ABCDEF"[c.fg];
    EXPECT_EQ(tolvware::Lord2KDC(text), std::string("~C0") + digit + "X");
    scr.SetMode(ui::TextScreen::kStartMode);
    // Starting from a blinking attribute on background 3 shows that the code resets the background
    // and the blink, not the foreground alone.
    scr.SetAttr(MakeAttr(7, 3, true));
    Cwrite(tw, text);
    EXPECT_EQ(scr.At(1, 1), (ui::Cell{'X', MakeAttr(c.fg, 0)}));
    ExpectCursor(2, 1);
  }
}

TEST_F(ColourWriter, BacktickCodesAreOrdinaryTextWhileLordColoursAreOff) {
  scr.SetAttr(MakeAttr(7, 3));
  Cwrite(tw, "`0Hello");
  EXPECT_EQ(Shown(1, 1, 8), "`0Hello ");
  EXPECT_EQ(scr.At(3, 1).attr, MakeAttr(7, 3));
}

TEST_F(ColourWriter, LordNameShowsInItsColours) {
  tw.UseLordColors = true;
  Cwrite(tw, "`0Hello");
  EXPECT_EQ(Shown(1, 1, 6), "Hello ");
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(scr.At(x, 1).attr, MakeAttr(10, 0)) << x;
}

TEST(Lord2KDC, OtherCodesAndStrayBackticks) {
  // A backtick code is replaced when it is a colour, removed whole when it is `b or `B, and
  // otherwise loses its backtick alone. In ``1x the first backtick goes and the second still
  // starts the code `1.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a`Bc", "ac"},
      {"a`bc", "ac"},
      {"a`Zq", "aZq"},
      {"`", ""},
      {"abc`", "abc"},
      {"``1x", "~C01x"},
      {"```", ""},
      {"`~", "~"},
      {"`%Bob`0", "~C0FBob~C0A"},
      {"no codes", "no codes"},
      {"`$`b`@", "~C0E~C0C"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvware::Lord2KDC(c.in), c.out) << c.in;
}

TEST(Lord2KDC, GrowingTextLosesItsEndAt255Characters) {
  std::string text;
  // 127 codes of two characters and the x make 255, the longest input taken. Each code grows to
  // four, so the full result would be 509 characters; the first 255 hold 63 whole codes (252) and
  // ~C0.
  for (int i = 0; i < 127; ++i) text += "`1";
  text += "x";
  ASSERT_EQ(text.size(), 255u);
  std::string full;
  for (int i = 0; i < 127; ++i) full += "~C01";
  full += "x";
  const std::string out = tolvware::Lord2KDC(text);
  EXPECT_EQ(out, full.substr(0, 255));

  // What is cut off leaves "~C0" at the very end, which changes nothing.
  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  tolvware::TolvWare tw{scr, kbd};
  tw.UseLordColors = true;
  scr.SetAttr(MakeAttr(2, 5));
  Cwrite(tw, text + "more");
  // The last whole ~C01 decides the colour: foreground 1 on 0. The x and the added word lie beyond
  // the cut, so no cell is written.
  EXPECT_EQ(scr.Attr(), MakeAttr(1, 0));
  EXPECT_EQ(scr.RowText(1), std::string(80, ' '));
  EXPECT_EQ(scr.WhereX(), 1);
}

TEST(Lord2KDC, InputBeyond255CharactersIsCut) {
  EXPECT_EQ(tolvware::Lord2KDC(std::string(300, 'a')), std::string(255, 'a'));
  // The backtick at 256 is gone before translation.
  EXPECT_EQ(tolvware::Lord2KDC(std::string(255, 'a') + "`1"), std::string(255, 'a'));
}

// ----- NoColor ---------------------------------------------------------------

TEST_F(ColourWriter, NoColorRemovesExactlyTheCodes) {
  const struct {
    const char* in;
    bool lord;
    const char* out;
  } cases[] = {
      {"~C0FName~Z", false, "Name"},
      {"`%Bob`0", true, "Bob"},
      {"`%Bob`0", false, "`%Bob`0"},
      {"50~Q", false, "50Q"},
      {"~B1~f2~X10~y05~W~Za", false, "a"},
      {"~~F4x", false, "x"},
      {"ab~C1", false, "ab"},
      {"~X", false, ""},
      {"~", false, ""},
      {"`", true, ""},
      {"a~C`1b", true, "a01b"},  // translated first: ~C takes "~C" as its digits
      {"x~Cy", false, "x"},      // ~C eats two characters whatever they are
  };
  for (const auto& c : cases) {
    // The result depends on this setting: `%Bob`0 is cut to Bob with it on and returned unchanged
    // with it off.
    tw.UseLordColors = c.lord;
    EXPECT_EQ(tolvware::NoColor(tw, c.in), c.out) << c.in << (c.lord ? " (LORD colours)" : "");
  }
}

// ----- Names ------------------------------------------------------------------

// A player's name, written as a name, shows its own characters one after
// another from where it starts and changes no other cell: the codes that
// clear or move are dropped as a tilde before an unknown letter is, so
// their letter and arguments show as text. Colours still act.
struct NameCase {
  const char* name;
  const char* shown;
  uint8_t last_attr;  // of the last character shown
};

// The colour starts as 11 on 0, from the `! that the test puts in front. In ~B4~W~F2x the
// background becomes 4, ~W only loses its tilde and shows as W, and ~F2 sets foreground 2, so the
// x ends as 2 on 4.
const NameCase kHostileNames[] = {
    {"~Y13~X5699,999", "Y13X5699,999", MakeAttr(11, 0)},
    {"~W~Y05~X01FAKE", "WY05X01FAKE", MakeAttr(11, 0)},
    {"~w~y05~x01fake", "wy05x01fake", MakeAttr(11, 0)},
    {"Bob~Z", "BobZ", MakeAttr(11, 0)},
    {"~x 7A~Y", "x 7AY", MakeAttr(11, 0)},
    {"~~X10", "X10", MakeAttr(11, 0)},
    {"`~X10", "X10", MakeAttr(11, 0)},
    {"~X1", "X1", MakeAttr(11, 0)},
    {"~C1FB~Y01ob", "BY01ob", MakeAttr(15, 1)},
    {"`@Ann~X01`%Z", "AnnX01Z", MakeAttr(15, 0)},
    {"~B4~W~F2x", "Wx", MakeAttr(2, 4)},
    {"~Qabc~", "Qabc", MakeAttr(11, 0)},
};

TEST_F(ColourWriter, ANameWritesOnlyItsOwnCharactersAndKeepsItsColours) {
  tw.UseLordColors = true;
  for (const NameCase& c : kHostileNames) {
    SCOPED_TRACE(c.name);
    // The letter depends on both column and row, so text written in the wrong place, a clear or a
    // scroll would change cells that are compared later.
    for (int y = 1; y <= ui::TextScreen::kRows; ++y)
      for (int x = 1; x <= ui::TextScreen::kCols; ++x)
        scr.Put(x, y, ui::Cell{static_cast<uint8_t>('a' + (x + y) % 26), MakeAttr(y % 8, 1)});
    const ui::TextScreen before = scr;
    const std::string name = std::string("`!") + c.name;  // as the record screen writes it
    const std::string shown = c.shown;
    const int len = static_cast<int>(shown.size());
    EXPECT_EQ(tolvware::NoColor(tw, name, tolvware::Codes::Name), shown);

    CwriteXY(tw, 25, 4, name, tolvware::Codes::Name);
    EXPECT_EQ(Shown(25, 4, len), shown);
    EXPECT_EQ(scr.At(25 + len - 1, 4).attr, c.last_attr);
    ExpectCursor(25 + len, 4);
    for (int y = 1; y <= ui::TextScreen::kRows; ++y) {
      for (int x = 1; x <= ui::TextScreen::kCols; ++x) {
        // For BobZ, len is 4: columns 25 to 28 of row 4 are the name's, and the cursor ends at 29.
        if (y == 4 && x >= 25 && x < 25 + len) continue;
        ASSERT_EQ(scr.At(x, y), before.At(x, y)) << "cell " << x << "," << y;
      }
    }
  }
}

TEST_F(ColourWriter, ANameCentredOrEndingItsLineMovesOnlyAsItsWidthSays) {
  tw.UseLordColors = true;
  scr.GotoXY(1, 7);
  CWritelnC(tw, "~X01~Y01Zed", tolvware::Codes::Name);  // 9 shown: from column 36
  EXPECT_EQ(Shown(36, 7, 9), "X01Y01Zed");
  // Had ~Y01 acted, the line would have ended on row 2 instead of row 8.
  ExpectCursor(1, 8);
  ExpectRowBlank(1);
  Cwriteln(tw, "~Zx", tolvware::Codes::Name);
  EXPECT_EQ(Shown(1, 8, 2), "Zx");
  ExpectCursor(1, 9);
  // KDC as a name hands a text without tildes back, as it does any text,
  // and writes the others itself.
  EXPECT_EQ(tolvware::KDC(tw, "Plain", tolvware::Codes::Name), "Plain");
  // The text handed back above was not written, so this one starts at column 1 of row 9.
  EXPECT_EQ(tolvware::KDC(tw, "~X01q", tolvware::Codes::Name), "");
  EXPECT_EQ(Shown(1, 9, 4), "X01q");
}

TEST_F(ColourWriter, OutsideANameEveryCodeStillActs) {
  tw.UseLordColors = true;
  scr.GotoXY(1, 3);
  Cwrite(tw, "A~X10B~Y05C");
  EXPECT_EQ(Shown(1, 3, 1), "A");
  EXPECT_EQ(Shown(10, 3, 1), "B");
  // ~Y05 changes the row and keeps the column, which is 11 after B.
  EXPECT_EQ(Shown(11, 5, 1), "C");
  // ~Y takes 13 and ~X takes 56 as their arguments, which leaves 99,999.
  EXPECT_EQ(tolvware::NoColor(tw, "~Y13~X5699,999"), "99,999");
}

// ----- Line writers ------------------------------------------------------------

TEST_F(ColourWriter, CwritelnEndsTheLineAndScrollsAtTheBottom) {
  scr.GotoXY(5, 7);
  Cwriteln(tw, "~F2ab");
  EXPECT_EQ(Shown(5, 7, 2), "ab");
  ExpectCursor(1, 8);

  scr.PutText(1, 1, "top", kGreyOnBlack);
  scr.GotoXY(1, 25);
  Cwriteln(tw, "last");
  // Ending the line on row 25 scrolls the screen: last moves to row 24, and the ab written on row
  // 7 is now on row 6.
  EXPECT_EQ(Shown(1, 24, 4), "last");
  EXPECT_EQ(Shown(5, 6, 2), "ab");  // moved up by one row
  ExpectRowBlank(25);
  ExpectCursor(1, 25);
}

TEST_F(ColourWriter, CwriteXYMovesThenWritesAndIgnoresPositionsOutside) {
  CwriteXY(tw, 10, 5, "~C1FHi");
  EXPECT_EQ(scr.At(10, 5), (ui::Cell{'H', MakeAttr(15, 1)}));
  EXPECT_EQ(scr.At(11, 5), (ui::Cell{'i', MakeAttr(15, 1)}));
  ExpectCursor(12, 5);
  CwriteXY(tw, 0, 9, "a");  // stays at 12,5
  CwriteXY(tw, 81, 9, "b");
  CwriteXY(tw, 3, 26, "c");
  // The moves are refused but the characters are still written, one after another from where the
  // cursor stood: columns 12, 13 and 14.
  EXPECT_EQ(Shown(12, 5, 3), "abc");
  tolvware::CwGotoXY(tw, 80, 25);
  ExpectCursor(80, 25);
  tolvware::CwGotoXY(tw, 200, 1);
  ExpectCursor(80, 25);
}

TEST_F(ColourWriter, CWritelnCCentresOnColumn40) {
  // The column is 40 minus half the shown length, rounded down: 5 gives 40 - 2 = 38, 10 gives 35,
  // and both 78 and 79 give 40 - 39 = 1.
  const struct {
    std::string text;
    bool lord;
    int column;
  } cases[] = {
      {"Hello", false, 38},
      {"~C1FHe~Zl~B2lo~F7", false, 38},  // codes take no room
      {"`%Hel`0lo", true, 38},
      {"`%Hel`0lo", false, 36},  // nine characters show: 40 - 4
      {"0123456789", false, 35},
      {"", false, 40},
      {"x", false, 40},
      {std::string(78, 'w'), false, 1},
      {std::string(79, 'w'), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    tw.UseLordColors = c.lord;
    scr.SetMode(ui::TextScreen::kStartMode);
    // The start column differs from every expected one, so the centring cannot depend on it.
    scr.GotoXY(70, 6);
    CWritelnC(tw, c.text);
    const std::string shown = tolvware::NoColor(tw, c.text);
    EXPECT_EQ(Shown(c.column, 6, static_cast<int>(shown.size())), shown);
    if (c.column > 1) {
      EXPECT_EQ(Shown(1, 6, c.column - 1), std::string(c.column - 1, ' '));
    }
    ExpectCursor(1, 7);
  }
}

TEST_F(ColourWriter, CWritelnCWritesWideTextsFromTheCursor) {
  for (const int width : {80, 81, 200}) {
    SCOPED_TRACE(width);
    scr.SetMode(ui::TextScreen::kStartMode);
    scr.GotoXY(5, 3);
    CWritelnC(tw, "~F3" + std::string(width, 'm'));
    // Half of 80 or 81 is 40 and gives column 0, and 200 gives -60. Neither is on the screen, so
    // the move is ignored and the text starts at column 5, after four blanks.
    EXPECT_EQ(Shown(1, 3, 5), "    m");
    EXPECT_EQ(scr.At(5, 3).attr, MakeAttr(3, 0));
  }
}

// ----- SetColor and H2N ----------------------------------------------------------

TEST_F(ColourWriter, SetColorFromTwoDigits) {
  const struct {
    const char* code;
    uint8_t attr;
  } cases[] = {
      {"1F", MakeAttr(15, 1)},  {"4E", MakeAttr(14, 4)}, {"9E", MakeAttr(14, 1, true)},
      {"0B", MakeAttr(11, 0)},  {"07", MakeAttr(7, 0)},  {"f1", MakeAttr(1, 7, true)},
      {"1F7", MakeAttr(15, 1)},  // cut to two
      {"zz", MakeAttr(0, 0)},
  };
  for (const auto& c : cases) {
    scr.SetAttr(MakeAttr(6, 6, true));
    tolvware::SetColor(tw, c.code);
    EXPECT_EQ(scr.Attr(), c.attr) << c.code;
  }
  // With fewer than two digits the colour stays as it was; a single 1 is not taken as a
  // background.
  for (const char* shorter : {"", "1"}) {
    scr.SetAttr(MakeAttr(6, 6, true));
    tolvware::SetColor(tw, shorter);
    EXPECT_EQ(scr.Attr(), MakeAttr(6, 6, true)) << '"' << shorter << '"';
  }
}

TEST(H2N, EveryHexDigitAndOtherCharactersAsZero) {
  const std::string upper = "0123456789ABCDEF";
  const std::string lower = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(tolvware::H2N(upper[i]), i) << upper[i];
    EXPECT_EQ(tolvware::H2N(lower[i]), i) << lower[i];
  }
  // / and : lie next to the digits in ASCII, @ and G next to A to F, ` and g next to a to f, so a
  // range that is one too wide fails here.
  for (const char c : {'G', 'g', 'z', ' ', '~', '`', '/', ':', '@', '\0', '\x81', '\xFF'}) {
    // Through unsigned char, so that \xFF is printed as 255 also where char is signed.
    EXPECT_EQ(tolvware::H2N(c), 0) << static_cast<int>(static_cast<unsigned char>(c));
  }
}

}  // namespace
