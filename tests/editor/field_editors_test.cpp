// The field editors: the dialog each one opens, its limits, the value
// stored in the field's own width, the write-back and the repaint in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "editor_support/editor_harness.h"
#include "internal.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::OnScreen;
using testing::RecordBuilder;

using testing::AgeFile;
using testing::WrittenSinceAged;

std::string Cells(const ui::TextScreen& s, int x, int y, int n) {
  return s.RowText(y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(n));
}

// The row under a dialog's prompt holds its field.
std::string FieldRowUnder(const ui::TextScreen& s, const std::string& prompt) {
  for (int y = 1; y < ui::TextScreen::kRows; ++y)
    if (s.RowText(y).find(prompt) != std::string::npos) return s.RowText(y + 1);
  return "";
}

struct NumberCase {
  char key;  // the field editor's
  Fld fld;
  int offset, width;  // where the field lies in the record
  const char* title;
  const char* prompt;
  int32_t hi;
  int32_t old;            // a value with the widest text in the limits
  const char* old_shown;  // how the screen shows it
  int blanked, col, row;
};

const NumberCase kNumberCases[] = {
    {keys::Visits, Fld::Visits, 73, 1, " Visits Today Change ", "Enter Visits Today (0-20)?", 20,
     20, "20", 5, 25, 6},
    {keys::Fairies, Fld::Fairies, 74, 1, " Fairy Trades Change ", "Enter Fairy Trades (0-12)?", 12,
     12, "12", 5, 56, 6},
    {keys::Horses, Fld::Horses, 75, 1, " Horse Trades Change ", "Enter Horse Trades (0-12)?", 12,
     12, "12", 5, 25, 7},
    {keys::Love, Fld::Love, 76, 1, " Love Potions Change ", "Enter Love Potions (0-100)?", 100, 100,
     "100", 4, 56, 7},
    {keys::Shredder, Fld::Shredder, 77, 1, " Shredder Potions Change ",
     "Enter Shredder Potions (0-100)?", 100, 100, "100", 4, 25, 8},
    {keys::Spartan, Fld::Spartan, 78, 1, " Spartan Potions Change ",
     "Enter Spartan Potions (0-100)?", 100, 100, "100", 4, 56, 8},
    {keys::Banish, Fld::Banish_Count, 79, 1, " Banish Counter Change ", "Enter Banish Count (0-5)?",
     5, 5, "5", 5, 25, 9},
    {keys::Foul_Count, Fld::Foul_Count, 80, 1, " Foul. Lang. Count Change ",
     "Enter Foul. Lang. Count (0-5)?", 5, 5, "5", 5, 56, 9},
    {keys::Gems_TCount, Fld::Gems_TCount, 81, 1, " Gems Thefts Change ",
     "Enter # of Gems Thefts (0-5)?", 5, 5, "5", 5, 25, 10},
    {keys::Gold_TCount, Fld::Gold_TCount, 82, 1, " Gold Thefts Change ",
     "Enter # of Gold Thefts (0-5)?", 5, 5, "5", 5, 56, 10},
    {keys::Kids_Stolen, Fld::Kids_Stolen, 83, 1, " Kids Stolen Change ",
     "Enter # of Kids Stolen Today (0-100)?", 100, 100, "100", 5, 25, 11},
    {keys::Poison, Fld::Poison_Count, 84, 1, " Poison Counter Change ", "Enter Poison Count (0-5)?",
     5, 5, "5", 5, 56, 11},
    {keys::Adoptions, Fld::Adoptions, 85, 2, " Adoptions Change ",
     "Enter # of Adoptions Today (0-5,000)?", 5000, 5000, "5,000", 5, 25, 12},
    {keys::GemsTraded, Fld::GemsTraded, 87, 4, "Gems Traded Change",
     "Enter Gems Traded (0-300,000)?", 300000, 300000, "300,000", 7, 56, 12},
    {keys::HitMax, Fld::HitMax, 91, 2, " Max HitPoints Change", "Enter Max HitPoints (0-32000)?",
     32000, 32000, "32,000", 6, 25, 13},
    {keys::Strength, Fld::Strength, 93, 2, " Strength Points Change ",
     "Enter Strength Points (0-32000)?", 32000, 32000, "32,000", 6, 56, 13},
    {keys::Defense, Fld::Defense, 95, 2, " Defense Points Change ",
     "Enter Defense Points (0-32000)?", 32000, 32000, "32,000", 6, 25, 14},
    {keys::Charm, Fld::Charm, 97, 2, " Charm Points Change ", "Enter Charm Points (0-32000)?",
     32000, 32000, "32,000", 6, 56, 14},
    {keys::BadBrews, Fld::BadBrews, 99, 2, " Bad Brews Change ", "Enter Bad Brews (0-32000)?",
     32000, 32000, "32,000", 6, 25, 15},
    {keys::Elixirs, Fld::Elixirs, 101, 4, " Elixirs Bought Change ",
     "Enter Elixirs Bought (0-8,000)?", 8000, 8000, "8,000", 6, 56, 15},
    {keys::ExpLimit, Fld::ExpLimit, 105, 4, " Exp Trade Limit Change",
     "Enter Exp Trade Limit (0-1 Billion)?", 1000000000, 1000000000, "1,000,000,000", 13, 25, 16},
    {keys::ExpTraded, Fld::ExpTraded, 109, 4, " Exp Points Traded Change",
     "Enter Exp Points Traded (0-One Billion)?", 1000000000, 1000000000, "1,000,000,000", 13, 25,
     17},
    {keys::Wisdom, Fld::Wisdom, 113, 4, " Wisdom Points Change",
     "Enter Wisdom Points (-500 Million-500 Million)?", 500000000, -500000000, "500,000,000", 13,
     25, 18},
};

