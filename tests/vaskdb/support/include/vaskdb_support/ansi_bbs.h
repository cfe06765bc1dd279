// A caller's terminal as ANSI.SYS is: 80 columns, CR and LF, and of the
// escape sequences only SGR with the codes 0, 1, 4, 5, 7, 30-37 and 40-47.
// It knows nothing of vaskdb; the bulletin tests read vaskdb's ANSI with it
// and compare the cells it shows with the record screen's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/text_screen.h"

namespace vaskdb_test {

struct BbsCell {
  uint8_t ch = ' ';
  int fg = 7;  // the PC's colour 0-15: bold makes 0-7 bright
  int bg = 0;  // 0-7
  bool blink = false;
};

class AnsiBbsTerminal {
 public:
  static constexpr int kCols = 80;

  // Reads `bytes` up to their end or a Ctrl-Z, from where the last call
  // left off; false at the first byte ANSI.SYS would not show as this
  // expects (error() says which). Returns where reading stopped.
  std::size_t Read(std::string_view bytes) {
    std::size_t i = 0;
    for (; i < bytes.size() && error_.empty(); ++i) {
      const auto c = static_cast<uint8_t>(bytes[i]);
      if (c == 0x1A) return i;
      if (c == 0x1B) {
        i = Escape(bytes, i);
      } else if (c == '\r') {
        x_ = 0;
        cr_ = true;
        continue;
      } else if (c == '\n') {
        if (!cr_) Fail("a line feed without a carriage return", i);
        ++y_;
      } else if (c < 0x20 || c == 0x7F) {
        Fail("control byte " + std::to_string(c), i);
      } else {
        // ANSI.SYS would move to the next line after column 80 at once.
        if (x_ >= kCols - 1) Fail("a character in column 80", i);
        while (static_cast<int>(rows_.size()) <= y_) rows_.emplace_back();
        rows_[static_cast<std::size_t>(y_)][static_cast<std::size_t>(x_)] =
            BbsCell{c, bold_ ? (fg_ | 8) : fg_, bg_, blink_};
        widest_ = std::max(widest_, ++x_);
      }
      cr_ = false;
    }
    return i;
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The cell at column x, row y (0-based); a blank where nothing was written.
  BbsCell At(int x, int y) const {
    if (y < 0 || y >= static_cast<int>(rows_.size())) return BbsCell{};
    return rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  }
  int lines() const { return y_; }        // the line feeds read
  int widest() const { return widest_; }  // the most columns of a line
  int codes() const { return codes_; }    // the SGR sequences read
  int fg() const { return bold_ ? (fg_ | 8) : fg_; }
  int bg() const { return bg_; }
  bool blink() const { return blink_; }
  void Reset() { Sgr(0); }

 private:
  std::size_t Escape(std::string_view s, std::size_t at) {
    std::size_t j = at + 1;
    if (j >= s.size() || s[j] != '[') {
      Fail("an ESC without [", at);
      return j;
    }
    std::vector<int> params{0};
    bool any = false;
    for (++j; j < s.size(); ++j) {
      const char c = s[j];
      if (c >= '0' && c <= '9') {
        params.back() = params.back() * 10 + (c - '0');
        any = true;
        if (params.back() > 999) break;
      } else if (c == ';') {
        params.push_back(0);
      } else {
        break;
      }
    }
    if (j >= s.size() || s[j] != 'm') {
      Fail("an escape sequence ANSI.SYS colours do not need", at);
      return j;
    }
    ++codes_;
    if (!any && params.size() == 1) params = {0};
    for (int p : params) {
      if (!Sgr(p)) {
        Fail("SGR " + std::to_string(p) + ", which ANSI.SYS does not know", at);
        break;
      }
    }
    return j;
  }

  bool Sgr(int p) {
    // ANSI's colour order against the PC's.
    static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = blink_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 4) {
      // Underline shows on a monochrome adapter only.
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      std::swap(fg_, bg_);
    } else if (p >= 30 && p <= 37) {
      fg_ = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      bg_ = kAnsiToPc[p - 40];
    } else {
      return false;
    }
    return true;
  }

  void Fail(const std::string& what, std::size_t at) {
    if (error_.empty()) error_ = what + " at byte " + std::to_string(at);
  }

  std::vector<std::array<BbsCell, kCols>> rows_;
  int x_ = 0, y_ = 0, widest_ = 0, codes_ = 0;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false, cr_ = false;
  std::string error_;
};

// What a caller sees of a cell as of the record screen's `want`: the same
// character (the bulletin writes NUL as a blank, other control bytes and DEL
// as ?), and its colours; of a blank only the background shows.
inline bool ShowsAs(const BbsCell& got, const ui::Cell& want) {
  const uint8_t ch = want.ch == 0 ? ' ' : want.ch < 0x20 || want.ch == 0x7F ? '?' : want.ch;
  if (got.ch != ch || got.bg != ui::AttrBg(want.attr)) return false;
  return ch == ' ' || (got.fg == ui::AttrFg(want.attr) && got.blink == ui::AttrBlink(want.attr));
}

}  // namespace vaskdb_test
