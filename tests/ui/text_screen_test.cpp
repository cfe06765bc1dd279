/*
 * Exercises the text screen and the scripted keyboard directly, with no rig or dialog around them.
 * Each test builds its own screen, moves the cursor and sets the attribute, writes, and then reads
 * back cells, row text and cursor. Coordinates count from 1, so the corners are (1,1) and (80,25).
 * The attribute in force at the moment of a write, clear or scroll decides the colours, which
 * makes the order of SetAttr and the call after it part of what is tested.
 */
#include "ui/text_screen.h"

#include <gtest/gtest.h>

#include "test_support/scripted_keyboard.h"
#include "ui/keyboard.h"

namespace ui {
namespace {

using test_support::ScriptedKeyboard;
using test_support::ScriptExhausted;

TEST(TextScreen, WritesAtCursorInCurrentAttributeAndWrapsAfterColumn80) {
  TextScreen s;
  s.SetAttr(MakeAttr(14, 1));
  s.GotoXY(78, 3);
  s.Write("abcd");
  EXPECT_EQ(s.At(78, 3), (Cell{'a', 0x1E}));
  EXPECT_EQ(s.At(80, 3).ch, 'c');
  EXPECT_EQ(s.At(1, 4), (Cell{'d', 0x1E}));
  // a, b and c fill columns 78 to 80 of row 3, d opens row 4, and the cursor rests one past it.
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.WhereY(), 4);
}

TEST(TextScreen, LineEndOnLastRowScrollsUpAndBlanksTheNewRowInCurrentAttribute) {
  TextScreen s;
  s.GotoXY(1, 1);
  s.Write("top");
  s.GotoXY(1, 25);
  s.Write("bottom");
  s.SetAttr(MakeAttr(7, 4));
  s.NewLine();
  EXPECT_EQ(s.RowText(1).substr(0, 3), "   ");
  EXPECT_EQ(s.RowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(s.At(1, 25), (Cell{' ', MakeAttr(7, 4)}));
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 25);
}

TEST(TextScreen, WritingTheLastCellScrolls) {
  TextScreen s;
  s.GotoXY(1, 2);
  s.Write('x');
  s.GotoXY(80, 25);
  s.Write('z');
  EXPECT_EQ(s.At(1, 1).ch, 'x');
  EXPECT_EQ(s.At(80, 24).ch, 'z');
}

TEST(TextScreen, GotoOutsideTheScreenIsIgnored) {
  TextScreen s;
  s.GotoXY(10, 5);
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
    s.GotoXY(x, y);
    EXPECT_EQ(s.WhereX(), 10);
    EXPECT_EQ(s.WhereY(), 5);
  }
}

TEST(TextScreen, ClearsInCurrentBackground) {
  TextScreen s;
  s.Write("hello");
  s.SetAttr(MakeAttr(15, 2));
  s.GotoXY(3, 1);
  s.ClrEol();
  EXPECT_EQ(s.RowText(1).substr(0, 5), "he   ");
  EXPECT_EQ(s.At(80, 1).attr, MakeAttr(15, 2));
  // Column 2 lies left of the cursor, so it keeps the attribute that hello was written in.
  EXPECT_EQ(s.At(2, 1).attr, 0x07);
  EXPECT_EQ(s.WhereX(), 3);
  s.ClrScr();
  EXPECT_EQ(s.At(40, 12), (Cell{' ', MakeAttr(15, 2)}));
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

TEST(TextScreen, SaveAndRestoreGiveBackCellsCursorAndAttribute) {
  TextScreen s;
  // Row y holds the letter 'A' + y in attribute y, B to Z, so a row restored to the wrong place
  // differs in both halves of its cells.
  for (int y = 1; y <= 25; ++y) s.PutText(1, y, std::string(80, static_cast<char>('A' + y)), y);
  s.GotoXY(7, 9);
  s.SetAttr(0x4F);
  s.SetCursorVisible(false);
  const TextScreen before = s;
  auto saved = s.Save(10, 5, 30, 12);
  for (int y = 5; y <= 12; ++y) s.PutText(10, y, std::string(21, '#'), 0x70);
  s.GotoXY(1, 1);
  s.SetAttr(0x07);
  s.SetCursorVisible(true);
  s.Restore(saved);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.At(x, y), before.At(x, y)) << x << "," << y;
  EXPECT_EQ(s.WhereX(), 7);
  EXPECT_EQ(s.WhereY(), 9);
  EXPECT_EQ(s.Attr(), 0x4F);
  EXPECT_FALSE(s.CursorVisible());
}

TEST(TextScreen, SaveClipsToTheScreen) {
  TextScreen s;
  auto saved = s.Save(70, 20, 90, 30);
  // Columns 70 to 80 and rows 20 to 25 remain after clipping, 11 by 6 cells.
  EXPECT_EQ(saved.cells.size(), 11u * 6u);
}

TEST(TextScreen, ModeSetClearsInGreyOnBlackAndShowsTheCursor) {
  TextScreen s;
  s.SetAttr(0x1F);
  s.Write("x");
  s.SetCursorVisible(false);
  s.SetMode(TextScreen::kStartMode);
  EXPECT_EQ(s.At(1, 1), (Cell{' ', 0x07}));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Attr(), 0x07);
}

TEST(Keyboard, AltScanCodesFollowTheKeyboardRows) {
  const std::pair<char, int> cases[] = {{'Q', 16}, {'P', 25}, {'A', 30}, {'L', 38},
                                        {'Z', 44}, {'M', 50}, {'o', 24}, {'c', 46},
                                        {'y', 21}, {'n', 49}, {'1', 0}};
  for (auto [letter, code] : cases) {
    EXPECT_EQ(scan::AltScan(letter), code) << letter;
    // Code 0 means no Alt code, as for the digit 1, so there is no letter to map back.
    if (code != 0) {
      EXPECT_EQ(scan::AltLetter(static_cast<uint8_t>(code)),
                letter >= 'a' ? letter - 'a' + 'A' : letter);
    }
  }
}

TEST(Keyboard, ScriptedKeyboardDeliversThePcStreamAndFailsWhenDry) {
  ScriptedKeyboard k;
  k.Type("a").Key(scan::kPgDn).Alt('o').Char(kEnter);
  // PgDn and Alt+O each take two reads, a 0 and then the scan code.
  const uint8_t expected[] = {'a', 0, 81, 0, 24, 13};
  for (uint8_t e : expected) EXPECT_EQ(k.ReadKey(), e);
  EXPECT_FALSE(k.KeyPressed());
  EXPECT_THROW(k.ReadKey(), ScriptExhausted);
}

}  // namespace
}  // namespace ui