std::string Padded(const std::string& s, int n) {
  return s + std::string(static_cast<std::size_t>(n) - s.size(), ' ');
}

TEST(FieldEditorsTest, NumberEditors) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.title);
    EditorHarness h;
    h.StartUnits();
    // Every other byte of the record is nonzero, so a store wider than the
    // field would show.
    Potions_Info start;
    start.raw.fill(0x5A);
    start = RecordBuilder(start).Set(c.fld, c.old);
    h.LoadDatabase({start});
    const std::string file_before = testing::ReadFileBytes(h.DatabaseFile());
    ShowMenu(h.e);
    ASSERT_EQ(Cells(h.scr, c.col, c.row, c.blanked), Padded(c.old_shown, c.blanked));
    // A mark just past the blanked cells: the repaint must not reach it.
    ASSERT_EQ(h.scr.At(c.col + c.blanked, c.row).ch, ' ');
    h.scr.Put(c.col + c.blanked, c.row, ui::Cell{'X', 0x07});

    // One above the upper limit is refused; Escape then keeps the value,
    // and the record is still written and the value repainted.
    AgeFile(h.DatabaseFile());
    h.RecordScreensAtRead();
    h.kbd.Type(std::to_string(static_cast<int64_t>(c.hi) + 1)).Type("\r\r\x1b");
    EditField(h.e, c.key);
    EXPECT_EQ(h.kbd.Pending(), 0u);
    ASSERT_FALSE(h.screens_at_read.empty());
    const ui::TextScreen& dialog = h.screens_at_read.front();
    EXPECT_TRUE(OnScreen(dialog, c.title));
    EXPECT_TRUE(OnScreen(dialog, c.prompt));
    EXPECT_NE(FieldRowUnder(dialog, c.prompt).find(std::to_string(c.old)), std::string::npos);
    bool refused = false;
    for (const ui::TextScreen& s : h.screens_at_read) refused |= OnScreen(s, " Validation Error ");
    EXPECT_TRUE(refused);
    EXPECT_EQ(h.e.TPEdit.Num(c.fld), c.old);
    EXPECT_TRUE(WrittenSinceAged(h.DatabaseFile()));
    EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), file_before);
    EXPECT_EQ(Cells(h.scr, c.col, c.row, c.blanked), Padded(c.old_shown, c.blanked));
    EXPECT_FALSE(OnScreen(h.scr, c.title));  // the dialog restored what it covered

    // 1 is accepted: stored in the field's width, written, repainted over
    // the whole of the old, longer text.
    AgeFile(h.DatabaseFile());
    h.kbd.Type("1\r");
    EditField(h.e, c.key);
    EXPECT_EQ(h.e.TPEdit.Num(c.fld), 1);
    EXPECT_TRUE(WrittenSinceAged(h.DatabaseFile()));
    std::string expected = file_before;
    expected[static_cast<std::size_t>(c.offset)] = 1;
    for (int i = 1; i < c.width; ++i) expected[static_cast<std::size_t>(c.offset + i)] = 0;
    EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), expected);
    EXPECT_EQ(Cells(h.scr, c.col, c.row, c.blanked + 1), Padded("1", c.blanked) + "X");
    EXPECT_EQ(ui::AttrFg(h.scr.At(c.col, c.row).attr), 14);
  }
}

