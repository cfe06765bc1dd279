// The record screen: the whole picture, the colours of labels, keys and
// values, the display rules of Get and the record counts.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "recordview/screen_map.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::RecordBuilder;

constexpr int kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14,
              kWhite = 15;

// An 80-column row with `text` placed at 1-based columns.
struct Placed {
  int col;
  std::string text;
};
// Columns are 1-based, so column 3 lands at index 2. The row stays 80 wide only while each text
// ends by column 80; a longer one makes the string grow and the comparison fail. Where items
// overlap, the later one wins.
std::string RowOf(std::initializer_list<Placed> items) {
  std::string row(80, ' ');
  for (const Placed& p : items)
    row.replace(static_cast<std::size_t>(p.col - 1), p.text.size(), p.text);
  return row;
}

// The values pick out different display rules: 1234 and 300000 need thousands separators, Strength
// shows its minus sign, and a negative Wisdom turns into a loss without one. Counters not set
// here, such as the fairy trades, are expected to read None. The LORD name has a colour code in
// the middle, which takes up no column on the screen.
Potions_Info SampleRecord() {
  return RecordBuilder()
      .Real("Sam Spade")
      .Lord("Sa`0mi")
      .Set(Fld::PlayNum, 7)
      .Set(Fld::Visits, 3)
      .Set(Fld::Horses, 12)
      .Set(Fld::Love, 100)
      .Set(Fld::Spartan, 5)
      .Set(Fld::Banish_Count, 1)
      .Set(Fld::Gems_TCount, 2)
      .Set(Fld::Kids_Stolen, 4)
      .Set(Fld::Adoptions, 1234)
      .Set(Fld::GemsTraded, 300000)
      .Set(Fld::HitMax, 32000)
      .Set(Fld::Strength, -1234)
      .Set(Fld::Charm, 17)
      .Set(Fld::Elixirs, 8000)
      .Set(Fld::Naughty, 2)
      .Set(Fld::ExpTraded, 1000000000)
      .Set(Fld::Wisdom, -1234);
}

class ScreenTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture object, so units, screen, keyboard and database start afresh
  // and no test depends on another's redraws.
  void SetUp() override { h.StartUnits(); }
  EditorHarness h;
};

TEST_F(ScreenTest, DrawsTheWholeRecordScreen) {
  h.LoadDatabase({SampleRecord(), Potions_Info{}, Potions_Info{}});
  testing::FillScreen(h.scr, '#');  // the redraw must cover every cell
  ShowMenu(h.e);

  const std::vector<std::string> expected = {
      RowOf({{22, "**  Vask Shop Player Editor v1.00 **"}}),
      RowOf({{23, "EXPTRADE.DAT Record Number: 1 of 3"}}),
      RowOf({}),
      RowOf({{3, "(1) Real Name       : Sam Spade"}}),
      RowOf({{3, "(2) LORD Name       : Sami"}, {48, "(3) Player #: 7"}}),
      RowOf({{3, "(4) Visits Today    : 3"}, {35, "(5) Fairy Trades   : None"}}),
      RowOf({{3, "(6) Horse Trades    : 12"}, {35, "(7) Love Potions   : 100"}}),
      RowOf({{3, "(8) Shredder Drinks : None"}, {35, "(9) Spartan Drinks : 5"}}),
      RowOf({{3, "(0) Banish Count    : 1"}, {35, "(A) Foul Lang Uses : None"}}),
      RowOf({{3, "(B) Gems Thefts #   : 2"}, {35, "(C) Gold Thefts #  : None"}}),
      RowOf({{3, "(D) Kids Stolen     : 4"}, {35, "(E) Poison Count   : None"}}),
      RowOf({{3, "(F) Adoptions Today : 1,234"}, {35, "(G) Gems Traded    : 300,000"}}),
      RowOf({{3, "(H) Max Hit-Points  : 32,000"}, {35, "(I) Strength Points: -1,234"}}),
      RowOf({{3, "(J) Defense Points  : None"}, {35, "(K) Charm Points   : 17"}}),
      RowOf({{3, "(L) # of Bad Brews  : None"}, {35, "(M) Elixirs Bought : 8,000"}}),
      RowOf({{3, "(N) Exp Trade Limit : 0"}, {41, "(O) Was Naughty? : Yes! "}}),
      RowOf({{3, "(P) Exp Pts Traded  : 1,000,000,000"}, {41, "(R) Potions Ban? : Nope!"}}),
      RowOf({{3, "(S) Wisdom Pts Loss : 1,234"}}),
      RowOf({}),
      RowOf({{3, "(X) Search By Player's Name"}, {35, "(]) Advance One Record"}}),
      RowOf({{3, "([) Back Up One Record"}, {35, "(*) New Day For Player"}}),
      RowOf({{3, "      There are 3 records in the database file."}}),
      RowOf({{3, "      Input key to change, or Q to quit and save."}}),
      RowOf({}),
      RowOf({}),
  };
  // Screen rows count from 1 and the vector from 0. The list has to keep one entry for each of the
  // 25 rows, blank ones included, or this index runs past its end.
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(h.scr.RowText(y), expected[y - 1]) << "row " << y;

  // The footer has no line end: the cursor stays behind it.
  EXPECT_EQ(h.scr.WhereY(), screen::kFooter.row);
  // The footer's text starts in column 9 after its indent and is 43 characters long, so it fills
  // columns 9 to 51 and the cursor rests on 52.
  EXPECT_EQ(h.scr.WhereX(), 52);
}

