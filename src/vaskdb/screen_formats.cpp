// The formats for people: what the record screen shows, as text or ANSI.
#include <array>
#include <string>

#include "formats.h"
#include "recordview/fields.h"
#include "recordview/record_view.h"
#include "screen_text.h"

namespace vaskdb {

namespace {

// Trailing spaces are cut by character alone, so blanks that ScreenRow kept for their background
// colour go too; a row of nothing but spaces adds nothing.
void AppendCells(std::string& out, const std::vector<ui::Cell>& cells, const Encoding& enc) {
  std::size_t end = cells.size();
  while (end > 0 && cells[end - 1].ch == ' ') --end;
  for (std::size_t i = 0; i < end; ++i) out += enc.Of(cells[i].ch);
}

}  // namespace

std::string ShowText(const playerdb::Potions_Info& r, uint64_t number, uint64_t count,
                     const Encoding& enc) {
  ScreenText st;
  std::string out;
  // The record screen's heading, without its centring.
  AppendCells(out, st.Row(recordview::Heading(number, count)), enc);
  out += "\n\n";

  ui::TextScreen& scr = st.screen();
  // The heading was written on row 1 of this same screen, so it must be cleared before the fields
  // are drawn.
  scr.ClrScr();
  // Starting with the bounds crossed lets the first field set both.
  int first_row = ui::TextScreen::kRows, last_row = 1;
  recordview::WriteFields(st.writer(), r);
  for (const recordview::ScreenField& d : recordview::kScreenFields) {
    first_row = std::min<int>(first_row, d.row);
    last_row = std::max<int>(last_row, d.row);
  }
  // Rows between the outermost fields that hold none still give an empty line.
  for (int y = first_row; y <= last_row; ++y) {
    AppendCells(out, st.ScreenRow(y), enc);
    out += '\n';
  }
  return out;
}

}  // namespace vaskdb
