// Shared by the terminal's output (terminal.cpp) and input
// (terminal_input.cpp); nothing outside the terminal sees it.
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>

#include "ui/key_decoder.h"
#include "ui/keyboard.h"
#include "ui/terminal.h"
#include "ui/text_screen.h"

namespace ui {

struct Terminal::Impl {
  // The key stream of the terminal (terminal_input.cpp).
  class Keys final : public Keyboard {
   public:
    explicit Keys(Impl& t) : t_(t) {}
    uint8_t ReadKey() override;
    bool KeyPressed() override;
    int PeekKey() override;
    void Present() override { t_.Refresh(); }

   private:
    Impl& t_;
  };

  explicit Impl(TextScreen& s) : screen(s), keyboard(*this) {}

  // Output (terminal.cpp).
  void Refresh();
  // The terminal changed size: everything is drawn again.
  void OnResize();
  bool TooSmall() const;
  // While the terminal is too small, keys are typed blind and dropped; Q
  // typed on the notice throws QuitFromNotice.
  void TakeBlindKeys();
  void DrawNotice();
  void DrawCell(int x, int y, Cell c);
  short PairFor(int fg, int bg);

  // Input (terminal_input.cpp). Reads what the terminal has sent into the
  // decoder, waiting up to wait_ms first when nothing is there (-1: no
  // limit). False when nothing arrived.
  bool Pump(int wait_ms);
  bool Drain();
  void OnCursesKey(int code);

  TextScreen& screen;
  SCREEN* term = nullptr;
  bool active = false;
  // smcup: the terminal keeps the shell's screen apart from ours.
  bool alternate_screen = false;
  // Something has been sent to the screen since start.
  bool drawn = false;

  // Colours: 0 none, 8 (bright foregrounds through bold) or 16.
  int colours = 0;
  std::array<short, 16 * 8> pairs{};  // (fg << 3 | bg) -> pair, 0: none yet
  int next_pair = 1;

  // What the terminal shows now.
  std::array<Cell, TextScreen::kCols * TextScreen::kRows> shown{};
  bool shown_valid = false;
  uint64_t shown_generation = 0;
  int shown_beeps = 0;
  int cursor_shown = -1;  // curs_set state: -1 unknown, 0 hidden, 1 visible
  int cursor_x = 0, cursor_y = 0;
  bool notice_shown = false;

  KeyDecoder decoder;
  int empty_reads = 0;  // readable but nothing read: a dead terminal
  Keys keyboard;
};

}  // namespace ui