TEST_F(ScreenTest, ColoursOfLabelsKeysAndValues) {
  h.LoadDatabase({SampleRecord(), Potions_Info{}, Potions_Info{}});
  ShowMenu(h.e);

  struct Probe {
    int x, y;
    char ch;
    int fg;
  };
  // Each probe names the character as well as the colour, so a shifted layout fails on the
  // character instead of passing on a neighbouring cell of the same colour. Columns follow from
  // the rows of the test above: a label at column 35 has its key at 36 and its value at 56.
  const Probe probes[] = {
      {22, 1, '*', kWhite},
      {26, 1, 'V', kLightRed},
      {50, 1, 'v', kYellow},
      {23, 2, 'E', kLightCyan},
      {36, 2, 'R', kWhite},
      {51, 2, '1', kYellow},
      {53, 2, 'o', kWhite},
      {56, 2, '3', kLightRed},
      // A label: brackets, key, text, colon; then the value.
      {3, 4, '(', kLightMagenta},
      {4, 4, '1', kWhite},
      {5, 4, ')', kLightMagenta},
      {7, 4, 'R', kLightCyan},
      {23, 4, ':', kWhite},
      {25, 4, 'S', kLightCyan},
      // A LORD name keeps its own codes after the field's yellow.
      {25, 5, 'S', kYellow},
      {27, 5, 'm', kLightGreen},
      {62, 5, '7', kLightRed},
      {25, 6, '3', kYellow},
      {56, 6, 'N', kLightMagenta},
      {36, 6, '5', kWhite},
      {25, 12, '1', kYellow},
      {56, 13, '-', kYellow},
      {60, 16, 'Y', kLightGreen},
      {60, 17, 'N', kLightMagenta},
      {18, 18, 'L', kLightMagenta},
      {25, 18, '1', kLightGreen},
      {4, 20, 'X', kLightGreen},
      {7, 20, 'S', kWhite},
      {36, 20, ']', kLightGreen},
      {36, 21, '*', kLightGreen},
      {9, 22, 'T', kLightCyan},
      {19, 22, '3', kLightGreen},
      {21, 22, 'r', kWhite},
      {29, 22, 'i', kLightCyan},
      {9, 23, 'I', kYellow},
      {33, 23, 'Q', kWhite},
      {35, 23, 't', kYellow},
  };
  for (const Probe& p : probes) {
    const ui::Cell c = h.scr.At(p.x, p.y);
    EXPECT_EQ(c.ch, static_cast<uint8_t>(p.ch)) << "at " << p.x << "," << p.y;
    EXPECT_EQ(ui::AttrFg(c.attr), p.fg) << "at " << p.x << "," << p.y;
    // The background must stay black everywhere, so a colour code that changed it would show up
    // here even if the foreground were right.
    EXPECT_EQ(ui::AttrBg(c.attr), 0) << "at " << p.x << "," << p.y;
  }
}

