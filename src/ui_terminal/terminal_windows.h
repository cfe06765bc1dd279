// Shared by the Windows console's output (terminal_windows.cpp) and input
// (terminal_input_windows.cpp); nothing outside the terminal sees it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/frame_writer.h"
#include "ui/key_decoder.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"
#include "ui_terminal/console.h"
#include "ui_terminal/terminal.h"

namespace ui {

struct Terminal::Impl {
  // The key stream of the console (terminal_input_windows.cpp).
  class Keys final : public Keyboard {
   public:
    explicit Keys(Impl& t) : t_(t) {}
    uint8_t ReadKey() override;
    bool KeyPressed() override;
    int PeekKey() override;
    void Present() override { t_.Refresh(); }
    void Redraw() override { t_.RedrawAll(); }

   private:
    Impl& t_;
  };

  explicit Impl(TextScreen& s) : screen(s), keyboard(*this) {}

  // Output (terminal_windows.cpp).
  void Refresh();
  // The window's size now; a change redraws everything.
  void FollowSize();
  void OnResize();
  void RedrawAll();
  bool TooSmall() const;
  void TakeBlindKeys();
  void DrawNotice();
  // Writes `bytes`, control strings and UTF-8 text, to the console.
  void Send(const std::string& bytes);
  int TakeBells();
  // Gives the console back as it was found.
  void Restore();

  // Input (terminal_input_windows.cpp): reads the events there are into the
  // decoder, waiting up to wait_ms first when there are none (-1: no
  // limit). False when no key arrived.
  bool Pump(int wait_ms);
  bool Drain();

  TextScreen& screen;
  bool active = false;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD saved_in_mode = 0, saved_out_mode = 0;
  UINT saved_output_cp = 0;
  // The console acts on the control strings. Otherwise (Wine's console
  // takes the mode but writes them as characters) the frames go to `cells`
  // and from there to a screen buffer of our own.
  bool virtual_terminal = true;
  HANDLE own_buffer = INVALID_HANDLE_VALUE;
  ConsoleCells cells;
  int cols = TextScreen::kCols, rows = TextScreen::kRows;
  bool drawn = false;

  std::unique_ptr<FrameWriter> frame;
  bool frame_valid = false;
  int shown_beeps = 0;
  bool notice_shown = false;

  KeyDecoder decoder;
  ConsoleKeys console_keys;
  Keys keyboard;
};

}  // namespace ui
