#include "bulletin.h"

#include <algorithm>

#include "ui/ansi_text.h"
#include "ui/text_screen.h"

namespace vaskdb {

namespace {

char* PutNumber(char* p, int n) {
  if (n >= 10) *p++ = static_cast<char>('0' + n / 10);
  *p++ = static_cast<char>('0' + n % 10);
  return p;
}

// The SGR parameters, each after a ';' (the first's is dropped).
struct Params {
  char text[kMaxAttrChange];
  char* end = text;
  void Add(int n) {
    *end++ = ';';
    end = PutNumber(end, n);
  }
  std::size_t size() const { return static_cast<std::size_t>(end - text); }
};

bool Bold(int attr) {
  return (ui::AttrFg(static_cast<uint8_t>(attr)) & 8) != 0;
}

}  // namespace

char* PutAttrChange(char* p, int& from, uint8_t to, bool blank) {
  // Most characters keep the colour of the one before.
  if (from == to && !blank) return p;
  const int fg = ui::AttrFg(to), bg = ui::AttrBg(to);
  const bool blink = ui::AttrBlink(to);
  // A blank shows its background alone: it keeps what else is in force.
  if (blank && from != kUnknownAttr) {
    if (ui::AttrBg(static_cast<uint8_t>(from)) == bg) return p;
    to = static_cast<uint8_t>((from & 0x8F) | (bg << 4));
  }

  // From a reset (0: light grey on black, neither bold nor blinking), which
  // is the only way to end bold or blink.
  Params reset;
  reset.Add(0);
  int after_reset = blank ? ui::MakeAttr(7, bg) : to;
  if (!blank) {
    if (fg & 8) reset.Add(1);
    if (blink) reset.Add(5);
    if ((fg & 7) != 7) reset.Add(30 + ui::PcToAnsiColor(fg & 7));
  }
  if (bg != 0) reset.Add(40 + ui::PcToAnsiColor(bg));

  // From what is in force, where nothing must be turned off.
  Params change;
  bool can_change = false;
  if (from != kUnknownAttr) {
    const auto was = static_cast<uint8_t>(from);
    can_change = !(Bold(from) && !Bold(to)) && !(ui::AttrBlink(was) && !ui::AttrBlink(to));
    if (can_change) {
      if (!Bold(from) && Bold(to)) change.Add(1);
      if (!ui::AttrBlink(was) && ui::AttrBlink(to)) change.Add(5);
      if ((ui::AttrFg(was) & 7) != (ui::AttrFg(to) & 7))
        change.Add(30 + ui::PcToAnsiColor(ui::AttrFg(to) & 7));
      if (ui::AttrBg(was) != ui::AttrBg(to)) change.Add(40 + ui::PcToAnsiColor(ui::AttrBg(to)));
      if (change.size() == 0) return p;
    }
  }
  const Params& use = can_change && change.size() <= reset.size() ? change : reset;
  from = &use == &change ? to : after_reset;
  *p++ = '\x1b';
  *p++ = '[';
  p = std::copy(use.text + 1, static_cast<const char*>(use.end), p);
  *p++ = 'm';
  return p;
}

std::string SauceRecord(const Sauce& s) {
  std::string r = "\x1a";
  const auto field = [&r](const std::string& text, std::size_t width, char pad) {
    std::string f = text.substr(0, width);
    f.resize(width, pad);
    r += f;
  };
  const auto little = [&r](uint64_t value, int bytes) {
    const uint64_t most = (uint64_t{1} << (8 * bytes)) - 1;
    value = std::min(value, most);
    for (int i = 0; i < bytes; ++i) r += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  r += "SAUCE00";
  field(s.title, 35, ' ');
  field(s.author, 20, ' ');
  field(s.group, 20, ' ');
  field(s.date, 8, ' ');
  little(s.size, 4);
  r += '\x01';         // DataType: character
  r += '\x01';         // FileType: ANSi
  little(80, 2);       // TInfo1: the width in columns
  little(s.lines, 2);  // TInfo2: the lines
  little(0, 2);
  little(0, 2);
  r += '\0';  // no comment block
  r += '\0';  // TFlags: blink is blink, no letter spacing or aspect asked for
  field("IBM VGA", 22, '\0');
  return r;
}

}  // namespace vaskdb
