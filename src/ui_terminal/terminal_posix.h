// Shared by the terminal's output (terminal_posix.cpp) and input
// (terminal_input_posix.cpp); nothing outside the terminal sees it.
#pragma once

#include <curses.h>

#include <string>

#include "terminal_state.h"
#include "ui/frame_writer.h"
#include "ui/text_screen.h"
#include "ui_terminal/terminal.h"

namespace ui {

// This terminal's control strings (terminal_caps_posix.cpp), once curses has read
// its description.
TermCaps TerminalCaps();

struct Terminal::Impl : TerminalState<Terminal::Impl> {
  explicit Impl(TextScreen& s) : TerminalState(s), keyboard(*this) {}

  // After curses has handed over an ESC, what follows it is already read or
  // arriving; wait this much longer before taking the ESC as a lone Escape.
  static constexpr int kFollowUpMs = 10;

  // Output (terminal_posix.cpp).
  void Refresh();
  // The terminal changed size: everything is drawn again.
  void OnResize();
  bool TooSmall() const;
  void DrawNotice();
  // Writes all of `bytes` to the terminal in as few calls as it takes.
  void Send(const std::string& bytes);

  // Input (terminal_input_posix.cpp). Reads what the terminal has sent into the
  // decoder, waiting up to wait_ms first when nothing is there (-1: no
  // limit). False when nothing arrived.
  bool Pump(int wait_ms);
  bool Drain();
  void OnCursesKey(int code);

  SCREEN* term = nullptr;
  // smcup: the terminal keeps the shell's screen apart from ours.
  bool alternate_screen = false;
  int empty_reads = 0;  // readable but nothing read: a dead terminal
  Keys keyboard;
};

}  // namespace ui
