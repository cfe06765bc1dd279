// The list line as vaskdb first made it: each name written through the
// record screen's colour writer onto a text screen, and the cells read back. The
// list writes its names straight into cells now; this is the yardstick it
// must match, byte for byte in text, cell for cell as a terminal shows its
// ANSI (tests and the list line's fuzz target).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playerdb/record.h"
#include "recordview/record_view.h"
#include "screen_text.h"
#include "tolvware/colour_writer.h"
#include "ui/text_screen.h"
#include "vaskdb/encoding.h"

namespace vaskdb_reference {

class DrawnListLine {
 public:
  explicit DrawnListLine(const vaskdb::Encoding& enc) : enc_(enc) {}

  // The line as text; in ANSI, its cells are what a terminal must show.
  std::string Line(uint64_t number, const playerdb::Potions_Info& r) {
    Cells(number, r);
    std::string out;
    std::size_t end = line_.size();
    while (end > 0 && line_[end - 1].ch == ' ') --end;
    for (std::size_t i = 0; i < end; ++i) out += enc_.Of(line_[i].ch);
    return out + "\n";
  }

  // The cells of the line: number, real name and LORD name in their columns.
  const std::vector<ui::Cell>& Cells(uint64_t number, const playerdb::Potions_Info& r) {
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
    return line_;
  }

 private:
  static constexpr uint8_t kPlain = ui::MakeAttr(7, 0);

  void Pad(std::size_t to) {
    while (line_.size() < to) line_.push_back(ui::Cell{' ', kPlain});
  }

  // Each name as the screen text draws it, the way the list first did.
  void Row(const std::string& text, tolvware::Codes codes) {
    const std::vector<ui::Cell>& cells = drawn_.Row(text, codes);
    line_.insert(line_.end(), cells.begin(), cells.end());
  }

  const vaskdb::Encoding& enc_;
  vaskdb::ScreenText drawn_;
  std::vector<ui::Cell> line_;
};

}  // namespace vaskdb_reference
