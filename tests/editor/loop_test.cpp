// The command loop: dispatch, navigation with wrap-around, the player
// number message, keys outside the set, cursor keys read as their scan
// codes, and leaving without a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "recordview/screen_map.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::Heading;
using testing::OnScreen;
using testing::RecordBuilder;
using testing::Row;

using testing::AgeFile;
using testing::WrittenSinceAged;

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override { h.StartUnits(); }
  EditorHarness h;
};

TEST_F(LoopTest, NextAndPreviousWrapAroundTenRecords) {
  h.LoadDatabase(testing::TestPlayers(10));
  h.RecordScreensAtRead();
  h.kbd.Type("[]]Q");
  RunEditor(h.e);

  ASSERT_EQ(h.screens_at_read.size(), 4u);
  const char* expected[] = {"1 of 10", "10 of 10", "1 of 10", "2 of 10"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Heading(h.screens_at_read[i]), expected[i]) << i;
  EXPECT_EQ(Row(h.screens_at_read[1], 4), "  (1) Real Name       : Edda Park 9");
  EXPECT_EQ(Row(h.screens_at_read[2], 4), "  (1) Real Name       : Ada Stone 0");
  EXPECT_EQ(h.e.RecordNum, 1u);
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(1));
}

TEST_F(LoopTest, NavigatesBeyond255Records) {
  h.LoadDatabase(testing::TestPlayers(300));
  h.e.RecordNum = 255;
  READ_SHOP_FILE(h.e);
  h.RecordScreensAtRead();
  h.kbd.Type("]Q");
  RunEditor(h.e);
  EXPECT_EQ(Heading(h.screens_at_read.back()), "257 of 300");
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(256));

  h.e.RecordNum = 299;
  READ_SHOP_FILE(h.e);
  h.screens_at_read.clear();
  h.kbd.Type("][[Q");
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 4u);
  const char* expected[] = {"300 of 300", "1 of 300", "300 of 300", "299 of 300"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Heading(h.screens_at_read[i]), expected[i]) << i;
  EXPECT_EQ(h.e.RecordNum, 298u);
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(298));
}

// Every press re-reads the record, so the game's change shows up.
TEST_F(LoopTest, OneRecordStaysOnRecordZeroAndIsReadAgain) {
  h.LoadDatabase({RecordBuilder().Real("First")});
  int reads = 0;
  std::vector<std::string> names;
  h.kbd.on_read = [&] {
    names.push_back(Row(h.scr, 4));
    if (reads++ == 0) testing::PutRecordAt(h.DatabaseFile(), 0, RecordBuilder().Real("Changed"));
  };
  h.kbd.Type("][Q");
  RunEditor(h.e);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "  (1) Real Name       : First");
  EXPECT_EQ(names[1], "  (1) Real Name       : Changed");
  EXPECT_EQ(names[2], "  (1) Real Name       : Changed");
  EXPECT_EQ(h.e.RecordNum, 0u);
}

TEST_F(LoopTest, PlayerNumberMessageShowsForThreeSeconds) {
  h.LoadDatabase({testing::TestPlayer(0)});
  const std::string before = testing::ReadFileBytes(h.DatabaseFile());
  AgeFile(h.DatabaseFile());
  h.RecordScreensDuringWaits();
  h.RecordScreensAtRead();
  h.kbd.Type("3Q");
  RunEditor(h.e);
  h.clock.on_wait = nullptr;

  EXPECT_EQ(h.clock.DelayedMs(), 3000);
  EXPECT_GE(h.kbd.Presents(), 1);  // shown before the wait, not after
  ASSERT_FALSE(h.screens_during_waits.empty());
  // Written from the last row with line ends, so the screen scrolled twice.
  const ui::TextScreen& s = h.screens_during_waits.front();
  EXPECT_EQ(Row(s, screen::kMessageRow - 2),
            "  The LORD Player Number field is display-only.  I don't see");
  EXPECT_EQ(Row(s, screen::kMessageRow - 1),
            "  a valid reason to allow it to be edited.  3-second delay.");
  EXPECT_EQ(Row(s, screen::kMessageRow), "");
  EXPECT_EQ(ui::AttrFg(s.At(3, screen::kMessageRow - 2).attr), 10);
  EXPECT_EQ(Row(s, 21).find("Advance"), std::string::npos);  // scrolled up

  // Redrawn afterwards: the same picture as on entry.
  ASSERT_EQ(h.screens_at_read.size(), 2u);
  EXPECT_EQ(testing::ScreenText(h.screens_at_read[1]), testing::ScreenText(h.screens_at_read[0]));
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), before);
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
}

