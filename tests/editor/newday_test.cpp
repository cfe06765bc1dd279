// New Day for a player: the opening line and wait, one advisory box per
// field reset in the rules' order, flags cleared silently, the player
// number capped, names untouched. The rules decide from the record as the
// file holds it after the wait, and the result is written in that same hold,
// before the first box.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::OnScreen;
using testing::RecordBuilder;

// The messages in the order the boxes must come, each with the field whose
// reset it reports.
struct Expected {
  Fld fld;
  int32_t value;  // in the record before the reset
  const char* message;
};

// Signed fields alternate between negative and positive values, and
// GemsTraded holds the most negative 32-bit value.
const Expected kEverything[] = {
    {Fld::PlayNum, 200, " Resetting LORD Player # field to 160."},
    {Fld::ExpLimit, -1, " Reset negative Exp Trade Limit field to 0."},
    {Fld::ExpTraded, 5, " Resetting the Exp Points Traded field to 0."},
    {Fld::GemsTraded, INT32_MIN, " Reset negative Gems Traded field to 0."},
    {Fld::HitMax, 7, " Resetting the Max HitPoints field to 0."},
    {Fld::Strength, -32768, " Reset negative Strength Points field to 0."},
    {Fld::Defense, 32767, " Resetting the Defense Points field to 0."},
    {Fld::Charm, -2, " Reset negative Charm Points field to 0."},
    {Fld::BadBrews, 3, " Resetting the Bad Brews field to 0."},
    {Fld::Elixirs, -4, " Reset negative Elixirs Bought field to 0."},
    {Fld::Spartan, 1, " Resetting the Spartan Potions field to 0."},
    {Fld::Shredder, 255, " Resetting the Shredder Potions field to 0."},
    {Fld::Love, 9, " Resetting the Love Potions field to 0."},
    {Fld::Fairies, 2, " Resetting the Fairy Trades field to 0."},
    {Fld::Horses, 3, " Resetting the Horse Trades field to 0."},
    {Fld::Visits, 4, " Resetting the IGM Visits field to 0."},
    {Fld::Foul_Count, 5, " Resetting the Foul Lang Count field to 0."},
    {Fld::Adoptions, 65, " Resetting the Adoptions field to 0."},
    {Fld::Banish_Count, 6, " Resetting the Banish Count to 0."},
    {Fld::Kids_Stolen, 7, " Resetting the Kids Stolen field to 0."},
    {Fld::Poison_Count, 8, " Resetting the Poison Count field to 0."},
    {Fld::Gems_TCount, 9, " Resetting the Gems Thefts Counter to 0."},
    {Fld::Gold_TCount, 10, " Resetting the Gold Thefts Counter to 0."},
    {Fld::Wisdom, 65536, " Resetting the Wisdom Points field to 0."},
};

// Every message New Day can show, to tell which one a screen holds.
const char* const kAllMessages[] = {
    " Resetting LORD Player # field to 160.",
    " Reset negative Exp Trade Limit field to 0.",
    " Resetting the Exp Trade Limit field to 0.",
    " Reset negative Exp Points Traded field to 0.",
    " Resetting the Exp Points Traded field to 0.",
    " Reset negative Gems Traded field to 0.",
    " Resetting the Gems Traded field to 0.",
    " Reset negative Max HitPoints field to 0.",
    " Resetting the Max HitPoints field to 0.",
    " Reset negative Strength Points field to 0.",
    " Resetting the Strength Points field to 0.",
    " Reset negative Defense Points field to 0.",
    " Resetting the Defense Points field to 0.",
    " Reset negative Charm Points field to 0.",
    " Resetting the Charm Points field to 0.",
    " Reset negative Bad Brews field to 0.",
    " Resetting the Bad Brews field to 0.",
    " Reset negative Elixirs Bought field to 0.",
    " Resetting the Elixirs Bought field to 0.",
    " Resetting the Spartan Potions field to 0.",
    " Resetting the Shredder Potions field to 0.",
    " Resetting the Love Potions field to 0.",
    " Resetting the Fairy Trades field to 0.",
    " Resetting the Horse Trades field to 0.",
    " Resetting the IGM Visits field to 0.",
    " Resetting the Foul Lang Count field to 0.",
    " Reset negative Adoptions field to 0.",
    " Resetting the Adoptions field to 0.",
    " Resetting the Banish Count to 0.",
    " Resetting the Kids Stolen field to 0.",
    " Resetting the Poison Count field to 0.",
    " Resetting the Gems Thefts Counter to 0.",
    " Resetting the Gold Thefts Counter to 0.",
    " Reset negative Wisdom Points field to 0.",
    " Resetting the Wisdom Points field to 0.",
};

class NewDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.StartUnits();
    h.RecordScreensAtRead();
  }
  // The advisory messages shown, in order: one per screen at a key read.
  std::vector<std::string> MessagesShown() const {
    std::vector<std::string> shown;
    for (const ui::TextScreen& s : h.screens_at_read) {
      int found = 0;
      for (const char* m : kAllMessages)
        if (OnScreen(s, m)) {
          shown.push_back(m);
          ++found;
        }
      EXPECT_LE(found, 1);
      if (found == 1) {
        EXPECT_TRUE(OnScreen(s, "Advisory:"));
      }
    }
    return shown;
  }
  EditorHarness h;
};

TEST_F(NewDayTest, ResetsEverythingWithOneBoxPerFieldInOrder) {
  RecordBuilder b;
  b.Real("Bobby Smith").Lord("`%BOBCAT").Set(Fld::Naughty, 1).Set(Fld::PotionsBan, 7);
  for (const Expected& x : kEverything) b.Set(x.fld, x.value);
  h.LoadDatabase({b});
  const std::string file_before = testing::ReadFileBytes(h.DatabaseFile());

  // Enter closes most boxes; Escape closes only the box it is pressed on.
  std::string keys;
  for (std::size_t i = 0; i < std::size(kEverything); ++i) keys += i % 5 == 2 ? '\x1b' : '\r';
  h.kbd.Type(keys);
  // At each box the file already holds the reset record.
  std::vector<Potions_Info> in_file_at_box;
  h.kbd.on_read = [&] {
    h.screens_at_read.push_back(h.scr);
    in_file_at_box.push_back(testing::RecordAt(h.DatabaseFile(), 0));
  };
  Do_NewDay(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);

  const std::vector<std::string> shown = MessagesShown();
  ASSERT_EQ(shown.size(), std::size(kEverything));
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], kEverything[i].message) << i;

  const Potions_Info& r = h.e.TPEdit;
  for (const FieldDef& d : kFieldEditors) {
    if (d.layout().kind == Kind::Str) continue;
    EXPECT_EQ(r.Num(d.fld), d.fld == Fld::PlayNum ? 160 : 0) << d.layout().name;
  }
  EXPECT_EQ(r.Str(Fld::RealName), "Bobby Smith");
  EXPECT_EQ(r.Str(Fld::LordName), "`%BOBCAT");
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0), r);
  EXPECT_NE(testing::ReadFileBytes(h.DatabaseFile()), file_before);
  ASSERT_EQ(in_file_at_box.size(), std::size(kEverything));
  for (const Potions_Info& at_box : in_file_at_box) EXPECT_EQ(at_box, r);
}

TEST_F(NewDayTest, OpensWithALineAndAThreeSecondWait) {
  h.LoadDatabase({Potions_Info{}});
  ShowMenu(h.e);
  h.RecordScreensDuringWaits();
  Do_NewDay(h.e);
  h.clock.on_wait = nullptr;

  EXPECT_EQ(h.clock.DelayedMs(), 3000);
  EXPECT_GE(h.kbd.Presents(), 1);
  ASSERT_FALSE(h.screens_during_waits.empty());
  // Written at column 5 of the last row, which the line end scrolls up.
  const ui::TextScreen& s = h.screens_during_waits.front();
  EXPECT_EQ(testing::Row(s, 24),
            "      Running \"Do New Day for Player\" process. 3-second delay.");
  EXPECT_EQ(ui::AttrFg(s.At(7, 24).attr), 10);
  EXPECT_EQ(ui::AttrFg(s.At(15, 24).attr), 15);
}

