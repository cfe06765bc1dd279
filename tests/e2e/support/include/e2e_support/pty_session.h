// The built program in a pseudo-terminal, watched through a terminal
// emulator (libvterm) of the same size: type keys as xterm sends them, wait
// for what the screen must show, read cells and colours, collect the exit.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/program.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

// Ten seconds: long enough for a loaded machine, short enough to fail fast.
inline constexpr int kDeadlineMs = 10000;

using test_support::ExitStatus;

// The working directory, user, file size limit and redirections as the
// support library's ProcessSetup has them.
struct Launch : test_support::ProcessSetup {
  std::string program;  // empty: the korvalin binary under test
  std::vector<std::string> args;
  int cols = 80;
  int rows = 25;
  std::vector<std::string> extra_env;  // "NAME=value"
};

// What one screen cell shows, colours as PC colour numbers (0-15).
struct ScreenCell {
  char32_t ch = U' ';
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
};

// Keys without a character of their own, sent in the terminal's current
// cursor-key mode (the program switches to application mode).
enum class Key {
  Enter,
  Tab,
  Backspace,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
};

class PtySession {
 public:
  explicit PtySession(const Launch& launch);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pty_->pid(); }

  // Bytes exactly as typed ("250\r").
  void Type(std::string_view bytes);
  void Press(Key key, bool shift = false);
  // Alt+letter: ESC followed at once by the letter.
  void Alt(char letter);

  // Text written to the terminal by another program, as wall does: it
  // shows on the screen, the program does not know of it.
  void WriteFromOutside(std::string_view bytes);

  // Pumps the program's output into the emulator until `pred` holds or the
  // deadline passes.
  ::testing::AssertionResult WaitFor(const std::function<bool()>& pred, const std::string& what,
                                     int timeout_ms = kDeadlineMs);
  ::testing::AssertionResult WaitForText(std::string_view text, int timeout_ms = kDeadlineMs);
  // All of them at once: a dialog is drawn in pieces, so wait for the last.
  ::testing::AssertionResult WaitForAll(const std::vector<std::string>& texts,
                                        int timeout_ms = kDeadlineMs);
  ::testing::AssertionResult WaitForRowText(int row, std::string_view text,
                                            int timeout_ms = kDeadlineMs);
  ::testing::AssertionResult WaitForTextGone(std::string_view text, int timeout_ms = kDeadlineMs);
  // Reads whatever output is pending for up to `ms` (for "nothing happens").
  void Settle(int ms);

  // The screen. Rows and columns are 1-based; text is UTF-8.
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // The whole row, trailing blanks removed.
  std::string Row(int y) const;
  // Row y and the rows it ran on into (a text wider than the screen).
  std::string Line(int y) const;
  // `len` cells from column x of row y.
  std::string Text(int x, int y, int len) const;
  ScreenCell Cell(int x, int y) const;
  bool ScreenContains(std::string_view text) const;
  // Row of the first line holding `text`, or 0.
  int FindRow(std::string_view text) const;
  std::string Dump() const;

  bool AltScreen() const { return alt_screen_; }
  bool CursorVisible() const { return cursor_visible_; }
  int Bells() const { return bells_; }
  // Whether the cursor keys are in application mode (what the emulator
  // would send for Up). Only meaningful once the program has ended.
  bool ApplicationCursorKeys();
  const std::string& RawOutput() const { return raw_; }

  // Resizes the terminal: the emulator, the pty's window size, and SIGWINCH
  // to the program (the kernel sends it).
  void Resize(int cols, int rows);
  // Closes our side of the terminal: the program gets a hang-up.
  void HangUp();
  void Signal(int signo);

  // Waits for the program to end, reading its last output.
  std::optional<ExitStatus> WaitExit(int timeout_ms = kDeadlineMs);
  bool Running();

  // The terminal modes as they were before the program started, and as the
  // program left them (valid after WaitExit, before HangUp).
  const termios& InitialModes() const { return pty_->InitialModes(); }
  std::optional<termios> CurrentModes() const;

 private:
  void Pump(int timeout_ms);
  void FlushEmulatorOutput();
  void Reap(bool block);
  friend struct ScreenEvents;

  std::unique_ptr<test_support::Pty> pty_;
  bool eof_ = false;
  std::optional<ExitStatus> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  std::string raw_;
  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  int bells_ = 0;
};

}  // namespace e2e
