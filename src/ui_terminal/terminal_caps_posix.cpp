// The terminal's control strings, from its terminfo description. Apart from
// the rest of the terminal because <term.h> names every capability as a
// macro (lines, bell, ...).
#include <climits>
#include <cwchar>
#include <string>

#include "runtime/cp437.h"
#include "terminal_posix.h"
#include "ui/ansi_text.h"

// Last: its macros would rename what the headers above declare.
// clang-format off
#include <term.h>
// clang-format on

namespace ui {
namespace {

// The padding a terminal may need is part of what is sent.
std::string* g_sink = nullptr;
int ToSink(int c) {
  g_sink->push_back(static_cast<char>(c));
  return c;
}
std::string Expanded(const char* cap) {
  std::string out;
  if (cap == nullptr) return out;
  g_sink = &out;
  tputs(cap, 1, ToSink);
  g_sink = nullptr;
  return out;
}

const char* Cap(const char* name) {
  const char* cap = tigetstr(const_cast<char*>(name));
  return cap == nullptr || cap == reinterpret_cast<char*>(-1) || *cap == '\0' ? nullptr : cap;
}

// The frames are written from the terminal's description, as curses would
// drive it; curses itself only reads the keys.
}  // namespace

TermCaps TerminalCaps() {
  TermCaps caps;
  const char* cup = Cap("cup");
  caps.move = [cup](int row, int col) { return Expanded(tiparm(cup, row, col)); };
  if (const char* cuf = Cap("cuf"))
    caps.move_right = [cuf](int n) { return Expanded(tiparm(cuf, n)); };
  if (const char* hpa = Cap("hpa"))
    caps.column = [hpa](int col) { return Expanded(tiparm(hpa, col)); };
  caps.clear_to_end = Expanded(Cap("el"));
  // rep writes a character and repeats it; a glyph of several bytes cannot
  // go through it, so only a rep that writes the character and then a
  // repeat of the last one (ESC [ n b) is used, for its repeat.
  if (const char* rep = Cap("rep")) {
    const std::string probe = Expanded(tiparm(rep, 'x', 3));
    if (probe == "x\x1b[2b")
      caps.repeat = [rep](int n) { return Expanded(tiparm(rep, 'x', n + 1)).substr(1); };
  }
  const int colors = tigetnum(const_cast<char*>("colors"));
  const char *setaf = Cap("setaf"), *setab = Cap("setab");
  const char *setf = Cap("setf"), *setb = Cap("setb");
  if (colors >= 8 && setaf && setab) {
    caps.fg = [setaf](int pc) { return Expanded(tiparm(setaf, PcToAnsiColor(pc))); };
    caps.bg = [setab](int pc) { return Expanded(tiparm(setab, PcToAnsiColor(pc))); };
  } else if (colors >= 8 && setf && setb) {
    // The older strings count the colours as the PC does.
    caps.fg = [setf](int pc) { return Expanded(tiparm(setf, pc)); };
    caps.bg = [setb](int pc) { return Expanded(tiparm(setb, pc)); };
  }
  if (caps.fg) caps.colours = colors >= 16 ? 16 : 8;
  if (const char* ech = Cap("ech"))
    caps.erase_run = [ech](int n) { return Expanded(tiparm(ech, n)); };
  caps.reset = Expanded(Cap("sgr0"));
  caps.bold = Expanded(Cap("bold"));
  caps.blink = Expanded(Cap("blink"));
  caps.reverse = Expanded(Cap("rev"));
  caps.clear = Expanded(Cap("clear"));
  caps.hide_cursor = Expanded(Cap("civis"));
  caps.show_cursor = Expanded(Cap("cnorm"));
  caps.ring_bell = Expanded(Cap("bel"));
  caps.back_colour_erase = tigetflag(const_cast<char*>("bce")) > 0;
  caps.last_cell_scrolls =
      tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  // Each CP437 byte as the locale's character set writes what the PC shows.
  for (int b = 0; b < 256; ++b) {
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(
        buf, static_cast<wchar_t>(runtime::Cp437ToUnicode(static_cast<uint8_t>(b))), &state);
    caps.glyphs[b] = n == static_cast<std::size_t>(-1) ? std::string("?") : std::string(buf, n);
  }
  return caps;
}

}  // namespace ui
