// The dialog toolkit: modal, framed, shadowed windows that draw on the
// TextScreen, read the Keyboard and restore every cell they covered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace ui {

// The toolkit's settings that the program touches.
struct ReadVarsRec {
  // The prompt help hook; when set, PromptStr and PromptNum get a Help
  // button (F1 or Alt+H calls it).
  std::function<void()> ReadHelp;
};

// The toolkit's process-wide state.
struct Gold {
  Gold(TextScreen& s, Keyboard& k) : scr(s), kbd(k) {}
  TextScreen& scr;
  Keyboard& kbd;
  bool WinNoClose = false;  // true: windows are drawn without a close box
  ReadVarsRec ReadVars;
  // Whether the last PromptStr or PromptNum was closed with Enter or OK
  // (false: Escape or Cancel, and the Default came back).
  bool accepted = false;
};

// X and Y of 0 centre the window. Enter or OK returns the text, Escape or
// Cancel returns Default. Takes, when given, says which typed bytes the
// field takes; without it, every byte from 0x20 up.
std::string PromptStr(Gold& g, uint8_t X, uint8_t Y, uint8_t Len, const std::string& Prompt,
                      const std::string& Title, const std::string& Default, bool Upper,
                      bool (*Takes)(uint8_t) = nullptr);
// Returns a value within Min..Max that the operator accepted, or Default on
// Escape or Cancel.
int32_t PromptNum(Gold& g, uint8_t X, uint8_t Y, const std::string& Prompt,
                  const std::string& Title, int32_t Default, int32_t Min, int32_t Max, bool Spin);
// A message box; '|' starts a new line. Enter or Escape closes it.
void PromptOK(Gold& g, const std::string& Title, const std::string& Text);
// 1 for Yes, 2 for No or Escape.
uint8_t PromptYesNo(Gold& g, const std::string& Title, const std::string& Text);
// The same question with a third button, Stop (S), for a question asked
// over and over: 3 for Stop.
uint8_t PromptYesNoStop(Gold& g, const std::string& Title, const std::string& Text);
void CursorOff(Gold& g);
// Back to the text mode and cursor found at start; clears the screen.
void ResetStartUpMode(Gold& g);

}  // namespace ui
