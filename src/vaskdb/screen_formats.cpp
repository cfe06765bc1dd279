// The formats for people: what the record screen shows, as text or ANSI.
#include <array>
#include <string>

#include "recordview/fields.h"
#include "recordview/record_view.h"
#include "ui/ansi_text.h"
#include "vaskdb/formats.h"

namespace vaskdb {

namespace {

using playerdb::Fld;
constexpr uint8_t kPlain = ui::MakeAttr(7, 0);
constexpr std::size_t kNumberWidth = 5;
constexpr std::size_t kRealNameWidth = 50;  // the field's capacity

void Pad(std::vector<ui::Cell>& line, std::size_t to) {
  while (line.size() < to) line.push_back(ui::Cell{' ', kPlain});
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

void AppendCells(std::string& out, const std::vector<ui::Cell>& cells, const Encoding& enc) {
  std::size_t end = cells.size();
  while (end > 0 && cells[end - 1].ch == ' ') --end;
  for (std::size_t i = 0; i < end; ++i) out += enc.Of(cells[i].ch);
}

}  // namespace

void ListLine::Append(std::string& out, uint64_t number, const playerdb::Potions_Info& r) {
  line_.clear();
  const std::string num = std::to_string(number);
  Pad(line_, kNumberWidth > num.size() ? kNumberWidth - num.size() : 0);
  for (char c : num) line_.push_back(ui::Cell{static_cast<uint8_t>(c), kPlain});
  Pad(line_, line_.size() + 2);
  const std::size_t real_at = line_.size();
  for (const ui::Cell& c :
       st_.Row(recordview::Get(r, Fld::RealName), recordview::ValueCodes(Fld::RealName)))
    line_.push_back(c);
  Pad(line_, real_at + kRealNameWidth);
  Pad(line_, line_.size() + 1);
  for (const ui::Cell& c :
       st_.Row(recordview::Get(r, Fld::LordName), recordview::ValueCodes(Fld::LordName)))
    line_.push_back(c);

  if (!ansi_) {
    AppendCells(out, line_, enc_);
    out += '\n';
    return;
  }
  std::size_t end = line_.size();
  while (end > 0 && line_[end - 1].ch == ' ' && ui::AttrBg(line_[end - 1].attr) == 0) --end;
  int shown = -1;
  for (std::size_t i = 0; i < end; ++i) {
    const ui::Cell& c = line_[i];
    if (c.attr != shown) {
      out += Sgr(c.attr);
      shown = c.attr;
    }
    out += AnsiSafe(c.ch);
  }
  out += "\x1b[0m\r\n";
}

std::string ShowText(const playerdb::Potions_Info& r, uint64_t number, uint64_t count,
                     const Encoding& enc) {
  ScreenText st;
  std::string out;
  // The record screen's heading, without its centring.
  AppendCells(out, st.Row(recordview::Heading(number, count)), enc);
  out += "\n\n";

  ui::TextScreen& scr = st.screen();
  scr.ClrScr();
  int first_row = ui::TextScreen::kRows, last_row = 1;
  recordview::WriteFields(st.writer(), r);
  for (const recordview::ScreenField& d : recordview::kScreenFields) {
    first_row = std::min<int>(first_row, d.row);
    last_row = std::max<int>(last_row, d.row);
  }
  for (int y = first_row; y <= last_row; ++y) {
    AppendCells(out, st.ScreenRow(y), enc);
    out += '\n';
  }
  return out;
}

}  // namespace vaskdb