TEST_F(NewDayTest, NothingToResetShowsNoBox) {
  // Flags are cleared without a box; 160 is no reason to reset.
  h.LoadDatabase({RecordBuilder()
                      .Real("Quiet")
                      .Set(Fld::PlayNum, 160)
                      .Set(Fld::Naughty, 1)
                      .Set(Fld::PotionsBan, 2)});
  Do_NewDay(h.e);  // the empty script would fail the test on any box
  EXPECT_TRUE(h.screens_at_read.empty());
  EXPECT_EQ(h.e.TPEdit.Num(Fld::PlayNum), 160);
  EXPECT_EQ(h.e.TPEdit.Num(Fld::Naughty), 0);
  EXPECT_EQ(h.e.TPEdit.Num(Fld::PotionsBan), 0);
  EXPECT_EQ(h.e.TPEdit.Str(Fld::RealName), "Quiet");
}

TEST_F(NewDayTest, EachSignedFieldGivesTheBoxOfItsSign) {
  struct Case {
    Fld fld;
    int32_t value;
    const char* message;
  };
  const Case cases[] = {
      {Fld::PlayNum, 161, " Resetting LORD Player # field to 160."},
      {Fld::PlayNum, 255, " Resetting LORD Player # field to 160."},
      {Fld::ExpLimit, 65536, " Resetting the Exp Trade Limit field to 0."},
      {Fld::ExpLimit, INT32_MIN, " Reset negative Exp Trade Limit field to 0."},
      {Fld::ExpTraded, -1, " Reset negative Exp Points Traded field to 0."},
      {Fld::GemsTraded, 1, " Resetting the Gems Traded field to 0."},
      {Fld::HitMax, -1, " Reset negative Max HitPoints field to 0."},
      {Fld::Strength, 1, " Resetting the Strength Points field to 0."},
      {Fld::Defense, -1, " Reset negative Defense Points field to 0."},
      {Fld::Charm, 1, " Resetting the Charm Points field to 0."},
      {Fld::BadBrews, -1, " Reset negative Bad Brews field to 0."},
      {Fld::Elixirs, 1, " Resetting the Elixirs Bought field to 0."},
      {Fld::Adoptions, -1, " Reset negative Adoptions field to 0."},
      {Fld::Wisdom, -1, " Reset negative Wisdom Points field to 0."},
  };
  for (const Case& c : cases) {
    EditorHarness hh;
    hh.StartUnits();
    hh.RecordScreensAtRead();
    hh.LoadDatabase({RecordBuilder().Set(c.fld, c.value)});
    hh.kbd.Type("\r");
    Do_NewDay(hh.e);
    ASSERT_EQ(hh.screens_at_read.size(), 1u) << c.message;
    EXPECT_TRUE(OnScreen(hh.screens_at_read[0], c.message));
    EXPECT_EQ(hh.e.TPEdit.Num(c.fld), c.fld == Fld::PlayNum ? 160 : 0) << c.message;
  }
}

// Another node changes record 4 while the editor shows it. New Day must
// decide from the file, not from the screen: a box for each field it really
// resets, the cap on the player number, the game's new name on the screen.
enum class When { BeforeTheKey, DuringThePause };

class NewDayFromTheFileTest : public ::testing::TestWithParam<When> {
 protected:
  void SetUp() override { h.StartUnits(); }
  EditorHarness h;
};

