// The screen as ANSI text: PC colours as SGR colours, characters as UTF-8.
// It leaves the last screen readable in the shell, and tests read it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/text_screen.h"

namespace ui {

// The ANSI (and curses) number of a PC colour 0-15. The PC counts blue,
// green, cyan, red, ...; ANSI counts red, green, yellow, blue, ... Bright
// colours 8-15 keep their +8.
int PcToAnsiColor(int pc);

// The SGR sequence that shows an attribute, starting from a reset:
// foreground 30-37 or 90-97, background 40-47, 5 for blink.
std::string SgrFor(uint8_t attr);

// The rows of the screen up to the last one that holds something, each in
// its colours, without trailing blanks on black, ending with a reset and a
// line end. Empty when the whole screen is blank.
std::string ScreenToAnsi(const TextScreen& screen);

}  // namespace ui
