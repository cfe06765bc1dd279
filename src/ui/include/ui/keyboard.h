// The PC key stream: an ordinary key as its character; a key without one as
// 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ui {

// PC scan codes of the keys without a character.
namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;  // F1..F10 = 59..68
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                         kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr uint8_t kShiftF1 = 84;  // Shift+F1..F10 = 84..93
// The Alt scan code of a letter of either case (Alt+Q 16 ... Alt+M 50), 0 if
// not a letter.
uint8_t AltScan(char letter);
// The letter of an Alt scan code, 0 if none.
char AltLetter(uint8_t scan);
}  // namespace scan

inline constexpr uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kTab = 9;
// Ctrl-L: redraw the whole screen, as in less, vim and htop.
inline constexpr uint8_t kCtrlL = 12;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Next character of the key stream, waiting for a key if none is pending.
  virtual uint8_t ReadKey() = 0;
  // True when a character is pending.
  virtual bool KeyPressed() = 0;
  // The next character without taking it, or -1 when none is pending: for a
  // long task that stops on Escape and must leave other keys typed ahead.
  virtual int PeekKey() = 0;
  // Shows the screen now: called before a wait that reads no key (the
  // 3000 ms pauses), so what was written is on the terminal while it lasts.
  virtual void Present() {}
  // Shows the whole screen again from nothing (Ctrl-L): the terminal
  // forgets what it believes it shows, since something else may have
  // written there, and sends every cell.
  virtual void Redraw() {}
};

}  // namespace ui