TEST_F(LoopTest, QuitWritesNothing) {
  h.LoadDatabase(testing::TestPlayers(3));
  const std::string before = testing::ReadFileBytes(h.DatabaseFile());
  AgeFile(h.DatabaseFile());
  h.kbd.Type("q");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), before);
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
  EXPECT_EQ(h.dir.Entries(), std::vector<std::string>{VaskPlayer_FN});  // no lock left
}

// # and ? are added keys (added_keys_test.cpp); a typed ; is none.
TEST_F(LoopTest, KeysOutsideTheSetDoNothing) {
  h.LoadDatabase(testing::TestPlayers(3));
  AgeFile(h.DatabaseFile());
  h.RecordScreensAtRead();
  h.kbd.Type("TUVWYZtuvwyz!;@$% \r\x1b").Char(0).Type("Q");
  RunEditor(h.e);
  for (const ui::TextScreen& s : h.screens_at_read)
    EXPECT_EQ(testing::ScreenText(s), testing::ScreenText(h.screens_at_read[0]));
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
  EXPECT_EQ(h.clock.DelayedMs(), 0);
}

TEST_F(LoopTest, PageDownQuits) {
  h.LoadDatabase(testing::TestPlayers(3));
  h.kbd.Key(ui::scan::kPgDn);
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
}

// A key without a character is 0 and a scan code; the scan code is taken as
// a typed character.
TEST_F(LoopTest, CursorAndFunctionKeysActAsTheirScanCodes) {
  struct Case {
    uint8_t scan;
    const char* shows;  // a text on the screen when the program next waits
  };
  const Case cases[] = {
      {ui::scan::kHome, "Gems Traded Change"},            // G
      {ui::scan::kUp, " Max HitPoints Change"},           // H
      {ui::scan::kPgUp, " Strength Points Change "},      // I
      {ui::scan::kDel, " Wisdom Points Change"},          // S
      {ui::scan::kF1 + 6, " Foul. Lang. Count Change "},  // F7 = A
      {ui::scan::kShiftF1 + 7, "Record Number: 3 of 3"},  // Shift+F8 = [
      {ui::scan::kShiftF1 + 9, "Record Number: 2 of 3"},  // Shift+F10 = ]
  };
  for (const Case& c : cases) {
    EditorHarness hh;
    hh.StartUnits();
    hh.LoadDatabase(testing::TestPlayers(3));
    hh.RecordScreensAtRead();
    hh.kbd.Key(c.scan).Char(ui::kEsc).Type("Q");
    RunEditor(hh.e);
    ASSERT_GE(hh.screens_at_read.size(), 3u);
    // Reads: the 0, the scan code, then the next wait.
    EXPECT_TRUE(OnScreen(hh.screens_at_read[2], c.shows)) << int(c.scan);
  }
}

