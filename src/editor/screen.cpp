// The record screen: the whole record of TPEdit on one 80x25 screen, and
// the display text of one field for the editors' one-value repaints.
#include <cstdint>
#include <string>

#include "editor.h"
#include "screen_map.h"

namespace editor {

namespace {

const char* NameColour(Fld f) {
  return f == Fld::RealName ? "`!" : "`$";
}

using screen::Item;

void WriteAt(tolvware::TolvWare& tw, uint8_t col, uint8_t row, bool line_end,
             const std::string& text) {
  tolvware::CwGotoXY(tw, col, row);
  if (line_end)
    tolvware::Cwriteln(tw, text);
  else
    tolvware::Cwrite(tw, text);
}

// A field: its label at (col, row), its value right after it.
void WriteField(tolvware::TolvWare& tw, const FieldDef& d, const char* label,
                const std::string& value) {
  tolvware::CwGotoXY(tw, d.label_col, d.row);
  tolvware::Cwrite(tw, label);
  tolvware::Cwrite(tw, value, ValueCodes(d.key));
  if (d.line_end) tw.scr.NewLine();
}

void WriteItem(Editor& e, const Item& it) {
  WriteAt(e.tw, it.col, it.row, it.line_end, it.text);
}

}  // namespace

std::string Get(const Editor& e, char b) {
  return Get(e.TPEdit, b);
}

std::string Get(const Potions_Info& r, char b) {
  const FieldDef* d = FieldByKey(b);
  if (d == nullptr) return "";
  const int32_t v = d->layout().kind == Kind::Str ? 0 : r.Num(d->fld);
  switch (d->rule) {
    case Rule::Name:
      return NameColour(d->fld) + r.Str(d->fld);
    case Rule::Plain:
      return "`@" + tolvware::N2S(v);
    case Rule::Small:
      return v == 0 ? "`#None" : "`$" + tolvware::N2S(v);
    case Rule::Grouped:
      return v == 0 ? "`#None" : "`$" + tolvware::Comma(v);
    case Rule::GroupedNumber:
      return "`$" + tolvware::Comma(v);
    case Rule::YesNo:
      return v != 0 ? "`0Yes! " : "`#Nope!";
    case Rule::Magnitude:
      if (v >= 0) return "`$" + tolvware::Comma(v);
      // Shown without its sign; the magnitude of the most negative value
      // needs 64 bits.
      return "`0" + tolvware::GroupedDigits(-static_cast<int64_t>(v));
  }
  return "";
}

tolvware::Codes ValueCodes(char b) {
  const FieldDef* d = FieldByKey(b);
  return d != nullptr && d->rule == Rule::Name ? tolvware::Codes::Name : tolvware::Codes::All;
}

std::string RecordNumText(uint64_t shown, uint64_t count) {
  return "`$" + std::to_string(shown) + " `%of `@" + std::to_string(count);
}

std::string GetRecordNum(Editor& e) {
  const uint64_t shown = static_cast<uint64_t>(e.RecordNum) + 1;
  return RecordNumText(shown, MaxPlayers(e));
}

void WriteFields(tolvware::TolvWare& tw, const Potions_Info& r) {
  for (const FieldDef& d : kFields) {
    const char* label = d.label;
    if (d.fld == Fld::Wisdom && r.Num(Fld::Wisdom) > 0) label = kWisdomGainLabel;
    WriteField(tw, d, label, Get(r, d.key));
  }
}

void ShowMenu(Editor& e) {
  e.scr.ClrScr();
  tolvware::CWritelnC(e.tw, std::string(screen::kTitleHead) + Version + screen::kTitleTail);
  // Row 2; the count taken here is the one the count line prints below.
  tolvware::CWritelnC(e.tw, screen::kRecordHeading + GetRecordNum(e));
  WriteItem(e, screen::kBlankRow3);

  WriteFields(e.tw, e.TPEdit);
  for (const Item& it : screen::kCommands) WriteItem(e, it);
  const Item& count = screen::kCountLine;
  WriteAt(e.tw, count.col, count.row, count.line_end,
          count.text + std::to_string(e.Max_Records) + screen::kCountTail);
  WriteItem(e, screen::kFooter);
}

}  // namespace editor
