// Pieces the dialogs are built from: keys, the window with its frame and
// shadow, buttons, text lines and the one-line edit field. Internal to ui.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace ui::dialog {

// The classic text-mode toolkit look: grey windows, green buttons, blue
// edit fields.
inline constexpr uint8_t kBodyAttr = MakeAttr(0, 7);
inline constexpr uint8_t kFrameAttr = MakeAttr(15, 7);
inline constexpr uint8_t kCloseBoxAttr = MakeAttr(10, 7);
inline constexpr uint8_t kSpinAttr = MakeAttr(1, 7);
inline constexpr uint8_t kButtonAttr = MakeAttr(0, 2);
inline constexpr uint8_t kButtonFocusAttr = MakeAttr(15, 2);
inline constexpr uint8_t kButtonHotAttr = MakeAttr(14, 2);
inline constexpr uint8_t kFieldAttr = MakeAttr(15, 1);
inline constexpr uint8_t kFieldSelectedAttr = MakeAttr(15, 3);
inline constexpr uint8_t kFieldArrowAttr = MakeAttr(10, 1);
// The shadow keeps the characters it falls on and dims them.
inline constexpr uint8_t kShadowAttr = MakeAttr(8, 0);

// A window never leaves the 80x25 screen; its shadow is cut at the edges.
inline constexpr int kMaxWidth = TextScreen::kCols;
inline constexpr int kMaxHeight = TextScreen::kRows;
// Frame plus two blank columns on each side of the content.
inline constexpr int kSideCells = 3;

// One key of the PC stream: a character, or (ch 0) a scan code.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool IsChar(uint8_t c) const { return ch == c && c != 0; }
  bool IsScan(uint8_t s) const { return ch == 0 && scan == s; }
  // The letter of Alt+letter, upper case; 0 for any other key.
  char AltLetter() const { return ch == 0 ? scan::AltLetter(scan) : 0; }
};
// The next key; Ctrl-L redraws the screen and is not handed on.
Key ReadKey(Keyboard& kbd);

struct Rect {
  int x = 1, y = 1, w = 0, h = 0;
  int Right() const { return x + w - 1; }
  int Bottom() const { return y + h - 1; }
};

// Puts a w x h window at X, Y, or centres it when both are 0; the window is
// cut to the screen size and kept on the screen.
Rect PlaceWindow(int X, int Y, int w, int h);

// Saves the cells a window and its shadow cover, with the cursor, the
// attribute and the cursor visibility, and puts all of it back when the
// dialog ends, also when an exception leaves it. The screen knows the
// window is open meanwhile.
class ScreenGuard {
 public:
  ScreenGuard(TextScreen& scr, const Rect& r);
  ~ScreenGuard() {
    scr_.Restore(saved_);
    scr_.CloseWindow();
  }
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  TextScreen& scr_;
  TextScreen::Saved saved_;
};

// The shadow, the double-line frame, the title centred in the top line (cut
// to fit) and, unless no_close, the close box at the top left.
void DrawWindow(TextScreen& scr, const Rect& r, std::string_view title, bool no_close);
// The room a title may have in the top line of a window of width w, and
// the narrowest window that shows the whole title.
int TitleRoom(int w, bool no_close);
int WindowWidthForTitle(std::string_view title, bool no_close);

// Button labels mark their hot letter with tildes: "   ~O~K   ".
int LabelWidth(std::string_view label);
char HotLetter(std::string_view label);  // upper case
void DrawButton(TextScreen& scr, int x, int y, std::string_view label, bool focused);
inline constexpr int kButtonGap = 2;
int ButtonRowWidth(const std::vector<std::string_view>& labels);
// Columns of the buttons, the row centred in the window.
std::vector<int> ButtonColumns(const Rect& r, const std::vector<std::string_view>& labels);
// The button whose hot letter Alt+letter gives, or -1.
int ButtonForAlt(const std::vector<std::string_view>& labels, Key k);

// Text with '|' line breaks as lines, at most max_lines of at most
// max_width characters each; the rest is cut.
std::vector<std::string> SplitLines(std::string_view text, std::size_t max_lines,
                                    std::size_t max_width);

// The one-line edit field. It holds up to max_len characters and shows
// width of them between two cells that carry the scroll arrows. While the
// text is selected (on opening and whenever the field gets the focus) the
// first typed character replaces it.
class EditField {
 public:
  // A text field takes the typed bytes `takes` allows (nothing: all from
  // 0x20 up); a numeric one digits and a leading minus sign.
  EditField(std::string text, std::size_t max_len, int width, bool upper, bool numeric,
            bool (*takes)(uint8_t) = nullptr);

  const std::string& Text() const { return text_; }
  // New text, cursor at its end, selected.
  void SetText(std::string text);
  void Select();
  // An editing or typed key; returns false for keys the field does not use,
  // a typed character that it refuses included.
  bool HandleKey(Key k);
  // Draws at x, y (the left arrow cell); places and shows the cursor when
  // focused.
  void Draw(TextScreen& scr, int x, int y, bool focused) const;
  // Screen cells taken: the text columns and the two arrow cells.
  int Cells() const { return width_ + 2; }

 private:
  bool Accepts(uint8_t c, std::size_t at, bool replacing) const;
  bool Type(uint8_t c);
  void Scroll();

  std::string text_;
  std::size_t max_len_;
  int width_;
  bool upper_;
  bool numeric_;
  bool (*takes_)(uint8_t);
  std::size_t cursor_ = 0;
  std::size_t first_ = 0;  // first character shown
  bool insert_ = true;
  bool selected_ = true;
};

}  // namespace ui::dialog