TEST_P(NewDayFromTheFileTest, TheRulesDecideFromWhatTheFileHoldsAfterThePause) {
  std::vector<Potions_Info> records = testing::TestPlayers(3);
  records.push_back(RecordBuilder().Real("Zero Four").Lord("Nil").Set(Fld::PlayNum, 23));
  h.LoadDatabase(records);
  Potions_Info game = RecordBuilder(records[3])
                          .Set(Fld::Strength, 999)
                          .Set(Fld::Charm, 55)
                          .Set(Fld::PlayNum, 200)
                          .Real("Renamed Elsewhere");
  const auto change = [&] { testing::PutRecordAt(h.DatabaseFile(), 3, game); };

  std::vector<ui::TextScreen> at_read;
  int reads = 0;
  h.kbd.on_read = [&] {
    at_read.push_back(h.scr);
    // The second key is the *.
    if (reads++ == 1 && GetParam() == When::BeforeTheKey) change();
  };
  h.clock.on_wait = [&] {
    if (GetParam() == When::DuringThePause) change();
  };
  h.kbd.Type("[*\r\r\rQ");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);

  // Reads: [, *, three boxes, Q.
  ASSERT_EQ(at_read.size(), 6u);
  const char* boxes[] = {" Resetting LORD Player # field to 160.",
                         " Resetting the Strength Points field to 0.",
                         " Resetting the Charm Points field to 0."};
  for (std::size_t i = 0; i < 3; ++i) {
    const ui::TextScreen& s = at_read[2 + i];
    EXPECT_TRUE(OnScreen(s, "Advisory:")) << i;
    EXPECT_TRUE(OnScreen(s, boxes[i])) << i << "\n" << testing::ScreenText(s);
    // Under the boxes, the record as the file held it.
    EXPECT_EQ(testing::Row(s, 4), "  (1) Real Name       : Renamed Elsewhere") << i;
  }
  EXPECT_EQ(testing::Row(at_read[2], 5).substr(47), "(3) Player #: 200");

  Potions_Info want = game;
  want.SetNum(Fld::Strength, 0);
  want.SetNum(Fld::Charm, 0);
  want.SetNum(Fld::PlayNum, 160);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 3), want);
  for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), n), records[n]);
  EXPECT_EQ(h.e.TPEdit, want);

  // The screen shows the file.
  const ui::TextScreen& after = at_read.back();
  EXPECT_EQ(testing::Row(after, 4), "  (1) Real Name       : Renamed Elsewhere");
  EXPECT_EQ(testing::Row(after, 5).substr(47), "(3) Player #: 160");
  EXPECT_EQ(testing::Row(after, 13).substr(34), "(I) Strength Points: None");
  EXPECT_EQ(testing::Row(after, 14).substr(34), "(K) Charm Points   : None");
}

INSTANTIATE_TEST_SUITE_P(GameChange, NewDayFromTheFileTest,
                         ::testing::Values(When::BeforeTheKey, When::DuringThePause),
                         [](const auto& info) {
                           return info.param == When::BeforeTheKey ? "BeforeTheKey"
                                                                   : "DuringThePause";
                         });

// The game writes while an advisory box is open, after New Day's hold: to
// fields New Day resets, to the player number and to a name. Nothing is
// written after the boxes, so all of it is kept; the boxes still tell what
// the hold reset, and the screen afterwards shows the file.
TEST_F(NewDayTest, WhatTheGameWritesWhileABoxIsOpenIsKept) {
  const Potions_Info start = RecordBuilder()
                                 .Real("Boxed In")
                                 .Lord("Old Lord")
                                 .Set(Fld::Strength, 5)
                                 .Set(Fld::Love, 4)
                                 .Set(Fld::Visits, 2)
                                 .Set(Fld::PlayNum, 150);
  h.LoadDatabase({start, testing::TestPlayer(1)});
  Potions_Info reset = start;
  for (Fld f : {Fld::Strength, Fld::Love, Fld::Visits}) reset.SetNum(f, 0);
  const Potions_Info game = RecordBuilder(reset)
                                .Lord("New Lord")
                                .Set(Fld::Love, 7)
                                .Set(Fld::Visits, 9)
                                .Set(Fld::GemsTraded, 12)
                                .Set(Fld::PlayNum, 200);
  h.kbd.on_read = [&] {
    h.screens_at_read.push_back(h.scr);
    if (h.screens_at_read.size() == 2) {  // the first box is open
      EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0), reset);
      testing::PutRecordAt(h.DatabaseFile(), 0, game);
    }
  };
  h.kbd.Type("*\r\r\rQ");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  const char* boxes[] = {" Resetting the Strength Points field to 0.",
                         " Resetting the Love Potions field to 0.",
                         " Resetting the IGM Visits field to 0."};
  ASSERT_EQ(h.screens_at_read.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(OnScreen(h.screens_at_read[1 + i], boxes[i])) << i;

  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0), game);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 1), testing::TestPlayer(1));
  EXPECT_EQ(h.e.TPEdit, game);
  const ui::TextScreen& after = h.screens_at_read.back();
  EXPECT_EQ(testing::Row(after, 5).substr(24, 9), "New Lord ");
  EXPECT_EQ(testing::Row(after, 5).substr(47), "(3) Player #: 200");
  EXPECT_EQ(testing::Row(after, 7).substr(34), "(7) Love Potions   : 7");
}

