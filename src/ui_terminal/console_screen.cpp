// The Windows console's control strings, and the cells they leave, for a
// console that writes them as characters instead of acting on them.
#include <algorithm>
#include <string>

#include "runtime/cp437.h"
#include "runtime/utf8.h"
#include "ui/ansi_text.h"
#include "ui_terminal/console.h"

namespace ui {
namespace {

std::string Csi(int n, char final_byte) {
  return "\x1b[" + std::to_string(n) + final_byte;
}

// The PC's colour from an ANSI one (0-7): the same table both ways.
int PcFromAnsi(int ansi) {
  for (int pc = 0; pc < 8; ++pc)
    if (PcToAnsiColor(pc) == ansi) return pc;
  return 7;
}

}  // namespace

TermCaps ConsoleCaps(bool delayed_wrap) {
  TermCaps caps;
  // Row and column come in 0-based and go out 1-based: move(4, 9) gives ESC[5;10H.
  caps.move = [](int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
  };
  caps.move_right = [](int n) { return Csi(n, 'C'); };
  caps.column = [](int col) { return Csi(col + 1, 'G'); };
  caps.fg = [](int pc) {
    const int ansi = PcToAnsiColor(pc);
    // Colours 0-7 become 30-37 and 8-15 become 90-97, so 12 gives 94.
    return Csi(ansi < 8 ? 30 + ansi : 90 + ansi - 8, 'm');
  };
  caps.bg = [](int pc) { return Csi(40 + PcToAnsiColor(pc & 7), 'm'); };
  caps.colours = 16;
  caps.erase_run = [](int n) { return Csi(n, 'X'); };
  caps.clear_to_end = "\x1b[K";
  caps.reset = "\x1b[0m";
  caps.bold = "\x1b[1m";
  caps.reverse = "\x1b[7m";
  // The console has no blinking text.
  caps.clear = "\x1b[H\x1b[2J";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.ring_bell.assign(1, '\a');
  caps.back_colour_erase = true;
  caps.last_cell_scrolls = !delayed_wrap;
  for (int b = 0; b < 256; ++b) {
    std::string& g = caps.glyphs[static_cast<std::size_t>(b)];
    runtime::AppendUtf8(g, runtime::Cp437ToUnicode(static_cast<uint8_t>(b)));
  }
  return caps;
}

void ConsoleCells::Reset(int cols, int rows) {
  cols_ = std::clamp(cols, 1, kMaxCols);
  rows_ = std::clamp(rows, 1, kMaxRows);
  cells_.fill(Cell{});
  cx_ = cy_ = 0;
  wrap_pending_ = false;
  cursor_visible_ = true;
  fg_ = 7;
  bg_ = 0;
  bold_ = reverse_ = false;
  // The whole screen counts as changed, so the next TakeChanged covers all its rows.
  first_changed_ = 0;
  last_changed_ = rows_ - 1;
  bells_ = 0;
  partial_.clear();
}

// Bold is added before the swap, and a background keeps just three bits. With foreground 7,
// background 1, bold and reverse, fg becomes 15, the swap gives 1 on 15, and the result is 0x71.
uint16_t ConsoleCells::Attr() const {
  int fg = fg_, bg = bg_;
  if (bold_ && fg < 8) fg += 8;
  if (reverse_) std::swap(fg, bg);
  return static_cast<uint16_t>((fg & 15) | ((bg & 7) << 4));
}

void ConsoleCells::Touch(int y) {
  first_changed_ = std::min(first_changed_, y);
  last_changed_ = std::max(last_changed_, y);
}

// Blanks take the current attribute, as back_colour_erase in ConsoleCaps announces, and the cursor
// stays where it is. Rows lie kMaxCols apart even on a narrower screen; cols_ just limits the run.
void ConsoleCells::Erase(int x, int y, int n) {
  const Cell blank{u' ', Attr()};
  for (int i = x; i < std::min(x + n, cols_); ++i) cells_[y * kMaxCols + i] = blank;
  Touch(y);
}

// A character in the last column leaves the cursor there with the wrap pending, and the next one
// wraps before it is stored. On the last row nothing scrolls: writing goes on at column 0 of the
// same row.
void ConsoleCells::Put(char32_t ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    cx_ = 0;
    if (cy_ < rows_ - 1) ++cy_;
  }
  // What CP437 shows is in the BMP; anything else would be none of ours.
  cells_[cy_ * kMaxCols + cx_] = Cell{ch <= 0xFFFF ? static_cast<char16_t>(ch) : u'?', Attr()};
  Touch(cy_);
  if (cx_ < cols_ - 1) {
    ++cx_;
  } else {
    wrap_pending_ = true;  // the delayed wrap: the cursor stays on the cell
  }
}

