// The record view on a bare text screen: no keyboard, no dialog, no file.
#include "recordview/record_view.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "recordview/fields.h"
#include "recordview/screen_map.h"
#include "tolvware/colour_writer.h"
#include "ui/text_screen.h"

namespace recordview {
namespace {

// That each field has one row is checked where the table is; here, that the
// index built beside it finds that row.
TEST(ScreenFieldsTest, EachFieldFindsItsOwnRow) {
  for (const ScreenField& d : kScreenFields)
    EXPECT_EQ(&ScreenFieldOf(d.fld), &d) << d.layout().name;
}

TEST(RecordViewTest, GetIsKeyedByTheField) {
  Potions_Info r;
  r.SetStr(Fld::RealName, "Bobby");
  r.SetNum(Fld::Strength, 1234);
  r.SetNum(Fld::Wisdom, -5);
  struct Case {
    Fld fld;
    const char* text;
    tolvware::Codes codes;
  };
  // Each text is a colour code and then the value. An empty string leaves the code alone, 1234
  // gets its thousands comma, and the zeros of Visits and Naughty read as words that differ by
  // field. The minus of -5 is not in the text: only the code `0 and the digit 5 are.
  const Case cases[] = {
      {Fld::RealName, "`!Bobby", tolvware::Codes::Name},
      {Fld::LordName, "`$", tolvware::Codes::Name},
      {Fld::Strength, "`$1,234", tolvware::Codes::All},
      {Fld::Visits, "`#None", tolvware::Codes::All},
      {Fld::Wisdom, "`05", tolvware::Codes::All},
      {Fld::Naughty, "`#Nope!", tolvware::Codes::All},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(r, c.fld), c.text) << ScreenFieldOf(c.fld).layout().name;
    EXPECT_EQ(ValueCodes(c.fld), c.codes) << ScreenFieldOf(c.fld).layout().name;
  }
}

// The heading and the count line each show the count they are given.
TEST(RecordViewTest, TheScreenShowsTheCountsItIsGiven) {
  ui::TextScreen scr;
  tolvware::ColourWriter cw(scr);
  cw.UseLordColors = true;
  Potions_Info r;
  r.SetNum(Fld::Strength, 77);
  // Three different numbers, so that a swapped argument shows: 3 is the record, 12 the heading's
  // count and 40 the count line's.
  WriteRecordScreen(cw, "v9.99", r, 3, 12, 40);
  EXPECT_NE(scr.RowText(1).find("Vask Shop Player Editor v9.99 **"), std::string::npos)
      << scr.RowText(1);
  EXPECT_NE(scr.RowText(2).find("EXPTRADE.DAT Record Number: 3 of 12"), std::string::npos)
      << scr.RowText(2);
  EXPECT_NE(scr.RowText(screen::kCountLine.row).find("There are 40 records"), std::string::npos)
      << scr.RowText(screen::kCountLine.row);
  const ScreenField& s = ScreenFieldOf(Fld::Strength);
  // Columns count from 1 and the string from 0, hence the - 1. The value starts right at its
  // column, so no colour code takes up a cell.
  EXPECT_EQ(scr.RowText(s.row).substr(static_cast<std::size_t>(s.value_col - 1), 2), "77");
  EXPECT_EQ(scr.WhereY(), screen::kFooter.row);
}

}  // namespace
}  // namespace recordview
