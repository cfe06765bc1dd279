// The real terminal (ncursesw): shows a TextScreen and turns terminal input
// into the PC key stream. The only code that includes curses.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace ui {

// Standard input or output is not a terminal, or curses cannot start on it.
class NoTerminal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Q was typed on the notice that asks for a larger window: the program
// ends as it does after Q, without the credits that the window cannot show.
struct QuitFromNotice {};

class Terminal {
 public:
  // Takes over the terminal. Throws NoTerminal when there is none.
  explicit Terminal(TextScreen& screen);
  // Gives the terminal back (as Shutdown(false)) if not done already.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sends what changed since the last refresh.
  void Refresh();
  // The key stream of this terminal. Its ReadKey refreshes the screen
  // first, follows resizes, throws runtime::Signalled on a pending
  // hang-up, terminate or interrupt, and QuitFromNotice.
  Keyboard& keyboard();
  // Gives the terminal back as it was found. With keep_screen, the rows of
  // the TextScreen that hold something are then printed to standard output,
  // in their colours, so the screen stays readable in the shell.
  void Shutdown(bool keep_screen);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
