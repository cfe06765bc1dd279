#include "vaskdb/list_line.h"

#include <algorithm>
#include <charconv>

#include "recordview/record_view.h"
#include "runtime/pstring.h"
#include "tolvware/colour_writer.h"
#include "ui/ansi_text.h"

namespace vaskdb {

namespace {

using playerdb::Fld;

constexpr uint8_t kPlain = ui::MakeAttr(7, 0);
constexpr std::size_t kNumberWidth = 5;
constexpr std::size_t kRealNameWidth = 50;  // the field's capacity

// The colour codes a name may use, as the colour writer applies them.
uint8_t Background(uint8_t attr, char h) {
  return static_cast<uint8_t>((attr & 0x8F) | ((tolvware::H2N(h) & 7) << 4));
}
uint8_t Colour(char b, char f) {
  const uint8_t bg = tolvware::H2N(b), fg = tolvware::H2N(f);
  return bg >= 8 ? ui::MakeAttr(fg, bg - 8, true) : ui::MakeAttr(fg, bg, false);
}
uint8_t Foreground(uint8_t attr, char h) {
  return static_cast<uint8_t>((attr & 0x70) | tolvware::H2N(h));
}

// A byte that a terminal acts on cannot stand in an ANSI file as a glyph:
// NUL shows as the PC shows it, a blank; the rest, DEL included, as "?".
char AnsiSafe(uint8_t ch) {
  if (ch == 0) return ' ';
  if (ch < 0x20 || ch == 0x7F) return '?';
  return static_cast<char>(ch);
}

// The SGR code of each attribute, built once.
const std::string& Sgr(uint8_t attr) {
  static const auto kTable = [] {
    std::array<std::string, 256> t;
    for (int a = 0; a < 256; ++a)
      t[static_cast<std::size_t>(a)] = ui::SgrFor(static_cast<uint8_t>(a));
    return t;
  }();
  return kTable[attr];
}

}  // namespace

std::size_t NameCells::Decode(std::string_view text, uint8_t& attr) {
  buf_.assign(text.substr(0, runtime::kMaxString));
  tolvware::Lord2KDCInPlace(buf_);
  const char* s = buf_.data();
  const std::size_t m = buf_.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < m;) {
    const char c = s[i];
    if (c != '~') {
      cells_[n++] = ui::Cell{static_cast<uint8_t>(c), attr};
      ++i;
      continue;
    }
    const char letter = i + 1 < m ? runtime::UpCase(s[i + 1]) : '\0';
    const std::size_t length = letter == 'C' ? 4 : letter == 'B' || letter == 'F' ? 3 : 0;
    if (length == 0) {  // a tilde alone, or before a code no name may use
      ++i;
      continue;
    }
    // A code cut short by the end of the text changes nothing.
    if (m - i >= length) {
      if (letter == 'B')
        attr = Background(attr, s[i + 2]);
      else if (letter == 'C')
        attr = Colour(s[i + 2], s[i + 3]);
      else
        attr = Foreground(attr, s[i + 2]);
    }
    i += std::min(length, m - i);
  }
  return n;
}

namespace {

// The colour a name field starts in: what the record screen writes before
// the name itself, which shows nothing.
uint8_t StartColour(NameCells& cells, Fld f) {
  uint8_t attr = kPlain;
  cells.Decode(recordview::Get(playerdb::Potions_Info{}, f), attr);
  return attr;
}

}  // namespace

ListLine::ListLine(const Encoding& enc, bool ansi)
    : enc_(enc),
      ansi_(ansi),
      real_{Fld::RealName, StartColour(name_, Fld::RealName)},
      lord_{Fld::LordName, StartColour(name_, Fld::LordName)} {}

void ListLine::AppendBlanks(std::string& out, std::size_t n) {
  if (ansi_ && shown_ != kPlain) {
    out += Sgr(kPlain);
    shown_ = kPlain;
  }
  out.append(n, ' ');
}

void ListLine::AppendCells(std::string& out, const ui::Cell* cells, std::size_t n,
                           std::size_t& keep) {
  for (std::size_t i = 0; i < n; ++i) {
    const ui::Cell c = cells[i];
    if (ansi_) {
      if (c.attr != shown_) {
        out += Sgr(c.attr);
        shown_ = c.attr;
      }
      out += AnsiSafe(c.ch);
      // A blank on black at the end of the line is not written.
      if (c.ch != ' ' || ui::AttrBg(c.attr) != 0) keep = out.size();
    } else {
      if (enc_.Itself(c.ch))
        out += static_cast<char>(c.ch);
      else
        out += enc_.Of(c.ch);
      if (c.ch != ' ') keep = out.size();
    }
  }
}

void ListLine::Append(std::string& out, uint64_t number, const playerdb::Potions_Info& r) {
  // Everything after `keep` is blanks at the end of the line, cut off at the
  // end, with any colour code written for them.
  std::size_t keep = out.size();
  shown_ = -1;

  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, number);
  const auto width = static_cast<std::size_t>(res.ptr - digits);
  AppendBlanks(out, width < kNumberWidth ? kNumberWidth - width : 0);
  ui::Cell num[sizeof digits];
  for (std::size_t i = 0; i < width; ++i)
    num[i] = ui::Cell{static_cast<uint8_t>(digits[i]), kPlain};
  AppendCells(out, num, width, keep);
  AppendBlanks(out, 2);

  uint8_t attr = real_.attr;
  std::size_t n = name_.Decode(r.StrView(real_.fld), attr);
  AppendCells(out, name_.cells(), n, keep);
  AppendBlanks(out, (n < kRealNameWidth ? kRealNameWidth - n : 0) + 1);

  attr = lord_.attr;
  n = name_.Decode(r.StrView(lord_.fld), attr);
  AppendCells(out, name_.cells(), n, keep);

  out.resize(keep);
  out += ansi_ ? "\x1b[0m\r\n" : "\n";
}

}  // namespace vaskdb