// End and Insert arrive as 0, 79 and 0, 82: the scan codes of O and R. A
// cursor or editing key must never flip a flag, which would be written at
// once, with no dialog to cancel.
TEST_F(LoopTest, EndAndInsertChangeNothing) {
  const struct { int naughty, ban; } cases[] = {{0, 0}, {1, 1}, {0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.naughty * 10 + c.ban);
    EditorHarness hh;
    hh.StartUnits();
    hh.LoadDatabase({RecordBuilder()
                         .Real("Flag Keeper")
                         .Set(Fld::Naughty, c.naughty)
                         .Set(Fld::PotionsBan, c.ban)});
    const std::string before = testing::ReadFileBytes(hh.DatabaseFile());
    AgeFile(hh.DatabaseFile());
    hh.RecordScreensAtRead();
    // No PC key has the scan code 42, *; one that did would not start New
    // Day, which clears the flags too.
    hh.kbd.Key(ui::scan::kEnd).Key(ui::scan::kIns).Key(ui::scan::kEnd).Key('*').Type("Q");
    RunEditor(hh.e);
    EXPECT_EQ(hh.kbd.Pending(), 0u);
    ASSERT_EQ(hh.screens_at_read.size(), 9u);
    EXPECT_EQ(hh.clock.DelayedMs(), 0) << "no New Day pause";
    for (const ui::TextScreen& s : hh.screens_at_read)
      EXPECT_EQ(testing::ScreenText(s), testing::ScreenText(hh.screens_at_read[0]));
    EXPECT_EQ(testing::ScreenText(hh.scr), testing::ScreenText(hh.screens_at_read[0]));
    EXPECT_EQ(testing::ReadFileBytes(hh.DatabaseFile()), before);
    EXPECT_FALSE(WrittenSinceAged(hh.DatabaseFile()));
    EXPECT_EQ(hh.e.TPEdit.Num(Fld::Naughty), c.naughty);
    EXPECT_EQ(hh.e.TPEdit.Num(Fld::PotionsBan), c.ban);
  }
}

// The typed letters still flip the flags, also right after End or Insert.
TEST_F(LoopTest, TypedOAndRStillFlipTheFlagsAfterACursorKey) {
  h.LoadDatabase({RecordBuilder().Real("Flag Keeper")});
  h.kbd.Key(ui::scan::kEnd).Type("o").Key(ui::scan::kIns).Type("R").Type("Q");
  RunEditor(h.e);
  const Potions_Info rec = testing::RecordAt(h.DatabaseFile(), 0);
  EXPECT_EQ(rec.Num(Fld::Naughty), 1);
  EXPECT_EQ(rec.Num(Fld::PotionsBan), 1);
  EXPECT_EQ(Row(h.scr, 16).substr(40), "(O) Was Naughty? : Yes!");
  EXPECT_EQ(Row(h.scr, 17).substr(40), "(R) Potions Ban? : Yes!");
}

// Each field key reaches the editor of its own field.
TEST_F(LoopTest, FieldKeysDispatchToTheirEditors) {
  for (const FieldDef& d : kFieldEditors) {
    if (d.edit == EditKind::None) continue;
    EditorHarness hh;
    hh.StartUnits();
    hh.LoadDatabase({Potions_Info{}});
    hh.RecordScreensAtRead();
    if (d.edit == EditKind::Toggle) {
      hh.kbd.Char(static_cast<uint8_t>(d.key)).Type("Q");
      RunEditor(hh.e);
      EXPECT_EQ(hh.e.TPEdit.Num(d.fld), 1) << d.key;
      EXPECT_EQ(testing::RecordAt(hh.DatabaseFile(), 0).Num(d.fld), 1) << d.key;
      continue;
    }
    // Lower case works as well as upper case.
    const char typed = d.key >= 'A' ? static_cast<char>(d.key - 'A' + 'a') : d.key;
    hh.kbd.Char(static_cast<uint8_t>(typed)).Char(ui::kEsc).Type("Q");
    RunEditor(hh.e);
    ASSERT_EQ(hh.screens_at_read.size(), 3u) << d.key;
    EXPECT_TRUE(OnScreen(hh.screens_at_read[1], d.title)) << d.key;
    EXPECT_TRUE(OnScreen(hh.screens_at_read[1], d.prompt)) << d.key;
  }
}