TEST(FieldEditorsTest, WisdomTakesBothEndsOfItsRange) {
  EditorHarness h;
  h.StartUnits();
  h.LoadDatabase({Potions_Info{}});
  ShowMenu(h.e);
  h.kbd.Type("-500000000\r");
  EditField(h.e, keys::Wisdom);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Num(Fld::Wisdom), -500000000);
  EXPECT_EQ(Cells(h.scr, 25, 18, 13), "500,000,000  ");
  EXPECT_EQ(ui::AttrFg(h.scr.At(25, 18).attr), 10);

  h.kbd.Type("500000000\r");
  EditField(h.e, keys::Wisdom);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Num(Fld::Wisdom), 500000000);

  h.RecordScreensAtRead();
  h.kbd.Type("-500000001\r\r\x1b");
  EditField(h.e, keys::Wisdom);
  bool refused = false;
  for (const ui::TextScreen& s : h.screens_at_read) refused |= OnScreen(s, " Validation Error ");
  EXPECT_TRUE(refused);
  EXPECT_EQ(h.e.TPEdit.Num(Fld::Wisdom), 500000000);
}

// A Wisdom the game stored beyond the dialog's range is offered whole: the
// field is wide enough for -2147483648, its minus sign not scrolled out
// behind the left arrow (0x11), and Escape keeps it.
TEST(FieldEditorsTest, WisdomDialogShowsAStoredValueBeyondItsRangeWhole) {
  for (const int32_t stored : {INT32_MIN, INT32_MAX, -500000000}) {
    SCOPED_TRACE(stored);
    EditorHarness h;
    h.StartUnits();
    h.LoadDatabase({RecordBuilder().Set(Fld::Wisdom, stored)});
    ShowMenu(h.e);
    h.RecordScreensAtRead();
    h.kbd.Type("\x1b");
    EditField(h.e, keys::Wisdom);
    ASSERT_FALSE(h.screens_at_read.empty());
    const std::string field =
        FieldRowUnder(h.screens_at_read[0], "Enter Wisdom Points (-500 Million-500 Million)?");
    // Appended: GCC 12's Windows build takes " " + ... for an overlapping copy.
    std::string shown = " ";
    shown += std::to_string(stored);
    shown += ' ';
    EXPECT_NE(field.find(shown), std::string::npos) << field;
    EXPECT_EQ(field.find('\x11'), std::string::npos) << "no scroll arrow";
    EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Num(Fld::Wisdom), stored);
  }
}

TEST(FieldEditorsTest, RealNameEditor) {
  EditorHarness h;
  h.StartUnits();
  h.LoadDatabase({RecordBuilder().StrWithTail(Fld::RealName, "Old Name", '#')});
  ShowMenu(h.e);
  h.scr.Put(75, 4, ui::Cell{'X', 0x07});

  h.RecordScreensAtRead();
  h.kbd.Type("Al\r");
  EditField(h.e, keys::RealName);
  ASSERT_FALSE(h.screens_at_read.empty());
  EXPECT_TRUE(OnScreen(h.screens_at_read[0], " Player Real Name Change "));
  EXPECT_NE(FieldRowUnder(h.screens_at_read[0], "Enter REAL name for player").find("Old Name"),
            std::string::npos);
  EXPECT_EQ(h.e.TPEdit.Str(Fld::RealName), "Al");
  // The length byte and the new characters; nothing of the old name is
  // left after them.
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()).substr(0, 51),
            std::string("\x02") + "Al" + std::string(48, '\0'));
  EXPECT_EQ(Cells(h.scr, 25, 4, 51), "Al" + std::string(48, ' ') + "X");
  EXPECT_EQ(ui::AttrFg(h.scr.At(25, 4).attr), 11);

  // 50 characters are stored whole and shown from column 25 to 74.
  const std::string fifty = "Abcdefghij" + std::string(40, 'k');
  h.kbd.Type(fifty + "\r");
  EditField(h.e, keys::RealName);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Str(Fld::RealName), fifty);
  EXPECT_EQ(Cells(h.scr, 25, 4, 51), fifty + "X");
  EXPECT_EQ(h.scr.Beeps(), 0) << "50 characters fit";

  // An empty answer stores an empty name.
  h.kbd.Type(std::string(50, '\b') + "\r");
  EditField(h.e, keys::RealName);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Str(Fld::RealName), "");
  EXPECT_EQ(Cells(h.scr, 25, 4, 51), std::string(50, ' ') + "X");
}

