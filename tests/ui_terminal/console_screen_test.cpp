#include <gtest/gtest.h>

#include <string>

#include "runtime/cp437.h"
#include "ui/frame_writer.h"
#include "ui/text_screen.h"
#include "ui_terminal/console.h"

namespace ui {
namespace {

// Every CP437 byte in every colour the PC has, somewhere on the screen.
void FillWithEverything(TextScreen& s, int shift) {
  for (int y = 1; y <= TextScreen::kRows; ++y)
    for (int x = 1; x <= TextScreen::kCols; ++x) {
      const int i = (y - 1) * TextScreen::kCols + (x - 1) + shift;
      s.Put(x, y,
            Cell{static_cast<uint8_t>(i % 256), MakeAttr(i / 7 % 16, i / 3 % 8, i % 11 == 0)});
    }
}

// The cells a console shows after the frames, against the screen: the
// character as Unicode, the attribute without the PC's blink; of a blank
// only its background shows.
::testing::AssertionResult Shows(const ConsoleCells& cells, const TextScreen& s) {
  for (int y = 1; y <= TextScreen::kRows; ++y)
    for (int x = 1; x <= TextScreen::kCols; ++x) {
      const Cell want = s.At(x, y);
      const ConsoleCells::Cell got = cells.At(x - 1, y - 1);
      const bool blank = want.ch == ' ' || want.ch == 0;
      const int mask = blank ? 0x70 : 0x7F;
      if (got.ch != static_cast<char16_t>(runtime::Cp437ToUnicode(want.ch)) ||
          (got.attr & mask) != (want.attr & mask))
        return ::testing::AssertionFailure()
               << "cell " << x << "," << y << ": char " << static_cast<int>(got.ch) << " attr "
               << got.attr << ", want byte " << static_cast<int>(want.ch) << " attr "
               << static_cast<int>(want.attr);
    }
  return ::testing::AssertionSuccess();
}

class ConsoleScreenTest : public ::testing::Test {
 protected:
  // The frame, handed to the cells in pieces of `piece` bytes, as writes
  // may cut it.
  void Show(std::size_t piece = 1 << 20) {
    writer.Show(screen, [&](const std::string& bytes) {
      for (std::size_t i = 0; i < bytes.size(); i += piece) cells.Apply(bytes.substr(i, piece));
    });
  }
  TextScreen screen;
  FrameWriter writer{ConsoleCaps(true)};
  ConsoleCells cells;
};

TEST_F(ConsoleScreenTest, TheFramesLeaveTheScreenOnTheCells) {
  cells.Reset(80, 25);
  writer.Invalidate(80, 25);
  FillWithEverything(screen, 0);
  Show();
  EXPECT_TRUE(Shows(cells, screen));
  // Only what changed is sent next, and it lands in the right cells.
  for (int x = 5; x < 60; x += 3) screen.Put(x, 12, Cell{'#', MakeAttr(14, 1)});
  screen.PutText(1, 25, "the last row, to the last cell ", MakeAttr(15, 4));
  screen.Put(80, 25, Cell{0xDB, MakeAttr(12, 2)});
  Show();
  EXPECT_TRUE(Shows(cells, screen));
  // A new frame from nothing after the cells were lost.
  FillWithEverything(screen, 37);
  cells.Reset(80, 25);
  writer.Invalidate(80, 25);
  Show();
  EXPECT_TRUE(Shows(cells, screen));
}

TEST_F(ConsoleScreenTest, AFrameCutAnywhereLandsTheSame) {
  for (std::size_t piece : {1u, 2u, 3u, 7u}) {
    cells.Reset(80, 25);
    writer.Invalidate(80, 25);
    FillWithEverything(screen, static_cast<int>(piece));
    Show(piece);
    EXPECT_TRUE(Shows(cells, screen)) << "pieces of " << piece;
  }
}

TEST_F(ConsoleScreenTest, CursorAndBellsFollowTheScreen) {
  cells.Reset(80, 25);
  writer.Invalidate(80, 25);
  screen.GotoXY(17, 9);
  screen.SetCursorVisible(true);
  writer.Ring(2);
  Show();
  EXPECT_EQ(cells.cursor_x(), 16);
  EXPECT_EQ(cells.cursor_y(), 8);
  EXPECT_TRUE(cells.cursor_visible());
  EXPECT_EQ(cells.TakeBells(), 2);
  EXPECT_EQ(cells.TakeBells(), 0);
  screen.SetCursorVisible(false);
  Show();
  EXPECT_FALSE(cells.cursor_visible());
}

TEST_F(ConsoleScreenTest, TheChangedRowsAreTold) {
  cells.Reset(80, 25);
  writer.Invalidate(80, 25);
  Show();
  cells.TakeChanged();
  screen.PutText(3, 7, "seven", MakeAttr(7, 0));
  screen.PutText(3, 9, "nine", MakeAttr(7, 0));
  Show();
  const ConsoleCells::Rows r = cells.TakeChanged();
  EXPECT_EQ(r.first, 6);
  EXPECT_EQ(r.last, 8);
  const ConsoleCells::Rows none = cells.TakeChanged();
  EXPECT_GT(none.first, none.last);
}

// Without the delayed wrap, writing the last cell would scroll the console.
TEST(ConsoleCaps, TheLastCellIsLeftAloneWithoutTheDelayedWrap) {
  EXPECT_FALSE(ConsoleCaps(true).last_cell_scrolls);
  EXPECT_TRUE(ConsoleCaps(false).last_cell_scrolls);
  EXPECT_EQ(ConsoleCaps(true).colours, 16);
  EXPECT_EQ(ConsoleCaps(true).glyphs[0xC9], "\u2554");
}

}  // namespace
}  // namespace ui
