// The list line as vaskdb first made it: each name written through the
// record screen's colour writer onto a text screen, and the cells read back. The
// list writes its names straight into cells now; this is the yardstick it
// must match byte for byte (tests and the list line's fuzz target).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playerdb/record.h"
#include "recordview/record_view.h"
#include "tolvware/colour_writer.h"
#include "ui/ansi_text.h"
#include "ui/text_screen.h"
#include "vaskdb/encoding.h"

namespace vaskdb_reference {

class DrawnListLine {
 public:
  DrawnListLine(const vaskdb::Encoding& enc, bool ansi) : enc_(enc), ansi_(ansi), cw_(scr_) {
    cw_.UseLordColors = true;  // as the editor writes every text
  }

  std::string Line(uint64_t number, const playerdb::Potions_Info& r) {
    line_.clear();
    const std::string num = std::to_string(number);
    Pad(num.size() < 5 ? 5 - num.size() : 0);
    for (char c : num) line_.push_back(ui::Cell{static_cast<uint8_t>(c), kPlain});
    Pad(line_.size() + 2);
    const std::size_t real_at = line_.size();
    Row(recordview::Get(r, playerdb::Fld::RealName),
        recordview::ValueCodes(playerdb::Fld::RealName));
    Pad(real_at + 50);
    Pad(line_.size() + 1);
    Row(recordview::Get(r, playerdb::Fld::LordName),
        recordview::ValueCodes(playerdb::Fld::LordName));

    std::string out;
    std::size_t end = line_.size();
    if (!ansi_) {
      while (end > 0 && line_[end - 1].ch == ' ') --end;
      for (std::size_t i = 0; i < end; ++i) out += enc_.Of(line_[i].ch);
      return out + "\n";
    }
    while (end > 0 && line_[end - 1].ch == ' ' && ui::AttrBg(line_[end - 1].attr) == 0) --end;
    int shown = -1;
    for (std::size_t i = 0; i < end; ++i) {
      const ui::Cell& c = line_[i];
      if (c.attr != shown) {
        out += ui::SgrFor(c.attr);
        shown = c.attr;
      }
      const uint8_t ch = c.ch;
      out += ch == 0 ? ' ' : ch < 0x20 || ch == 0x7F ? '?' : static_cast<char>(ch);
    }
    return out + "\x1b[0m\r\n";
  }

 private:
  static constexpr uint8_t kPlain = ui::MakeAttr(7, 0);

  void Pad(std::size_t to) {
    while (line_.size() < to) line_.push_back(ui::Cell{' ', kPlain});
  }

  // The cells the text shows from column 1 of a cleared row 1, in light
  // grey on black: up to where writing ended or, for a text whose codes may
  // move, the last cell that shows something, whichever is further right.
  void Row(const std::string& text, tolvware::Codes codes) {
    scr_.SetAttr(kPlain);
    scr_.GotoXY(1, 1);
    scr_.ClrEol();
    tolvware::Cwrite(cw_, text, codes);
    int end = scr_.WhereY() == 1 ? scr_.WhereX() - 1 : 0;
    const bool moves = codes == tolvware::Codes::All && text.find('~') != std::string::npos;
    for (int x = ui::TextScreen::kCols; moves && x > end; --x) {
      const ui::Cell c = scr_.At(x, 1);
      if ((c.ch != ' ' && c.ch != 0) || ui::AttrBg(c.attr) != 0) {
        end = x;
        break;
      }
    }
    for (int x = 1; x <= end; ++x) line_.push_back(scr_.At(x, 1));
  }

  const vaskdb::Encoding& enc_;
  bool ansi_;
  ui::TextScreen scr_;
  tolvware::ColourWriter cw_;
  std::vector<ui::Cell> line_;
};

}  // namespace vaskdb_reference
