// The record screen: the whole record of TPEdit on one 80x25 screen, and
// the display text of one field for the editors' one-value repaints.
#include <cstdint>
#include <string>

#include "editor.h"

namespace editor {

namespace tw = tolvware;

namespace {

// Digits of a magnitude grouped in threes, as Comma groups them. Wisdom's
// most negative value has a magnitude that no 32-bit number holds, so the
// grouping is done here on 64 bits rather than through Comma.
std::string GroupedMagnitude(uint64_t m) {
  const std::string t = std::to_string(m);
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    out += t[i];
    const std::size_t left = t.size() - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

const char* NameColour(Fld f) {
  return f == Fld::RealName ? "`!" : "`$";
}

// Items of the screen that are no field: position, line end, text.
struct Item {
  uint8_t col, row;
  bool line_end;
  const char* text;
};

constexpr const char* kRecordHeading = "`!EXPTRADE.DAT `%Record Number: ";
constexpr Item kBlankRow3 = {1, 3, true, " "};
constexpr Item kCommands[] = {
    {1, 19, true, " "},
    {3, 20, false, "`#(`0X`#) `%Search By Player's Name"},
    {35, 20, true, "`#(`0]`#) `%Advance One Record"},
    {3, 21, false, "`#(`0[`#) `%Back Up One Record"},
    {35, 21, true, "`#(`0*`#) `%New Day For Player"},
    {1, 22, true, " "},
};
constexpr const char* kCountHead = "  `!    There are `0";
constexpr const char* kCountTail = " `%records `!in the database file.";
constexpr Item kFooter = {3, 23, false, "  `$    Input key to change, or `%Q `$to quit and save."};

void WriteAt(Editor& e, uint8_t col, uint8_t row, bool line_end, const std::string& text) {
  tw::CwGotoXY(e.tw, col, row);
  if (line_end)
    tw::Cwriteln(e.tw, text);
  else
    tw::Cwrite(e.tw, text);
}

void WriteItem(Editor& e, const Item& it) {
  WriteAt(e, it.col, it.row, it.line_end, it.text);
}

}  // namespace

std::string Get(const Editor& e, char b) {
  return Get(e.TPEdit, b);
}

std::string Get(const Potions_Info& r, char b) {
  const FieldDef* d = FieldByKey(b);
  if (d == nullptr) return "";
  const int32_t v = d->spec().kind == Kind::Str ? 0 : r.Num(d->fld);
  switch (d->rule) {
    case Rule::Name:
      return NameColour(d->fld) + r.Str(d->fld);
    case Rule::Plain:
      return "`@" + tw::N2S(v);
    case Rule::Small:
      return v == 0 ? "`#None" : "`$" + tw::N2S(v);
    case Rule::Grouped:
      return v == 0 ? "`#None" : "`$" + tw::Comma(v);
    case Rule::GroupedNumber:
      return "`$" + tw::Comma(v);
    case Rule::YesNo:
      return v != 0 ? "`0Yes! " : "`#Nope!";
    case Rule::Magnitude:
      if (v >= 0) return "`$" + tw::Comma(v);
      return "`0" + GroupedMagnitude(static_cast<uint64_t>(-static_cast<int64_t>(v)));
  }
  return "";
}

std::string GetRecordNum(Editor& e) {
  const uint64_t shown = static_cast<uint64_t>(e.RecordNum) + 1;
  const uint32_t count = MaxPlayers(e);
  return "`$" + std::to_string(shown) + " `%of `@" + std::to_string(count);
}

void ShowMenu(Editor& e) {
  e.scr.ClrScr();
  tw::CWritelnC(e.tw, std::string("`%** `@ Vask Shop Player Editor `$") + Version + " `%**");
  // Row 2; the count taken here is the one the count line prints below.
  tw::CWritelnC(e.tw, kRecordHeading + GetRecordNum(e));
  WriteItem(e, kBlankRow3);

  for (const FieldDef& d : kFields) {
    const char* label = d.label;
    if (d.fld == Fld::Wisdom && e.TPEdit.Num(Fld::Wisdom) > 0) label = kWisdomGainLabel;
    WriteAt(e, d.label_col, d.row, d.line_end, label + Get(e, d.key));
  }

  for (const Item& it : kCommands) WriteItem(e, it);
  WriteAt(e, 3, 22, true, kCountHead + std::to_string(e.Max_Records) + kCountTail);
  WriteItem(e, kFooter);
}

}  // namespace editor
