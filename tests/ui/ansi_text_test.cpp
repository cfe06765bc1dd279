#include "ui/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

TEST(AnsiText, PcColoursInAnsiOrder) {
  // PC: black blue green cyan red magenta brown grey, then the bright ones.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcToAnsiColor(pc), expected[pc]) << "PC " << pc;
}

TEST(AnsiText, SgrForAttributes) {
  EXPECT_EQ(SgrFor(MakeAttr(7, 0)), "\x1b[0;37;40m");
  EXPECT_EQ(SgrFor(MakeAttr(8, 0)), "\x1b[0;90;40m");
  EXPECT_EQ(SgrFor(MakeAttr(14, 1)), "\x1b[0;93;44m");         // yellow on blue
  EXPECT_EQ(SgrFor(MakeAttr(12, 3)), "\x1b[0;91;46m");         // light red on cyan
  EXPECT_EQ(SgrFor(MakeAttr(4, 6, true)), "\x1b[0;31;43;5m");  // blinking red on brown
  EXPECT_EQ(SgrFor(MakeAttr(15, 7)), "\x1b[0;97;47m");
}

TEST(AnsiText, BlankScreenGivesNothing) {
  TextScreen s;
  EXPECT_EQ(ScreenToAnsi(s), "");
}

TEST(AnsiText, RowsUpToTheLastThatHoldsSomething) {
  TextScreen s;
  s.PutText(1, 1, "Hi", MakeAttr(14, 1));
  s.PutText(3, 1, "\xC4\x01", MakeAttr(14, 1));  // same colour: no new SGR
  s.PutText(6, 1, "x", MakeAttr(4, 0, true));
  s.PutText(2, 3, "\x82", MakeAttr(7, 0));
  const std::string expected =
      "\x1b[0;93;44mHi─☺\x1b[0;37;40m \x1b[0;31;40;5mx\x1b[0m\n"
      "\n"
      "\x1b[0;37;40m é\x1b[0m\n";
  EXPECT_EQ(ScreenToAnsi(s), expected);
}

TEST(AnsiText, ColouredBlanksCount) {
  TextScreen s;
  s.PutText(1, 5, "   ", MakeAttr(7, 1));
  s.PutText(1, 2, std::string(1, '\0') + "\xFF", MakeAttr(7, 0));  // blanks on black
  const std::string out = ScreenToAnsi(s);
  EXPECT_EQ(out, "\n\n\n\n\x1b[0;37;44m   \x1b[0m\n");
}

}  // namespace
}  // namespace ui
