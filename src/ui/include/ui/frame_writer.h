// Turns what changed on a TextScreen into the bytes that show it on a
// terminal, one frame at a time, from the terminal's own control strings.
// The Terminal fills those strings from its description and writes each
// frame in one call; tests give it plain ANSI strings and read the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/text_screen.h"

namespace ui {

// The control strings of one terminal. An empty string or function: the
// terminal lacks it.
struct TermCaps {
  std::function<std::string(int row, int col)> move;  // 0-based, absolute
  std::function<std::string(int n)> move_right;       // n columns on the row
  std::function<std::string(int col)> column;         // to a column of the row
  // A PC colour (0-15; 0-7 on an 8-colour terminal) as a text or
  // background colour.
  std::function<std::string(int pc)> fg, bg;
  // Blanks `n` cells from the cursor in the current background, the cursor
  // staying where it is (only of use with back_colour_erase).
  std::function<std::string(int n)> erase_run;
  // Writes the character just written `n` more times.
  std::function<std::string(int n)> repeat;
  std::string clear_to_end;  // of the line, in the current background
  std::string reset;         // every attribute and colour back to the default
  std::string bold, blink, reverse;
  std::string clear;  // the whole screen, cursor to the top left
  std::string hide_cursor, show_cursor, ring_bell;
  int colours = 0;  // 0 (none), 8 (bright text through bold) or 16
  // Clearing and erasing fill with the current background.
  bool back_colour_erase = false;
  // Writing the bottom right cell scrolls the screen (auto margins without
  // the delayed wrap): that cell is never written.
  bool last_cell_scrolls = false;
  // What each CP437 byte is sent as.
  std::array<std::string, 256> glyphs;
};

// The fewest rows a terminal may have. On 24 rows the screen's rows 1 to 24
// are shown; what row 25 holds (a notice, the lock wait's line) is shown on
// row 24 while it is there, and a window that reaches row 25 is shown one
// row higher. The TextScreen itself stays 80x25.
inline constexpr int kMinTerminalRows = TextScreen::kRows - 1;

class FrameWriter {
 public:
  explicit FrameWriter(TermCaps caps);

  // The terminal shows something unknown, with `cols` x `rows` cells: the
  // next frame clears it and draws every cell.
  void Invalidate(int cols, int rows);
  // Bells to ring with the next frame.
  void Ring(int bells) { bells_ += bells; }
  // Hands what brings the terminal from what it shows to `screen` to
  // `write`, in one call; no call when nothing changed.
  using Sink = std::function<void(const std::string& bytes)>;
  void Show(const TextScreen& screen, const Sink& write);
  // Appends to `out` what brings the terminal from what it shows to
  // `screen`: nothing when nothing changed.
  void Frame(const TextScreen& screen, std::string& out);
  // What leaves the terminal with its default attributes, the cursor shown
  // on the row below the screen.
  std::string Leave();

 private:
  struct Pen {
    int fg = -1, bg = -1;  // -1: the terminal's default
    bool bold = false, blink = false, reverse = false;
  };
  // What the terminal is to show of `screen`: view_, view_rows_ and the
  // cursor's row in it.
  void MakeView(const TextScreen& screen);
  Cell ViewAt(int x, int y) const { return view_[y * TextScreen::kCols + x]; }  // 0-based
  Pen PenFor(uint8_t attr) const;
  Pen PenToShow(Cell c) const;
  // Cell c shows as it should in the pen now set.
  bool Fits(Cell c) const;
  void SetPen(const Pen& want, std::string& out);
  void SetBackground(int bg, std::string& out);
  void MoveTo(int x, int y, std::string& out);
  bool Shown(int x, int y, Cell c) const;
  void Put(int x, int y, Cell c, std::string& out);

  TermCaps caps_;
  int cols_ = TextScreen::kCols, rows_ = TextScreen::kRows;
  std::array<Cell, TextScreen::kCols * TextScreen::kRows> view_{};
  int view_rows_ = TextScreen::kRows;
  int view_cursor_y_ = 0;
  // What the terminal shows now; valid_ false: nothing known.
  std::array<Cell, TextScreen::kCols * TextScreen::kRows> shown_{};
  bool valid_ = false;
  Pen pen_;
  bool pen_known_ = false;
  int cx_ = -1, cy_ = -1;  // the terminal's cursor; -1: unknown
  int cursor_visible_ = -1;
  int bells_ = 0;
  std::string buf_;
};

}  // namespace ui
