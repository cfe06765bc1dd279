// What the Windows console terminal decides, in plain types: the key events
// as the PC key stream, its control strings, and the cells that a console
// which does not act on them (Wine's) is given instead. Built on every
// system, so that the tests run everywhere; only terminal_windows.cpp and
// terminal_input_windows.cpp call the system.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/frame_writer.h"
#include "ui/key_decoder.h"
#include "ui/text_screen.h"

namespace ui {

// One key event as ReadConsoleInputW reports it (KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;
  uint16_t scan = 0;   // the PC's own scan code
  char16_t ch = 0;     // UTF-16; 0 for a key without a character
  uint32_t state = 0;  // the modifiers, as the console's control key state
};

// The console's control key state bits.
namespace console_state {
inline constexpr uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004,
                          kLeftCtrl = 0x0008, kShift = 0x0010;
}  // namespace console_state

// Turns key events into the PC key stream through the key decoder, as the
// terminal's escape sequences are turned on Linux: the same keys give the
// same bytes. A character outside the BMP comes as two events.
class ConsoleKeys {
 public:
  void Feed(const ConsoleKeyEvent& e, KeyDecoder& decoder);

 private:
  void FeedOnce(const ConsoleKeyEvent& e, KeyDecoder& decoder);
  char16_t high_surrogate_ = 0;
};

// The control strings of the Windows console in virtual-terminal mode
// (xterm's). Without the delayed wrap the last cell of the screen scrolls.
TermCaps ConsoleCaps(bool delayed_wrap);

// A console that takes virtual-terminal mode but writes the control strings
// as characters is given cells instead: these are what ConsoleCaps' strings
// leave on a screen of up to 80x25, each with its attribute as the PC
// writes it (which is the console's).
class ConsoleCells {
 public:
  static constexpr int kMaxCols = TextScreen::kCols, kMaxRows = TextScreen::kRows;
  struct Cell {
    char16_t ch = u' ';
    uint16_t attr = 0x07;
    bool operator==(const Cell&) const = default;
  };

  // A screen of `cols` x `rows` (cut to 80x25), blank, the cursor at the top
  // left.
  void Reset(int cols, int rows);
  // Applies what the frame writer sent.
  void Apply(std::string_view bytes);

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // 0-based.
  Cell At(int x, int y) const { return cells_[y * kMaxCols + x]; }
  int cursor_x() const { return cx_; }
  int cursor_y() const { return cy_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The rows changed since the last call, as a range (first > last: none).
  struct Rows {
    int first, last;
  };
  Rows TakeChanged();
  int TakeBells();

 private:
  void Put(char32_t ch);
  void Csi(std::string_view params, char final_byte);
  void Sgr(std::string_view params);
  void Erase(int x, int y, int n);
  void Touch(int y);
  uint16_t Attr() const;

  std::array<Cell, kMaxCols * kMaxRows> cells_{};
  int cols_ = kMaxCols, rows_ = kMaxRows;
  int cx_ = 0, cy_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, reverse_ = false;
  int first_changed_ = kMaxRows, last_changed_ = -1;
  int bells_ = 0;
  // A sequence or a UTF-8 character cut by the end of a write.
  std::string partial_;
};

}  // namespace ui