// Label and value swap emphasis with the sign: a gain has a green label word and a yellow value,
// while the loss probed above has a magenta word and a green value. Zero falls on the loss side.
TEST_F(ScreenTest, WisdomLabelFollowsTheSign) {
  h.LoadDatabase({RecordBuilder().Set(Fld::Wisdom, 1234)});
  ShowMenu(h.e);
  EXPECT_EQ(testing::Row(h.scr, 18), "  (S) Wisdom Pts Gain : 1,234");
  EXPECT_EQ(ui::AttrFg(h.scr.At(18, 18).attr), kLightGreen);
  EXPECT_EQ(ui::AttrFg(h.scr.At(25, 18).attr), kYellow);

  // This changes only the record in memory. The redraw has to show it without reading the old 1234
  // back from the file.
  h.e.TPEdit.SetNum(Fld::Wisdom, 0);
  ShowMenu(h.e);
  EXPECT_EQ(testing::Row(h.scr, 18), "  (S) Wisdom Pts Loss : 0");
}

TEST_F(ScreenTest, AllZeroRecord) {
  h.LoadDatabase({Potions_Info{}});
  ShowMenu(h.e);
  int nones = 0;
  for (int y = 1; y <= 25; ++y)
    for (std::size_t at = h.scr.RowText(y).find("None"); at != std::string::npos;
         at = h.scr.RowText(y).find("None", at + 1))
      ++nones;
  // The 21 are keys 4 to 9 (six), key 0, keys A to M (thirteen) and key P. The player number, the
  // trade limit and Wisdom show 0 instead, the two yes/no fields show Nope!, and the names stay
  // blank.
  EXPECT_EQ(nones, 21);
  EXPECT_EQ(testing::Row(h.scr, 4), "  (1) Real Name       :");
  EXPECT_EQ(h.scr.RowText(5), RowOf({{3, "(2) LORD Name       :"}, {48, "(3) Player #: 0"}}));
  // The first 25 columns end with the limit's 0, and index 40 is column 41, where the second label
  // starts. The gap between them is left out of the comparison.
  EXPECT_EQ(testing::Row(h.scr, 16).substr(0, 25) + "|" + testing::Row(h.scr, 16).substr(40),
            "  (N) Exp Trade Limit : 0|(O) Was Naughty? : Nope!");
  EXPECT_EQ(testing::Row(h.scr, 18), "  (S) Wisdom Pts Loss : 0");
}