TEST_F(LoopTest, WisdomEditIsFollowedByAFullRedraw) {
  h.LoadDatabase({RecordBuilder().Set(Fld::Wisdom, -5)});
  h.RecordScreensAtRead();
  h.kbd.Type("S1234\rQ");
  RunEditor(h.e);
  EXPECT_EQ(Row(h.scr, 18), "  (S) Wisdom Pts Gain : 1,234");
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Num(Fld::Wisdom), 1234);
}

TEST_F(LoopTest, NewDayIsShownAndWritten) {
  h.LoadDatabase({RecordBuilder().Real("Kept").Set(Fld::Strength, 5).Set(Fld::Naughty, 1)});
  h.RecordScreensAtRead();
  h.kbd.Type("*\rQ");
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 3u);
  EXPECT_TRUE(OnScreen(h.screens_at_read[1], " Resetting the Strength Points field to 0."));
  const ui::TextScreen& after = h.screens_at_read[2];
  EXPECT_EQ(Row(after, 13).substr(34), "(I) Strength Points: None");
  EXPECT_EQ(Row(after, 16).substr(40), "(O) Was Naughty? : Nope!");
  const Potions_Info rec = testing::RecordAt(h.DatabaseFile(), 0);
  EXPECT_EQ(rec.Num(Fld::Strength), 0);
  EXPECT_EQ(rec.Num(Fld::Naughty), 0);
  EXPECT_EQ(rec.Str(Fld::RealName), "Kept");
}

// The game writes to fields the editor's copy holds as 0 while the record
// is on screen; New Day must still leave them 0 in the file, tell each of
// them, and keep what the game wrote to the fields New Day does not touch.
TEST_F(LoopTest, NewDayResetsInTheFileWhatTheGameWroteMeanwhile) {
  h.LoadDatabase({RecordBuilder().Real("Kept").Set(Fld::Strength, 5).Set(Fld::PlayNum, 7)});
  Potions_Info game = testing::RecordAt(h.DatabaseFile(), 0);
  RecordBuilder changed(game);
  changed.Set(Fld::Visits, 3).Set(Fld::ExpTraded, 500).Set(Fld::Wisdom, -9).Set(Fld::Naughty, 1);
  changed.Set(Fld::PotionsBan, 2).Set(Fld::PlayNum, 12).Real("Renamed by the game");
  testing::PutRecordAt(h.DatabaseFile(), 0, changed);
  h.RecordScreensAtRead();
  h.kbd.Type("*\r\r\r\rQ");
  RunEditor(h.e);
  // A box for each field the file held non-zero, the game's values included.
  const char* boxes[] = {
      " Resetting the Exp Points Traded field to 0.", " Resetting the Strength Points field to 0.",
      " Resetting the IGM Visits field to 0.", " Reset negative Wisdom Points field to 0."};
  ASSERT_EQ(h.screens_at_read.size(), 6u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(OnScreen(h.screens_at_read[1 + i], boxes[i]));
  const Potions_Info rec = testing::RecordAt(h.DatabaseFile(), 0);
  for (Fld f :
       {Fld::Visits, Fld::ExpTraded, Fld::Wisdom, Fld::Naughty, Fld::PotionsBan, Fld::Strength})
    EXPECT_EQ(rec.Num(f), 0) << FieldOf(f).name;
  EXPECT_EQ(rec.Num(Fld::PlayNum), 12);
  EXPECT_EQ(rec.Str(Fld::RealName), "Renamed by the game");
  EXPECT_EQ(h.e.TPEdit, rec);
}

TEST_F(LoopTest, XStartsTheSearch) {
  h.LoadDatabase(testing::TestPlayers(2));
  h.RecordScreensAtRead();
  h.kbd.Type("x\x1b\rQ");  // Escape in the name dialog, Enter on the no-match box
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 4u);
  EXPECT_TRUE(OnScreen(h.screens_at_read[1], " Player Search "));
  EXPECT_TRUE(OnScreen(h.screens_at_read[2], "No match found for !"));
}

}  // namespace
}  // namespace editor
