// Shared by the terminal's output (terminal_posix.cpp) and input
// (terminal_input_posix.cpp); nothing outside the terminal sees it.
#pragma once

#include <curses.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/frame_writer.h"
#include "ui/key_decoder.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"
#include "ui_terminal/terminal.h"

namespace ui {

// This terminal's control strings (terminal_caps_posix.cpp), once curses has read
// its description.
TermCaps TerminalCaps();

struct Terminal::Impl {
  // The key stream of the terminal (terminal_input_posix.cpp).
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

  // Output (terminal_posix.cpp).
  void Refresh();
  // The terminal changed size: everything is drawn again.
  void OnResize();
  // Ctrl-L: what the terminal shows is unknown (another program may have
  // written there); it is cleared and every cell sent now.
  void RedrawAll();
  bool TooSmall() const;
  // While the terminal is too small, keys are typed blind and dropped; Q
  // typed on the notice throws QuitFromNotice.
  void TakeBlindKeys();
  void DrawNotice();
  // Writes all of `bytes` to the terminal in as few calls as it takes.
  void Send(const std::string& bytes);

  // Input (terminal_input_posix.cpp). Reads what the terminal has sent into the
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

  // The frames: what the terminal shows.
  std::unique_ptr<FrameWriter> frame;
  bool frame_valid = false;  // false: the next frame starts from nothing
  int shown_beeps = 0;
  // The beeps made since the last were rung, a few at most.
  int TakeBells();
  bool notice_shown = false;

  KeyDecoder decoder;
  int empty_reads = 0;  // readable but nothing read: a dead terminal
  Keys keyboard;
};

}  // namespace ui
