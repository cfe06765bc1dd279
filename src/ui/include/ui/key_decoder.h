// Turns what a terminal sends into the PC key stream. Curses names the keys
// its terminal description knows; everything else arrives here as
// characters, escape sequences included, and is decoded here.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace ui {

class KeyDecoder {
 public:
  // A key decoded by curses, as its PC scan code (scan::kUp, ...).
  void FeedScan(uint8_t scan_code);
  // A character read from the terminal, as Unicode: printable text, control
  // characters, and the ESC that starts an Alt key or an escape sequence.
  void FeedChar(char32_t ch);
  // Nothing more arrived within the escape delay: a pending ESC is a lone
  // Escape key, ESC O is Alt+O, an unfinished sequence is dropped.
  void Flush();
  // An ESC or an unfinished escape sequence waits for what follows.
  bool Pending() const { return state_ != State::Idle; }

  bool HasKey() const { return out_.empty() == false; }
  // The next character of the PC key stream; HasKey() must be true.
  uint8_t TakeKey();
  // The next character without taking it; HasKey() must be true.
  uint8_t PeekKey() const { return out_.front(); }
  // Typed characters refused since the last call: CP437 has no byte for
  // them, so they cannot be stored. The caller beeps.
  int TakeRefused();
  // Forgets everything queued and pending.
  void Clear();

 private:
  enum class State { Idle, Esc, Ss3, Csi };
  void Plain(char32_t ch);
  void Key(uint8_t scan_code);
  void Csi(char final_byte);
  void Ss3(char final_byte);

  State state_ = State::Idle;
  std::string params_;  // parameter and intermediate bytes of ESC [ ...
  std::deque<uint8_t> out_;
  int refused_ = 0;
};

}  // namespace ui
