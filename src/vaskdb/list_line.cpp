#include "list_line.h"

#include <algorithm>
#include <charconv>

#include "bulletin.h"
#include "recordview/record_view.h"
#include "runtime/pstring.h"
#include "runtime/shown_text.h"
#include "tolvware/colour_writer.h"

namespace vaskdb {

namespace {

using playerdb::Fld;

constexpr uint8_t kPlain = ui::MakeAttr(7, 0);
constexpr std::size_t kNumberWidth = 5;
constexpr std::size_t kRealNameWidth = 50;  // the field's capacity

// A byte that a terminal acts on cannot stand in an ANSI file as a glyph:
// NUL shows as the PC shows it, a blank; the rest, DEL included, as "?".
char AnsiSafe(uint8_t ch) {
  if (ch == 0) return ' ';
  if (runtime::IsControlByte(ch)) return '?';
  return static_cast<char>(ch);
}

}  // namespace

NameCells::NameCells() {
  for (int c = 0; c < 256; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const std::string code = {'`', static_cast<char>(c)};
    const std::string as = tolvware::Lord2KDC(code);
    if (c == '`') {
      tick_[i] = Tick::Drop;  // the second backtick starts a code of its own
    } else if (as.size() == 4 && as.compare(0, 3, "~C0") == 0) {
      tick_[i] = Tick::Colour;
      tick_colour_[i] = as[3];
    } else if (as.empty()) {
      tick_[i] = Tick::Blank;
    } else if (as == code.substr(1)) {
      tick_[i] = Tick::Drop;
    } else {
      one_pass_ = false;
    }
  }
}

std::size_t NameCells::Translate(std::string_view text) {
  // Each code at most doubles: below half of 255 characters the cut at 255
  // cannot come into it.
  if (!one_pass_ || text.size() > runtime::kMaxString / 2) {
    buf_.assign(text.substr(0, runtime::kMaxString));
    tolvware::Lord2KDCInPlace(buf_);
    std::copy(buf_.begin(), buf_.end(), text_.begin());
    return buf_.size();
  }
  std::size_t m = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != '`') {
      text_[m++] = c;
      ++i;
      continue;
    }
    if (i + 1 == text.size()) break;  // a trailing backtick: removed, no colour
    const auto next = static_cast<uint8_t>(text[i + 1]);
    switch (tick_[next]) {
      case Tick::Colour:
        text_[m++] = '~';
        text_[m++] = 'C';
        text_[m++] = '0';
        text_[m++] = tick_colour_[next];
        i += 2;
        break;
      case Tick::Blank:
        i += 2;
        break;
      case Tick::Drop:
        ++i;
        break;
    }
  }
  return m;
}

std::size_t NameCells::Decode(std::string_view text, uint8_t& attr) {
  const std::size_t m = Translate(text);
  const char* s = text_.data();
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
        attr = tolvware::WithBackground(attr, s[i + 2]);
      else if (letter == 'C')
        attr = tolvware::ColourAttr(s[i + 2], s[i + 3]);
      else
        attr = tolvware::WithForeground(attr, s[i + 2]);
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

char* ListLine::PutBlanks(char* p, std::size_t n) {
  if (ansi_) {
    n = std::min(n, kBulletinColumns - columns_);
    if (n == 0) return p;
    columns_ += n;
    p = PutAttrChange(p, shown_, kPlain, true);
  }
  return std::fill_n(p, n, ' ');
}

char* ListLine::PutCells(char* p, const ui::Cell* cells, std::size_t n, char*& keep) {
  for (std::size_t i = 0; i < n; ++i) {
    const ui::Cell c = cells[i];
    if (ansi_) {
      if (columns_ == kBulletinColumns) break;
      ++columns_;
      const char ch = AnsiSafe(c.ch);
      p = PutAttrChange(p, shown_, c.attr, ch == ' ');
      *p++ = ch;
      // A blank on black at the end of the line is not written, nor the
      // colour code before it.
      if (ch != ' ' || ui::AttrBg(c.attr) != 0) {
        keep = p;
        kept_ = shown_;
      }
    } else {
      if (enc_.Itself(c.ch)) {
        *p++ = static_cast<char>(c.ch);
      } else {
        const std::string_view s = enc_.Of(c.ch);
        p = std::copy(s.begin(), s.end(), p);
      }
      if (c.ch != ' ') keep = p;
    }
  }
  return p;
}

void ListLine::Append(std::string& out, uint64_t number, const playerdb::Potions_Info& r) {
  // Everything after `keep` is blanks at the end of the line, cut off at the
  // end, with any colour code written for them.
  char* p = line_.data();
  char* keep = p;
  kept_ = shown_;
  columns_ = 0;

  char digits[24] = {};
  const auto res = std::to_chars(digits, digits + sizeof digits, number);
  const auto width = static_cast<std::size_t>(res.ptr - digits);
  p = PutBlanks(p, width < kNumberWidth ? kNumberWidth - width : 0);
  ui::Cell num[sizeof digits];
  for (std::size_t i = 0; i < width; ++i)
    num[i] = ui::Cell{static_cast<uint8_t>(digits[i]), kPlain};
  p = PutCells(p, num, width, keep);
  p = PutBlanks(p, 2);

  uint8_t attr = real_.attr;
  std::size_t n = name_.Decode(r.StrView(real_.fld), attr);
  p = PutCells(p, name_.cells(), n, keep);
  p = PutBlanks(p, (n < kRealNameWidth ? kRealNameWidth - n : 0) + 1);

  attr = lord_.attr;
  n = name_.Decode(r.StrView(lord_.fld), attr);
  PutCells(p, name_.cells(), n, keep);

  if (!ansi_) {
    out.append(line_.data(), keep);
    out += '\n';
    return;
  }
  // A background in force at the line end would fill the next line where
  // the terminal scrolls.
  shown_ = kept_;
  if (shown_ != kUnknownAttr && ui::AttrBg(static_cast<uint8_t>(shown_)) != 0)
    keep = PutAttrChange(keep, shown_, kPlain, true);
  out.append(line_.data(), keep);
  out += "\r\n";
}

void ListLine::Finish(std::string& out) {
  if (!ansi_ || shown_ == kUnknownAttr || shown_ == kPlain) return;
  char code[kMaxAttrChange];
  out.append(code, PutAttrChange(code, shown_, kPlain, false));
}

}  // namespace vaskdb