// New Day writes in the hold that read the record, so the editor's next
// write merges against what New Day wrote: a field edit afterwards keeps
// what the game wrote while the boxes were open.
TEST_F(NewDayTest, AnEditAfterNewDayKeepsTheGamesWritesFromItsBoxes) {
  h.LoadDatabase({RecordBuilder().Real("Merged").Set(Fld::Love, 1)});
  h.kbd.on_read = [&] {
    h.screens_at_read.push_back(h.scr);
    if (h.screens_at_read.size() == 2)
      testing::PutRecordAt(h.DatabaseFile(), 0,
                           RecordBuilder(testing::RecordAt(h.DatabaseFile(), 0))
                               .Set(Fld::Visits, 6)
                               .Set(Fld::Love, 3));
  };
  // The Love box, then Charm is set to 42.
  h.kbd.Type("*\rK42\rQ");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  const Potions_Info rec = testing::RecordAt(h.DatabaseFile(), 0);
  EXPECT_EQ(rec.Num(Fld::Visits), 6);
  EXPECT_EQ(rec.Num(Fld::Love), 3);
  EXPECT_EQ(rec.Num(Fld::Charm), 42);
}

// The game cut the record off during the pause: nothing is reset, nothing
// written, and the editor goes on at the last record.
TEST_F(NewDayTest, ARecordCutOffDuringThePauseIsNotReset) {
  std::vector<Potions_Info> records = testing::TestPlayers(3);
  h.LoadDatabase(records);
  h.e.RecordNum = 2;
  READ_SHOP_FILE(h.e);
  std::string kept;
  h.clock.on_wait = [&] {
    const std::string bytes = testing::ReadFileBytes(h.DatabaseFile());
    kept = bytes.substr(0, 2 * kRecordSize);
    testing::WriteFileBytes(h.DatabaseFile(), kept);
  };
  h.kbd.Type("*\rQ");  // Enter closes the Record Gone box
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  ASSERT_EQ(h.screens_at_read.size(), 3u);
  EXPECT_TRUE(OnScreen(h.screens_at_read[1], " Record Gone! "));
  for (const ui::TextScreen& s : h.screens_at_read) EXPECT_FALSE(OnScreen(s, "Advisory:"));
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), kept);
  EXPECT_EQ(h.e.RecordNum, 1u);
  EXPECT_EQ(h.e.TPEdit, records[1]);
}

// The game cut the record off while a box was open, after New Day wrote
// it: the boxes go on, nothing is written again (the file stays cut), and
// the screen shows what New Day wrote until the next access finds it gone.
TEST_F(NewDayTest, ARecordCutOffWhileABoxIsOpenIsNotWrittenAgain) {
  std::vector<Potions_Info> records = testing::TestPlayers(2);
  records.push_back(RecordBuilder().Real("Last One").Set(Fld::Love, 2).Set(Fld::Horses, 1));
  h.LoadDatabase(records);
  h.e.RecordNum = 2;
  READ_SHOP_FILE(h.e);
  std::string kept;
  h.kbd.on_read = [&] {
    h.screens_at_read.push_back(h.scr);
    if (h.screens_at_read.size() != 2) return;
    kept = testing::ReadFileBytes(h.DatabaseFile()).substr(0, 2 * kRecordSize);
    testing::WriteFileBytes(h.DatabaseFile(), kept);
  };
  h.kbd.Type("*\r\rQ");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  ASSERT_EQ(h.screens_at_read.size(), 4u);
  EXPECT_TRUE(OnScreen(h.screens_at_read[1], " Resetting the Love Potions field to 0."));
  EXPECT_TRUE(OnScreen(h.screens_at_read[2], " Resetting the Horse Trades field to 0."));
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), kept);
  EXPECT_EQ(h.e.RecordNum, 2u);
  EXPECT_EQ(h.e.TPEdit, RecordBuilder().Real("Last One"));
}

}  // namespace
}  // namespace editor
