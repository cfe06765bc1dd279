// The record screen: the whole record on one 80x25 screen, and the display
// text of one field for the editors' one-value repaints.
#include "recordview/record_view.h"

#include <cstdint>
#include <string>

#include "recordview/screen_map.h"
#include "tolvware/text.h"

namespace recordview {

namespace {

using screen::Item;

// Only the two Name rows come here, so whatever is not RealName is LordName.
const char* NameColour(Fld f) {
  return f == Fld::RealName ? "`!" : "`$";
}

void WriteAt(tolvware::ColourWriter& cw, uint8_t col, uint8_t row, bool line_end,
             const std::string& text) {
  tolvware::CwGotoXY(cw, col, row);
  if (line_end)
    tolvware::Cwriteln(cw, text);
  else
    tolvware::Cwrite(cw, text);
}

// The text goes out with its colour codes active, unlike a stored name, which WriteField limits
// through ValueCodes.
void WriteItem(tolvware::ColourWriter& cw, const Item& it) {
  WriteAt(cw, it.col, it.row, it.line_end, it.text);
}

// A field: its label at (col, row), its value right after it.
void WriteField(tolvware::ColourWriter& cw, const ScreenField& d, const char* label,
                const std::string& value) {
  // The cursor is placed once, for the label; the value follows where the label ends. The line end
  // has to wait until the value is out.
  tolvware::CwGotoXY(cw, d.label_col, d.row);
  tolvware::Cwrite(cw, label);
  tolvware::Cwrite(cw, value, ValueCodes(d.fld));
  if (d.line_end) cw.scr.NewLine();
}

}  // namespace

std::string Get(const Potions_Info& r, Fld f) {
  const ScreenField& d = ScreenFieldOf(f);
  // A text field has no number to read; its 0 is never used, since the Name rule takes the string
  // instead.
  const int32_t v = d.layout().kind == playerdb::Kind::Str ? 0 : r.Num(d.fld);
  switch (d.rule) {
    case Rule::Name:
      return NameColour(d.fld) + r.Str(d.fld);
    case Rule::Plain:
      return "`@" + tolvware::N2S(v);
    case Rule::Small:
      return v == 0 ? "`#None" : "`$" + tolvware::N2S(v);
    case Rule::Grouped:
      return v == 0 ? "`#None" : "`$" + tolvware::Comma(v);
    case Rule::GroupedNumber:
      return "`$" + tolvware::Comma(v);
    case Rule::YesNo:
      // Any nonzero byte counts as yes, 0xFF included. The space after "Yes!" makes both texts
      // five wide, so one fully covers the other when only the value is repainted.
      return v != 0 ? "`0Yes! " : "`#Nope!";
    case Rule::Magnitude:
      // Zero belongs here, not with the losses. A Wisdom of -75000 goes on to the line below and
      // is shown as 75000 in the other colour.
      if (v >= 0) return "`$" + tolvware::Comma(v);
      // Shown without its sign; the magnitude of the most negative value
      // needs 64 bits.
      return "`0" + tolvware::GroupedDigits(-static_cast<int64_t>(v));
  }
  // Each rule returns above; this serves only a value outside the enum.
  return "";
}

tolvware::Codes ValueCodes(Fld f) {
  return ScreenFieldOf(f).rule == Rule::Name ? tolvware::Codes::Name : tolvware::Codes::All;
}

// Record 3 of 12 gives "`$3 `%of `@12".
std::string RecordNumText(uint64_t shown, uint64_t count) {
  return "`$" + std::to_string(shown) + " `%of `@" + std::to_string(count);
}

std::string Heading(uint64_t shown, uint64_t count) {
  return screen::kRecordHeading + RecordNumText(shown, count);
}

void WriteFields(tolvware::ColourWriter& cw, const Potions_Info& r) {
  for (const ScreenField& d : kScreenFields) {
    const char* label = d.label;
    // At exactly 0 the table's Loss label stays.
    if (d.fld == Fld::Wisdom && r.Num(Fld::Wisdom) > 0) label = kWisdomGainLabel;
    WriteField(cw, d, label, Get(r, d.fld));
  }
}

void WriteRecordScreen(tolvware::ColourWriter& cw, const std::string& version,
                       const Potions_Info& r, uint64_t shown, uint64_t count, uint64_t line_count) {
  // The title and heading are written without a position, so they count on the cursor being at the
  // top after the clear and on the title's line end leading to row 2.
  cw.scr.ClrScr();
  tolvware::CWritelnC(cw, screen::kTitleHead + version + screen::kTitleTail);
  tolvware::CWritelnC(cw, Heading(shown, count));
  WriteItem(cw, screen::kBlankRow3);

  WriteFields(cw, r);
  for (const Item& it : screen::kCommands) WriteItem(cw, it);
  // Head, number and tail are joined first and written in one go, so the tail follows a count of
  // any length.
  const Item& line = screen::kCountLine;
  WriteAt(cw, line.col, line.row, line.line_end,
          line.text + std::to_string(line_count) + screen::kCountTail);
  // Must come last: it has no line end, and the cursor is left behind its text.
  WriteItem(cw, screen::kFooter);
}

}  // namespace recordview