// Enter on the name as it is changes no byte of the field, its leftover
// tail included: the record round-trips exactly.
TEST(FieldEditorsTest, TheSameNameConfirmedKeepsEveryByte) {
  EditorHarness h;
  h.StartUnits();
  h.LoadDatabase({RecordBuilder().StrWithTail(Fld::RealName, "Old Name", '#')});
  ShowMenu(h.e);
  const std::string before = testing::ReadFileBytes(h.DatabaseFile());
  h.kbd.Type("\r");
  EditField(h.e, keys::RealName);
  EXPECT_TRUE(h.e.gold.accepted);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), before);
}

// A name takes every byte that a name may hold, the space and the CP437
// bytes above 0x7E included: the name rule vaskdb's set and import apply.
TEST(FieldEditorsTest, ANameTakesEveryNameByte) {
  EditorHarness h;
  h.StartUnits();
  h.LoadDatabase({RecordBuilder().Str(Fld::RealName, "Old Name")});
  ShowMenu(h.e);
  std::string bytes;
  for (int b = 0x20; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  for (std::size_t at = 0; at < bytes.size(); at += 50) {
    const std::string typed = bytes.substr(at, 50);
    h.kbd.Type(typed + "\r");
    EditField(h.e, keys::RealName);
    EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Str(Fld::RealName), typed);
  }
  EXPECT_EQ(h.scr.Beeps(), 0);
}

TEST(FieldEditorsTest, LordNameEditor) {
  EditorHarness h;
  h.StartUnits();
  h.LoadDatabase({RecordBuilder().Lord("`%Old")});
  ShowMenu(h.e);

  h.RecordScreensAtRead();
  h.kbd.Type("ABCDEFGHIJKLMNOPQRSTUVWXY\r");  // 25 typed, 20 taken
  EditField(h.e, keys::LordName);
  EXPECT_TRUE(OnScreen(h.screens_at_read[0], " Player Lord Name Change "));
  EXPECT_TRUE(OnScreen(h.screens_at_read[0], "Enter LORD Name for player"));
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Str(Fld::LordName), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(h.scr.Beeps(), 5) << "each character the full field refuses beeps";
  EXPECT_EQ(Cells(h.scr, 25, 5, 21), "ABCDEFGHIJKLMNOPQRST ");
  EXPECT_EQ(ui::AttrFg(h.scr.At(25, 5).attr), 14);

  // Escape keeps the name; the record is written all the same.
  AgeFile(h.DatabaseFile());
  h.kbd.Type("\x1b");
  EditField(h.e, keys::LordName);
  EXPECT_EQ(h.e.TPEdit.Str(Fld::LordName), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_TRUE(WrittenSinceAged(h.DatabaseFile()));
}

// The name dialogs show their default as the field holds it, codes and all,
// inside the field: a hostile name there changes nothing outside the dialog.
TEST(FieldEditorsTest, ANameDialogShowsAHostileDefaultAsItIsStored) {
  const struct {
    char key;
    Fld fld;
    const char* name;
    const char* prompt;
  } cases[] = {
      {keys::RealName, Fld::RealName, "~W~Y13~X5699,999~Z", "Enter REAL name for player"},
      {keys::LordName, Fld::LordName, "~W~Y05~X01FAKE", "Enter LORD Name for player"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.StartUnits();
    h.LoadDatabase({RecordBuilder().Str(c.fld, c.name).Set(Fld::Strength, 12)});
    ShowMenu(h.e);
    const ui::TextScreen before = h.scr;
    h.RecordScreensAtRead();
    h.kbd.Type("\x1b");
    EditField(h.e, c.key);
    ASSERT_FALSE(h.screens_at_read.empty());
    const ui::TextScreen& dialog = h.screens_at_read[0];
    EXPECT_NE(FieldRowUnder(dialog, c.prompt).find(c.name), std::string::npos)
        << FieldRowUnder(dialog, c.prompt);
    for (int y : {1, 2, 3, 4, 5, 21, 22, 23, 24, 25}) {
      if (dialog.RowText(y).find(c.prompt) != std::string::npos) continue;
      EXPECT_EQ(dialog.RowText(y), before.RowText(y)) << "row " << y;
    }
  }
}

// A record written elsewhere may hold a length byte beyond the capacity;
// Escape must leave the whole field as it was in the file.
TEST(FieldEditorsTest, EscapeLeavesADamagedNameByteForByte) {
  EditorHarness h;
  h.StartUnits();
  Potions_Info damaged = RecordBuilder().StrWithTail(Fld::RealName, "Name", 'z');
  damaged.raw[0] = 200;
  h.LoadDatabase({damaged});
  ShowMenu(h.e);
  const std::string before = testing::ReadFileBytes(h.DatabaseFile());
  h.kbd.Type("\x1b");
  EditField(h.e, keys::RealName);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), before);
}

