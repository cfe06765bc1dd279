#include "ui/ansi_text.h"

#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace ui {
namespace {

// PC colour order (0-7): black, blue, green, cyan, red, magenta, brown,
// light grey. ANSI: black, red, green, yellow, blue, magenta, cyan, white.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsBlankChar(uint8_t ch) {
  return ch == ' ' || ch == 0x00 || ch == 0xFF;
}

// A blank on black shows nothing; anything else is seen.
bool Shows(const Cell& c) {
  return !IsBlankChar(c.ch) || AttrBg(c.attr) != 0;
}

}  // namespace

int PcToAnsiColor(int pc) {
  return kPcToAnsi[pc & 7] + (pc & 8);
}

std::string SgrFor(uint8_t attr) {
  const int fg = PcToAnsiColor(AttrFg(attr));
  std::string s = "\x1b[0;";
  s += std::to_string(fg < 8 ? 30 + fg : 90 + (fg - 8));
  s += ';';
  s += std::to_string(40 + PcToAnsiColor(AttrBg(attr)));
  if (AttrBlink(attr)) s += ";5";
  s += 'm';
  return s;
}

std::string ScreenToAnsi(const TextScreen& screen) {
  int last_row = 0;
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= TextScreen::kCols; ++x) {
      if (Shows(screen.At(x, y))) {
        last_row = y;
        break;
      }
    }
  }
  std::string out;
  for (int y = 1; y <= last_row; ++y) {
    int end = TextScreen::kCols;
    while (end > 0 && !Shows(screen.At(end, y))) --end;
    int shown_attr = -1;
    for (int x = 1; x <= end; ++x) {
      const Cell c = screen.At(x, y);
      if (c.attr != shown_attr) {
        out += SgrFor(c.attr);
        shown_attr = c.attr;
      }
      runtime::AppendUtf8(out, runtime::Cp437ToUnicode(c.ch));
    }
    if (end > 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace ui
