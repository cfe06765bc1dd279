#include "ui/frame_writer.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {

// A run of blanks at least this long is erased in one sequence rather than
// written: below it the spaces are shorter than the erase and the move after.
constexpr int kMinEraseRun = 12;
// A gap of unchanged cells this short is written again rather than jumped
// over: a cursor address costs about as much.
constexpr int kMaxRewrite = 4;

// ESC [ digits and semicolons m: parameters of such sequences may be joined.
bool IsSgr(const std::string& s) {
  if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
  for (std::size_t i = 2; i + 1 < s.size(); ++i)
    if ((s[i] < '0' || s[i] > '9') && s[i] != ';') return false;
  return true;
}

bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0x00;
}

}  // namespace

FrameWriter::FrameWriter(TermCaps caps) : caps_(std::move(caps)) {}

void FrameWriter::Invalidate(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  valid_ = false;
  pen_known_ = false;
  cx_ = cy_ = -1;
  cursor_visible_ = -1;
}

FrameWriter::Pen FrameWriter::PenFor(uint8_t attr) const {
  const int fg = AttrFg(attr), bg = AttrBg(attr);
  Pen p;
  if (caps_.colours == 16) {
    p.fg = fg;
    p.bg = bg;
  } else if (caps_.colours == 8) {
    p.fg = fg & 7;
    p.bg = bg;
    p.bold = fg >= 8;
  } else {
    p.bold = fg >= 8;
    p.reverse = bg != 0 && !caps_.reverse.empty();
  }
  p.bold = p.bold && !caps_.bold.empty();
  p.blink = AttrBlink(attr) && !caps_.blink.empty();
  return p;
}

// Colours are sent only when they change, the text colour and the
// background apart; an attribute can only be turned off by a reset, which
// takes the colours with it.
void FrameWriter::SetPen(const Pen& want, std::string& out) {
  if (!pen_known_ || (pen_.bold && !want.bold) || (pen_.blink && !want.blink) ||
      (pen_.reverse && !want.reverse)) {
    out += caps_.reset;
    pen_ = Pen{};
    pen_known_ = true;
  }
  if (want.bold && !pen_.bold) out += caps_.bold;
  if (want.blink && !pen_.blink) out += caps_.blink;
  if (want.reverse && !pen_.reverse) out += caps_.reverse;
  std::string fg, bg;
  if (want.fg >= 0 && want.fg != pen_.fg) fg = caps_.fg(want.fg);
  if (want.bg >= 0 && want.bg != pen_.bg) bg = caps_.bg(want.bg);
  if (IsSgr(fg) && IsSgr(bg)) {
    // Both in one sequence: ESC [ 97 ; 44 m.
    fg.back() = ';';
    fg.append(bg, 2);
    bg.clear();
  }
  out += fg;
  out += bg;
  pen_ = want;
}

void FrameWriter::SetBackground(int bg, std::string& out) {
  if (!pen_known_) {
    out += caps_.reset;
    pen_ = Pen{};
    pen_known_ = true;
  }
  if (bg != pen_.bg) out += caps_.bg(bg);
  pen_.bg = bg;
}

bool FrameWriter::Shown(int x, int y, Cell c) const {
  if (!valid_) return false;
  const Cell old = shown_[y * TextScreen::kCols + x];
  if (old == c) return true;
  // A blank shows only its background.
  return IsBlank(c.ch) && IsBlank(old.ch) && AttrBg(c.attr) == AttrBg(old.attr);
}

void FrameWriter::MoveTo(int x, int y, std::string& out) {
  if (cx_ == x && cy_ == y) return;
  std::string move = caps_.move(y, x);
  // On the same row a relative move or a column address is often shorter.
  if (cy_ == y && cx_ >= 0) {
    if (x > cx_ && caps_.move_right) {
      std::string right = caps_.move_right(x - cx_);
      if (!right.empty() && right.size() < move.size()) move = std::move(right);
    }
    if (caps_.column) {
      std::string column = caps_.column(x);
      if (!column.empty() && column.size() < move.size()) move = std::move(column);
    }
  }
  // A few unchanged cells in the pen already set: write them again when
  // that is shorter than the cursor address.
  if (cy_ == y && cx_ >= 0 && cx_ < x && x - cx_ <= kMaxRewrite) {
    std::string again;
    bool ok = true;
    for (int i = cx_; i < x && ok; ++i) {
      const Cell c = ViewAt(i, y);
      ok = Shown(i, y, c) && Fits(c);
      again += caps_.glyphs[c.ch];
    }
    if (ok && again.size() < move.size()) {
      out += again;
      cx_ = x;
      return;
    }
  }
  out += move;
  cx_ = x;
  cy_ = y;
}