// Get returns the value as text with a colour code in front, so both are compared in one string.
// The cases pair each field's zero with its limits, because zero is where the fields differ: most
// counters turn to None with another code, while PlayNum, ExpLimit and Wisdom keep a plain 0. For
// a negative Wisdom the sign moves into the code, `0 in place of `$, and only the magnitude is
// printed. Yes! carries a trailing blank that makes it as wide as Nope!.
TEST_F(ScreenTest, GetDisplayRules) {
  struct Case {
    Fld fld;
    int32_t value;
    char key;
    std::string text;
  };
  const Case cases[] = {
      {Fld::PlayNum, 0, '3', "`@0"},
      {Fld::PlayNum, 255, '3', "`@255"},
      {Fld::Visits, 0, '4', "`#None"},
      {Fld::Poison_Count, 255, 'E', "`$255"},
      {Fld::Adoptions, -1, 'F', "`$-1"},
      {Fld::HitMax, 32767, 'H', "`$32,767"},
      {Fld::Strength, -32768, 'I', "`$-32,768"},
      {Fld::BadBrews, 999, 'L', "`$999"},
      // A 32-bit field is 0 only when all its bits are.
      {Fld::GemsTraded, 65536, 'G', "`$65,536"},
      {Fld::Elixirs, 0, 'M', "`#None"},
      {Fld::ExpLimit, 0, 'N', "`$0"},
      {Fld::ExpLimit, 1000000000, 'N', "`$1,000,000,000"},
      {Fld::ExpTraded, 0, 'P', "`#None"},
      {Fld::Naughty, 0, 'O', "`#Nope!"},
      {Fld::Naughty, 1, 'O', "`0Yes! "},
      {Fld::Naughty, 2, 'O', "`0Yes! "},
      {Fld::PotionsBan, 255, 'R', "`0Yes! "},
      {Fld::Wisdom, 0, 'S', "`$0"},
      {Fld::Wisdom, 1234, 'S', "`$1,234"},
      {Fld::Wisdom, -1, 'S', "`01"},
      {Fld::Wisdom, -1234, 'S', "`01,234"},
      {Fld::Wisdom, -999999, 'S', "`0999,999"},
      {Fld::Wisdom, INT32_MAX, 'S', "`$2,147,483,647"},
      // Its magnitude does not fit 32 bits; it is shown all the same.
      {Fld::Wisdom, INT32_MIN, 'S', "`02,147,483,648"},
  };
  for (const Case& c : cases) {
    // Get works from the record being edited, so assigning it directly is enough and no database
    // has to be loaded.
    h.e.TPEdit = RecordBuilder().Set(c.fld, c.value);
    EXPECT_EQ(Get(h.e, c.key), c.text) << c.key << " = " << c.value;
  }

  // An empty name still yields its colour code. A LORD name is appended with its own codes intact,
  // so they take effect after the field's yellow. A real name at the full 50 characters comes back
  // uncut.
  h.e.TPEdit = RecordBuilder().Real("").Lord("`%X");
  EXPECT_EQ(Get(h.e, '1'), "`!");
  EXPECT_EQ(Get(h.e, '2'), "`$`%X");
  const std::string fifty(50, 'n');
  h.e.TPEdit = RecordBuilder().Real(fifty);
  EXPECT_EQ(Get(h.e, '1'), "`!" + fifty);
}

TEST_F(ScreenTest, LowerCaseKeysSelectTheSameField) {
  h.e.TPEdit = testing::TestPlayer(3);
  for (char k = 'a'; k <= 's'; ++k) {
    // Q is the quit key in the footer and selects no field.
    if (k == 'q') continue;
    const char upper = static_cast<char>(k - 'a' + 'A');
    EXPECT_EQ(Get(h.e, k), Get(h.e, upper)) << k;
    // Without this check, two empty results for an unknown key would pass as equal.
    EXPECT_FALSE(Get(h.e, upper).empty()) << upper;
  }
}

TEST_F(ScreenTest, HeadingShowsRecordNumberOfCount) {
  h.LoadDatabase(testing::TestPlayers(12));
  EXPECT_EQ(GetRecordNum(h.e), "`$1 `%of `@12");
  // RecordNum counts from 0 and the heading from 1, so 11 is the last of the 12 records.
  h.e.RecordNum = 11;
  ShowMenu(h.e);
  EXPECT_EQ(testing::Row(h.scr, 2), std::string(21, ' ') + "EXPTRADE.DAT Record Number: 12 of 12");
}

