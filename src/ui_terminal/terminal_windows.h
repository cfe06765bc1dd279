// Shared by the Windows console's output (terminal_windows.cpp) and input
// (terminal_input_windows.cpp); nothing outside the terminal sees it.
#pragma once

#include <windows.h>

#include <string>

#include "terminal_state.h"
#include "ui/text_screen.h"
#include "ui_terminal/console.h"
#include "ui_terminal/terminal.h"

namespace ui {

struct Terminal::Impl : TerminalState<Terminal::Impl> {
  explicit Impl(TextScreen& s) : TerminalState(s), keyboard(*this) {}

  // Escape comes whole from the console; a character after Alt may leave
  // the decoder waiting for more, which is already there or never comes.
  static constexpr int kFollowUpMs = 0;

  // Output (terminal_windows.cpp).
  void Refresh();
  // The window's size now; a change redraws everything.
  void FollowSize();
  void OnResize();
  bool TooSmall() const;
  void DrawNotice();
  // Writes `bytes`, control strings and UTF-8 text, to the console.
  void Send(const std::string& bytes);
  // Gives the console back as it was found.
  void Restore();

  // Input (terminal_input_windows.cpp): reads the events there are into the
  // decoder, waiting up to wait_ms first when there are none (-1: no
  // limit). False when no key arrived.
  bool Pump(int wait_ms);
  bool Drain();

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

  ConsoleKeys console_keys;
  Keys keyboard;
};

}  // namespace ui