// A blank shows only its background: the text colour and the attributes
// that only change letters are left as they are.
FrameWriter::Pen FrameWriter::PenToShow(Cell c) const {
  const Pen full = PenFor(c.attr);
  if (!IsBlank(c.ch) || !pen_known_) return full;
  Pen p = pen_;
  p.bg = full.bg;
  p.reverse = full.reverse;
  return p;
}

bool FrameWriter::Fits(Cell c) const {
  if (!pen_known_) return false;
  const Pen p = PenToShow(c);
  return p.fg == pen_.fg && p.bg == pen_.bg && p.bold == pen_.bold && p.blink == pen_.blink &&
         p.reverse == pen_.reverse;
}

void FrameWriter::Put(int x, int y, Cell c, std::string& out) {
  SetPen(PenToShow(c), out);
  out += caps_.glyphs[c.ch];
  shown_[y * TextScreen::kCols + x] = c;
  // Past the terminal's last column the cursor waits to wrap; where it
  // then is depends on the terminal.
  if (++cx_ >= cols_) cx_ = cy_ = -1;
}

void FrameWriter::MakeView(const TextScreen& screen) {
  constexpr int kCols = TextScreen::kCols, kLast = TextScreen::kRows;
  for (int y = 1; y <= kLast; ++y)
    for (int x = 1; x <= kCols; ++x) view_[(y - 1) * kCols + x - 1] = screen.At(x, y);
  view_rows_ = std::clamp(rows_, 1, kLast);
  const int cursor_y = std::clamp(screen.WhereY(), 1, kLast);
  view_cursor_y_ = std::min(cursor_y, view_rows_) - 1;
  if (rows_ != kMinTerminalRows) return;

  // A window that reaches the last row, and whatever else stands there.
  auto reaches = [&](const TextScreen::Area& w) { return w.y2 >= kLast; };
  auto in_window = [&](int x, int y) {
    for (const TextScreen::Area& w : screen.Windows())
      if (reaches(w) && x >= w.x1 && x <= w.x2 && y >= w.y1 && y <= w.y2) return true;
    return false;
  };
  bool holds = false;
  for (int x = 1; x <= kCols && !holds; ++x)
    holds = !in_window(x, kLast) && !IsBlank(screen.At(x, kLast).ch);
  if (holds) {
    for (int x = 1; x <= kCols; ++x) view_[(kLast - 2) * kCols + x - 1] = screen.At(x, kLast);
    if (cursor_y == kLast) view_cursor_y_ = kLast - 2;
  }
  // One row higher, over the row above it; a window that starts on row 1
  // cannot move and loses its last row.
  for (const TextScreen::Area& w : screen.Windows()) {
    if (!reaches(w) || w.y1 <= 1) continue;
    for (int y = w.y1; y <= w.y2; ++y)
      for (int x = w.x1; x <= w.x2; ++x) view_[(y - 2) * kCols + x - 1] = screen.At(x, y);
    if (screen.WhereX() >= w.x1 && screen.WhereX() <= w.x2 && cursor_y >= w.y1 && cursor_y <= w.y2)
      view_cursor_y_ = cursor_y - 2;
  }
}

