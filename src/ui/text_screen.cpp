/*
 * Keeps a grid of character cells with a cursor and a current attribute, and writes text into it.
 * Write and GotoXY keep the cursor on the grid, which matters because CellAt does no range check
 * of its own. Changes to cells, cursor or windows raise generation_, so a reader that remembers
 * the last value knows when to redraw; SetAttr does not, as it touches no cell.
 */
#include "ui/text_screen.h"

#include <algorithm>

namespace ui {

TextScreen::TextScreen() {
  cells_.fill(Cell{' ', attr_});
}

void TextScreen::Write(uint8_t ch) {
  CellAt(x_, y_) = Cell{ch, attr_};
  ++generation_;
  // The wrap happens at once, not at the next character: a write to column 80 of row 25 scrolls,
  // and that character ends up on row 24.
  if (++x_ > kCols) NewLine();
}

void TextScreen::Write(std::string_view text) {
  for (char c : text) Write(static_cast<uint8_t>(c));
}

void TextScreen::NewLine() {
  x_ = 1;
  if (y_ == kRows)
    ScrollUp();
  else
    ++y_;
  ++generation_;
}

void TextScreen::ScrollUp() {
  std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', attr_});
  ++generation_;
}

void TextScreen::ClrScr() {
  cells_.fill(Cell{' ', attr_});
  x_ = y_ = 1;
  ++generation_;
}

void TextScreen::ClrEol() {
  for (int x = x_; x <= kCols; ++x) CellAt(x, y_) = Cell{' ', attr_};
  ++generation_;
}

void TextScreen::GotoXY(int x, int y) {
  if (x < 1 || x > kCols || y < 1 || y > kRows) return;
  x_ = x;
  y_ = y;
  ++generation_;
}

void TextScreen::SetCursorVisible(bool v) {
  cursor_visible_ = v;
  ++generation_;
}

void TextScreen::SetMode(uint16_t mode) {
  mode_ = mode;
  attr_ = 0x07;
  cursor_visible_ = true;
  // ClrScr fills with attr_, so the attribute has to be reset before this call.
  ClrScr();
}

Cell TextScreen::At(int x, int y) const {
  if (x < 1 || x > kCols || y < 1 || y > kRows) return Cell{};
  return cells_[(y - 1) * kCols + (x - 1)];
}

void TextScreen::Put(int x, int y, Cell c) {
  if (x < 1 || x > kCols || y < 1 || y > kRows) return;
  CellAt(x, y) = c;
  ++generation_;
}

void TextScreen::PutText(int x, int y, std::string_view text, uint8_t attr) {
  // Put drops what lies outside, so five characters from column 78 show three, and a text from
  // column -1 loses its first two.
  for (char c : text) Put(x++, y, Cell{static_cast<uint8_t>(c), attr});
}

TextScreen::Saved TextScreen::Save(int x1, int y1, int x2, int y2) const {
  Saved s;
  // The corners are clamped one by one. If they come out reversed no cells are saved, and Restore
  // then brings back just the cursor and attribute state.
  s.x1 = std::clamp(x1, 1, kCols);
  s.y1 = std::clamp(y1, 1, kRows);
  s.x2 = std::clamp(x2, 1, kCols);
  s.y2 = std::clamp(y2, 1, kRows);
  for (int y = s.y1; y <= s.y2; ++y)
    for (int x = s.x1; x <= s.x2; ++x) s.cells.push_back(At(x, y));
  s.cursor_x = x_;
  s.cursor_y = y_;
  s.attr = attr_;
  s.cursor_visible = cursor_visible_;
  return s;
}

void TextScreen::Restore(const Saved& s) {
  std::size_t i = 0;
  for (int y = s.y1; y <= s.y2; ++y)
    for (int x = s.x1; x <= s.x2; ++x)
      if (i < s.cells.size()) CellAt(x, y) = s.cells[i++];
  x_ = s.cursor_x;
  y_ = s.cursor_y;
  attr_ = s.attr;
  cursor_visible_ = s.cursor_visible;
  ++generation_;
}

void TextScreen::OpenWindow(const Area& a) {
  windows_.push_back(a);
  ++generation_;
}

void TextScreen::CloseWindow() {
  if (!windows_.empty()) windows_.pop_back();
  ++generation_;
}

std::string TextScreen::RowText(int y) const {
  std::string row;
  if (y < 1 || y > kRows) return row;
  row.reserve(kCols);
  for (int x = 1; x <= kCols; ++x) row.push_back(static_cast<char>(At(x, y).ch));
  return row;
}

}  // namespace ui