TEST_F(ScreenTest, EachRedrawCountsTheFileAfresh) {
  auto records = testing::TestPlayers(3);
  h.LoadDatabase(records);
  ShowMenu(h.e);
  EXPECT_NE(testing::Row(h.scr, 2).find("1 of 3"), std::string::npos);

  // The game appends two players on another node.
  records.push_back(testing::TestPlayer(3));
  records.push_back(testing::TestPlayer(4));
  // The file is rewritten without going through the editor, so the new total can reach the screen
  // only if the redraw counts the file again.
  testing::WriteDatabase(h.DatabaseFile(), records);
  ShowMenu(h.e);
  EXPECT_NE(testing::Row(h.scr, 2).find("1 of 5"), std::string::npos);
  EXPECT_EQ(testing::Row(h.scr, screen::kCountLine.row),
            "        There are 5 records in the database file.");

  // Without the file the heading counts 1 and the count line keeps the
  // last count found.
  ASSERT_EQ(std::remove(h.DatabaseFile().c_str()), 0);
  ShowMenu(h.e);
  EXPECT_NE(testing::Row(h.scr, 2).find("1 of 1"), std::string::npos);
  EXPECT_EQ(testing::Row(h.scr, screen::kCountLine.row),
            "        There are 5 records in the database file.");
}

// A player picks his own names: the codes in them that would clear the
// screen or move the cursor show as text, and every label and value of
// the screen stays where the operator reads it.
TEST_F(ScreenTest, NamesCannotMoveOrClearAnythingOnTheScreen) {
  // If the codes worked, the real name would put 99,999 at column 56 of row 13, right on the
  // Strength value, and the LORD name would write FAKE at the left edge of row 5. On the screen
  // only the tildes drop out; the letters and digits after them remain as text. Strength is set to
  // 12 so that an overwritten value would be noticed.
  const Potions_Info hostile = RecordBuilder()
                                   .Real("~Y13~X5699,999")
                                   .Lord("~W~Y05~X01FAKE")
                                   .Set(Fld::PlayNum, 7)
                                   .Set(Fld::Strength, 12);
  h.LoadDatabase({hostile});
  ShowMenu(h.e);
  EXPECT_EQ(h.scr.RowText(1), RowOf({{22, "**  Vask Shop Player Editor v1.00 **"}}));
  EXPECT_EQ(h.scr.RowText(2), RowOf({{23, "EXPTRADE.DAT Record Number: 1 of 1"}}));
  EXPECT_EQ(h.scr.RowText(4), RowOf({{3, "(1) Real Name       : Y13X5699,999"}}));
  EXPECT_EQ(h.scr.RowText(5),
            RowOf({{3, "(2) LORD Name       : WY05X01FAKE"}, {48, "(3) Player #: 7"}}));
  EXPECT_EQ(h.scr.RowText(13),
            RowOf({{3, "(H) Max Hit-Points  : None"}, {35, "(I) Strength Points: 12"}}));
  EXPECT_EQ(ui::AttrFg(h.scr.At(25, 4).attr), kLightCyan);
  EXPECT_EQ(ui::AttrFg(h.scr.At(25, 5).attr), kYellow);
  EXPECT_EQ(testing::Row(h.scr, screen::kCountLine.row),
            "        There are 1 records in the database file.");

  // The repaint after an edit writes the name the same way.
  h.kbd.Type("\x1b");
  // The Escape has to be queued before this call, because the edit reads its keys inside it. The
  // name is left as it was and painted again on its own, a separate path from the full redraw.
  EditField(h.e, keys::LordName);
  EXPECT_EQ(h.scr.RowText(5),
            RowOf({{3, "(2) LORD Name       : WY05X01FAKE"}, {48, "(3) Player #: 7"}}));
  // The neighbouring row is checked too, since a cursor code obeyed during the repaint could
  // damage a line other than the one edited.
  EXPECT_EQ(h.scr.RowText(4), RowOf({{3, "(1) Real Name       : Y13X5699,999"}}));
}

TEST_F(ScreenTest, CountsBeyond255Records) {
  h.LoadDatabase(testing::TestPlayers(300));
  // Both numbers exceed one byte: a count of 300 cut to 8 bits would read 44, and so would the
  // record number.
  h.e.RecordNum = 299;
  ShowMenu(h.e);
  EXPECT_NE(testing::Row(h.scr, 2).find("Record Number: 300 of 300"), std::string::npos);
  EXPECT_EQ(testing::Row(h.scr, screen::kCountLine.row),
            "        There are 300 records in the database file.");
}

}  // namespace
}  // namespace editor