void FrameWriter::Frame(const TextScreen& screen, std::string& out) {
  MakeView(screen);
  const bool visible =
      screen.CursorVisible() && !caps_.show_cursor.empty() && !caps_.hide_cursor.empty();
  if (!visible && cursor_visible_ != 0 && !caps_.hide_cursor.empty()) {
    out += caps_.hide_cursor;
    cursor_visible_ = 0;
  }
  for (; bells_ > 0; --bells_) out += caps_.ring_bell;

  if (!valid_) {
    // Start from a cleared terminal. Where clearing fills with the
    // background and the terminal is exactly the screen's size, clear in
    // the background most cells have, and those need not be sent again.
    int count[8] = {};
    for (int y = 0; y < view_rows_; ++y)
      for (int x = 0; x < TextScreen::kCols; ++x) ++count[AttrBg(ViewAt(x, y).attr)];
    int most = 0;
    for (int b = 1; b < 8; ++b)
      if (count[b] > count[most]) most = b;
    const bool exact = cols_ == TextScreen::kCols && rows_ == view_rows_;
    int cleared_bg = -1;  // unknown: every cell is sent
    out += caps_.reset;
    pen_ = Pen{};
    pen_known_ = true;
    if (caps_.colours == 0) {
      cleared_bg = 0;  // black is the terminal's own background there
    } else if (caps_.back_colour_erase && exact) {
      SetBackground(most, out);
      cleared_bg = most;
    }
    out += caps_.clear;
    cx_ = cy_ = 0;
    valid_ = cleared_bg >= 0;
    if (valid_) shown_.fill(Cell{' ', MakeAttr(7, cleared_bg)});
  }
  const bool can_erase = caps_.back_colour_erase && caps_.erase_run && caps_.colours != 0;
  for (int y = 0; y < view_rows_; ++y) {
    for (int x = 0; x < TextScreen::kCols;) {
      const Cell c = ViewAt(x, y);
      if (Shown(x, y, c)) {
        ++x;
        continue;
      }
      if (caps_.last_cell_scrolls && x == cols_ - 1 && y == rows_ - 1) {
        shown_[y * TextScreen::kCols + x] = c;  // left as it is
        break;
      }
      if (can_erase && IsBlank(c.ch)) {
        int n = 1;
        while (x + n < TextScreen::kCols) {
          const Cell d = ViewAt(x + n, y);
          if (!IsBlank(d.ch) || AttrBg(d.attr) != AttrBg(c.attr)) break;
          ++n;
        }
        if (n >= kMinEraseRun) {
          MoveTo(x, y, out);
          SetBackground(AttrBg(c.attr), out);
          // To the end of the row, on a terminal as wide as the screen:
          // the shorter erase to the end of the line does the same.
          const bool to_end = x + n == TextScreen::kCols && cols_ == TextScreen::kCols;
          out += to_end && !caps_.clear_to_end.empty() ? caps_.clear_to_end : caps_.erase_run(n);
          for (int i = 0; i < n; ++i) shown_[y * TextScreen::kCols + x + i] = c;
          x += n;
          continue;
        }
      }
      MoveTo(x, y, out);
      Put(x, y, c, out);
      ++x;
      // The same character in the same colours again (a frame's border):
      // one repeat instead of each copy.
      if (caps_.repeat && cx_ == x) {
        int n = 0;
        while (x + n < TextScreen::kCols && ViewAt(x + n, y) == c &&
               !(caps_.last_cell_scrolls && x + n == cols_ - 1 && y == rows_ - 1))
          ++n;
        if (n > 0) {
          const std::string rep = caps_.repeat(n);
          if (!rep.empty() && rep.size() < n * caps_.glyphs[c.ch].size()) {
            out += rep;
            for (int i = 0; i < n; ++i) shown_[y * TextScreen::kCols + x + i] = c;
            x += n;
            cx_ = x;
            if (cx_ >= cols_) cx_ = cy_ = -1;
          }
        }
      }
    }
  }
  // A cleared terminal whose cells were not all known is now known.
  valid_ = true;

  if (visible) {
    MoveTo(std::clamp(screen.WhereX(), 1, TextScreen::kCols) - 1, view_cursor_y_, out);
    if (cursor_visible_ != 1) {
      out += caps_.show_cursor;
      cursor_visible_ = 1;
    }
  }
}

void FrameWriter::Show(const TextScreen& screen, const Sink& write) {
  buf_.clear();
  Frame(screen, buf_);
  if (!buf_.empty()) write(buf_);
}

std::string FrameWriter::Leave() {
  std::string out = caps_.reset;
  if (cursor_visible_ != 1) out += caps_.show_cursor;
  pen_known_ = false;
  cursor_visible_ = -1;
  return out;
}

}  // namespace ui