// Applies each field at its semicolon and the last one after the loop. An empty field counts as 0,
// so ESC[m resets colours, bold and reverse just as ESC[0m does.
void ConsoleCells::Sgr(std::string_view params) {
  int n = 0;
  bool any = false;
  auto apply = [&] {
    const int v = any ? n : 0;
    if (v == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = reverse_ = false;
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 7) {
      reverse_ = true;
    } else if (v >= 30 && v <= 37) {
      fg_ = PcFromAnsi(v - 30);
    } else if (v >= 90 && v <= 97) {
      fg_ = PcFromAnsi(v - 90) + 8;
    } else if (v >= 40 && v <= 47) {
      bg_ = PcFromAnsi(v - 40);
    }
    n = 0;
    any = false;
  };
  for (char c : params) {
    if (c == ';') {
      apply();
    } else if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      any = true;
    }
  }
  apply();
}

void ConsoleCells::Csi(std::string_view params, char final_byte) {
  // Colours and cursor visibility return before wrap_pending_ is cleared, so a colour change
  // between the last column and the next character keeps the wrap.
  if (final_byte == 'm') return Sgr(params);
  if (params == "?25") {
    if (final_byte == 'h') cursor_visible_ = true;
    if (final_byte == 'l') cursor_visible_ = false;
    return;
  }
  int p[2] = {0, 0};
  int count = 0;
  for (char c : params) {
    if (c == ';') {
      if (++count > 1) return;
    } else if (c >= '0' && c <= '9') {
      p[count] = std::min(p[count] * 10 + (c - '0'), 9999);
    } else {
      return;  // none of ours
    }
  }
  // A missing or zero number means 1 for moves and erases; J looks at p[0] itself, where 0 must
  // not pass for another value.
  const int n = std::max(p[0], 1);
  wrap_pending_ = false;
  switch (final_byte) {
    case 'H':
      cy_ = std::clamp(n, 1, rows_) - 1;
      cx_ = std::clamp(std::max(p[1], 1), 1, cols_) - 1;
      break;
    case 'C':
      cx_ = std::min(cx_ + n, cols_ - 1);
      break;
    case 'G':
      cx_ = std::clamp(n, 1, cols_) - 1;
      break;
    case 'X':
      Erase(cx_, cy_, n);
      break;
    case 'K':
      Erase(cx_, cy_, cols_ - cx_);
      break;
    case 'J':
      if (p[0] == 2)
        for (int y = 0; y < rows_; ++y) Erase(0, y, cols_);
      break;
    default:
      break;
  }
}

// Consumes whole units (a control sequence, a control byte or a UTF-8 character) and stops at one
// that the end of the write cuts. That rest waits in partial_ and goes before the next write:
// ESC[3 followed by 1m is read as ESC[31m.
void ConsoleCells::Apply(std::string_view bytes) {
  std::string joined;
  if (!partial_.empty()) {
    joined = partial_ + std::string(bytes);
    bytes = joined;
    partial_.clear();
  }
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) break;
      if (bytes[i + 1] != '[') {
        i += 2;  // none of ours
        continue;
      }
      std::size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
      if (j >= bytes.size()) break;
      Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j + 1;
    } else if (b == '\a') {
      ++bells_;
      ++i;
    } else if (b < 0x20) {
      ++i;  // the frames send no other control character
    } else {
      // The lead byte gives the length: 0xE2 asks for three bytes. A stray continuation byte
      // counts as one, so the loop still moves on.
      const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (i + len > bytes.size()) break;
      const std::optional<std::u32string> ch = runtime::DecodeUtf8(bytes.substr(i, len));
      Put(ch && ch->size() == 1 ? (*ch)[0] : U'?');
      i += len;
    }
  }
  partial_.assign(bytes.substr(i));
}

ConsoleCells::Rows ConsoleCells::TakeChanged() {
  const Rows r{first_changed_, last_changed_};
  // This is the empty range: from kMaxRows and -1, the min and max in the next Touch both yield
  // the touched row.
  first_changed_ = kMaxRows;
  last_changed_ = -1;
  return r;
}

int ConsoleCells::TakeBells() {
  const int n = bells_;
  bells_ = 0;
  return n;
}

}  // namespace ui
