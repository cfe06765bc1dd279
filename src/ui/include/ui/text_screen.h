// PC video memory: 80x25 cells of a CP437 character and an attribute byte.
// No I/O here; the Terminal shows it, tests read it cell by cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Attribute byte as on the PC: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr uint8_t MakeAttr(int fg, int bg, bool blink = false) {
  return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}
inline constexpr int AttrFg(uint8_t a) {
  return a & 15;
}
inline constexpr int AttrBg(uint8_t a) {
  return (a >> 4) & 7;
}
inline constexpr bool AttrBlink(uint8_t a) {
  return (a & 0x80) != 0;
}

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  // The text mode in force at start (CO80), which ResetStartUpMode restores.
  static constexpr uint16_t kStartMode = 3;

  TextScreen();

  // Writing at the cursor in the current attribute. The cursor advances,
  // wraps to column 1 of the next row after column 80, and the screen
  // scrolls up when it passes the last row.
  void Write(uint8_t ch);
  void Write(std::string_view text);
  // Line end: column 1 of the next row, scrolling at the bottom.
  void NewLine();
  // Clear the whole screen / to the end of the line, in the current
  // background (with the current attribute). ClrScr homes the cursor.
  void ClrScr();
  void ClrEol();
  // 1-based; positions outside the screen are ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return x_; }
  int WhereY() const { return y_; }

  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t a) { attr_ = a; }
  void SetCursorVisible(bool v);
  bool CursorVisible() const { return cursor_visible_; }
  uint16_t Mode() const { return mode_; }
  // Sets the text mode: clears the screen in light grey on black, homes and
  // shows the cursor (what the BIOS does on a mode set).
  void SetMode(uint16_t mode);

  // Direct cell access, 1-based, ignoring the cursor (dialogs draw this way).
  Cell At(int x, int y) const;
  void Put(int x, int y, Cell c);
  void PutText(int x, int y, std::string_view text, uint8_t attr);

  // A saved rectangle (inclusive, 1-based, clipped to the screen).
  struct Saved {
    int x1 = 1, y1 = 1, x2 = 0, y2 = 0;
    std::vector<Cell> cells;
    int cursor_x = 1, cursor_y = 1;
    uint8_t attr = 0x07;
    bool cursor_visible = true;
  };
  Saved Save(int x1, int y1, int x2, int y2) const;
  // Puts the cells back, and the cursor, attribute and cursor visibility.
  void Restore(const Saved& s);

  // The windows open now, each the area a dialog covers with its shadow,
  // the last opened last. Nothing on the screen changes: a terminal of 24
  // rows shows a window that reaches row 25 one row higher.
  struct Area {
    int x1 = 1, y1 = 1, x2 = 0, y2 = 0;
  };
  void OpenWindow(const Area& a);
  void CloseWindow();
  const std::vector<Area>& Windows() const { return windows_; }

  // A beep request; the Terminal sounds it, tests count it.
  void Beep() { ++beeps_; }
  int Beeps() const { return beeps_; }

  // Row text (80 characters, CP437 bytes) and the whole screen, for tests.
  std::string RowText(int y) const;
  // Incremented on every change; the Terminal compares to skip idle redraws.
  uint64_t Generation() const { return generation_; }

 private:
  void ScrollUp();
  Cell& CellAt(int x, int y) { return cells_[(y - 1) * kCols + (x - 1)]; }
  std::array<Cell, kCols * kRows> cells_;
  int x_ = 1, y_ = 1;
  uint8_t attr_ = 0x07;
  bool cursor_visible_ = true;
  uint16_t mode_ = kStartMode;
  int beeps_ = 0;
  uint64_t generation_ = 0;
  std::vector<Area> windows_;
};

}  // namespace ui
