#include "screen_text.h"

namespace vaskdb {

namespace {
constexpr uint8_t kPlain = ui::MakeAttr(7, 0);

bool Blank(const ui::Cell& c) {
  return (c.ch == ' ' || c.ch == 0) && ui::AttrBg(c.attr) == 0;
}
}  // namespace

ScreenText::ScreenText() : cw_(scr_) {
  cw_.UseLordColors = true;  // as the editor writes every text
}

const std::vector<ui::Cell>& ScreenText::Row(const std::string& text, tolvware::Codes codes) {
  scr_.SetAttr(kPlain);
  scr_.GotoXY(1, 1);
  scr_.ClrEol();
  tolvware::Cwrite(cw_, text, codes);
  int end = scr_.WhereY() == 1 ? scr_.WhereX() - 1 : 0;
  // Without a tilde of its own, or as a name, the text holds colour codes
  // at most, and writing ended at its last cell.
  const bool moves = codes == tolvware::Codes::All && text.find('~') != std::string::npos;
  for (int x = ui::TextScreen::kCols; moves && x > end; --x) {
    if (!Blank(scr_.At(x, 1))) {
      end = x;
      break;
    }
  }
  row_.clear();
  for (int x = 1; x <= end; ++x) row_.push_back(scr_.At(x, 1));
  return row_;
}

std::vector<ui::Cell> ScreenText::ScreenRow(int y) const {
  int end = ui::TextScreen::kCols;
  while (end > 0 && Blank(scr_.At(end, y))) --end;
  std::vector<ui::Cell> out;
  for (int x = 1; x <= end; ++x) out.push_back(scr_.At(x, y));
  return out;
}

}  // namespace vaskdb