// A length byte beyond the capacity shows the padding NULs as blanks; the
// dialog's default holds none of them, so Enter stores no NUL in the name.
TEST(FieldEditorsTest, ADamagedNamesPaddingNulsDoNotBecomePartOfIt) {
  EditorHarness h;
  h.StartUnits();
  Potions_Info damaged = RecordBuilder().Lord("Grim");  // the rest of the field is NULs
  damaged.raw[playerdb::FieldOf(Fld::LordName).offset] = 200;
  h.LoadDatabase({damaged});
  ShowMenu(h.e);
  h.kbd.Type("\r");
  EditField(h.e, keys::LordName);
  const std::string stored = testing::RecordAt(h.DatabaseFile(), 0).Str(Fld::LordName);
  EXPECT_EQ(stored, "Grim");
  EXPECT_EQ(stored.find('\0'), std::string::npos);
}

TEST(FieldEditorsTest, TogglesFlipWithoutADialog) {
  struct Case {
    char key;  // the field editor's
    Fld fld;
    int offset, row;
  };
  const Case cases[] = {{keys::Naughty, Fld::Naughty, 117, 16},
                        {keys::PotionsBan, Fld::PotionsBan, 118, 17}};
  for (const Case& c : cases) {
    EditorHarness h;
    h.StartUnits();
    h.LoadDatabase({Potions_Info{}});
    ShowMenu(h.e);
    h.scr.Put(65, c.row, ui::Cell{'X', 0x07});

    AgeFile(h.DatabaseFile());
    EditField(h.e, c.key);  // no key is read: the scripted keyboard is empty
    EXPECT_TRUE(WrittenSinceAged(h.DatabaseFile()));
    EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile())[static_cast<std::size_t>(c.offset)], 1);
    EXPECT_EQ(Cells(h.scr, 60, c.row, 6), "Yes! X");
    EXPECT_EQ(ui::AttrFg(h.scr.At(60, c.row).attr), 10);

    AgeFile(h.DatabaseFile());
    EditField(h.e, c.key);
    EXPECT_TRUE(WrittenSinceAged(h.DatabaseFile()));
    EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile())[static_cast<std::size_t>(c.offset)], 0);
    EXPECT_EQ(Cells(h.scr, 60, c.row, 6), "Nope!X");
    EXPECT_EQ(ui::AttrFg(h.scr.At(60, c.row).attr), 13);

    // A byte the screen shows as yes, from a file written elsewhere.
    h.e.TPEdit.SetNum(c.fld, 2);
    WRITE_SHOP_FILE(h.e);
    EditField(h.e, c.key);
    EXPECT_EQ(h.e.TPEdit.Num(c.fld), 0);
    EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile())[static_cast<std::size_t>(c.offset)], 0);
  }
}

}  // namespace
}  // namespace editor
