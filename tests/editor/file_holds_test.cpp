// What the screen shows is what the file holds: another node changes the
// record while the editor shows it, or cuts the file; the editor acts on
// the file's record, shows what it wrote, and never re-grows a cut file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "recordview/screen_map.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::OnScreen;
using testing::RecordAt;
using testing::RecordBuilder;

// An EditorHarness whose keyboard runs `on_first_read` once, when the
// program asks for its first key: the other node acts while a dialog is up.
struct OtherNode {
  explicit OtherNode(EditorHarness& h, std::function<void()> act) : act_(std::move(act)) {
    h.kbd.on_read = [this] {
      if (done_) return;
      done_ = true;
      act_();
    };
  }

 private:
  std::function<void()> act_;
  bool done_ = false;
};

class FileHoldsTest : public ::testing::Test {
 protected:
  void Load(int32_t strength, int32_t naughty = 0, uint32_t count = 3) {
    h.StartUnits();
    std::vector<Potions_Info> recs;
    for (uint32_t n = 0; n < count; ++n)
      recs.push_back(RecordBuilder(testing::TestPlayer(n))
                         .Set(Fld::Strength, strength)
                         .Set(Fld::Naughty, naughty));
    h.LoadDatabase(recs);
    ShowMenu(h.e);
  }
  Potions_Info InFile(uint32_t n = 0) { return RecordAt(h.DatabaseFile(), n); }
  void GameSets(Fld f, int32_t v, uint32_t n = 0) {
    testing::PutRecordAt(h.DatabaseFile(), n, RecordBuilder(InFile(n)).Set(f, v));
  }
  EditorHarness h;
};

TEST_F(FileHoldsTest, AWriteThatTookInTheGamesChangesShowsThem) {
  Load(100);
  ASSERT_TRUE(OnScreen(h.scr, "Was Naughty? : Nope!"));
  OtherNode game(h, [&] { GameSets(Fld::Naughty, 1); });  // while the dialog is up
  h.kbd.Type("123\r");
  EditField(h.e, keys::Strength);
  EXPECT_EQ(InFile().Num(Fld::Strength), 123);
  EXPECT_EQ(InFile().Num(Fld::Naughty), 1);
  EXPECT_TRUE(OnScreen(h.scr, "Was Naughty? : Yes!")) << testing::ScreenText(h.scr);
  EXPECT_TRUE(OnScreen(h.scr, "Strength Points: 123"));
}

TEST_F(FileHoldsTest, AnEditorStartsFromTheRecordAsTheFileHoldsItNow) {
  Load(999);
  GameSets(Fld::Strength, 777);
  h.RecordScreensAtRead();
  h.kbd.Type("\x1b");
  EditField(h.e, keys::Strength);
  ASSERT_EQ(h.screens_at_read.size(), 1u);
  // The record screen behind the dialog and the dialog's default: 777.
  EXPECT_TRUE(OnScreen(h.screens_at_read[0], "777"));
  EXPECT_FALSE(OnScreen(h.screens_at_read[0], "999"));
  EXPECT_EQ(InFile().Num(Fld::Strength), 777);
  EXPECT_EQ(h.e.TPEdit.Num(Fld::Strength), 777);

  // A flag flips what the file holds, not the stale copy.
  GameSets(Fld::Naughty, 1);
  EditField(h.e, keys::Naughty);
  EXPECT_EQ(InFile().Num(Fld::Naughty), 0);
  EXPECT_TRUE(OnScreen(h.scr, "Was Naughty? : Nope!"));
}

struct ConfirmCase {
  const char* keys;
  int32_t expected;  // Strength in the file after the other node set 777
};

class ConfirmTest : public FileHoldsTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmTest, EnterWritesTheValueEvenWhereItEqualsTheOldCopyEscapeDoesNot) {
  Load(999);
  OtherNode game(h, [&] { GameSets(Fld::Strength, 777); });
  h.kbd.Type(GetParam().keys);
  EditField(h.e, keys::Strength);
  EXPECT_EQ(InFile().Num(Fld::Strength), GetParam().expected);
  EXPECT_EQ(h.e.TPEdit.Num(Fld::Strength), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfirmTest,
                         ::testing::Values(ConfirmCase{"999\r", 999}, ConfirmCase{"\r", 999},
                                           ConfirmCase{"\x1b", 777}));

TEST_F(FileHoldsTest, ANameConfirmedWithEnterIsWrittenToo) {
  Load(1);
  OtherNode game(h, [&] {
    testing::PutRecordAt(h.DatabaseFile(), 0, RecordBuilder(InFile()).Real("Changed Elsewhere"));
  });
  const std::string mine = h.e.TPEdit.Str(Fld::RealName);
  h.kbd.Type("\r");
  EditField(h.e, keys::RealName);
  EXPECT_EQ(InFile().Str(Fld::RealName), mine);
}

TEST_F(FileHoldsTest, NothingIsWrittenPastTheEndOfAFileTheGameCut) {
  // Cut before the edit: the re-read finds the record gone.
  Load(100, 0, 5);
  h.e.RecordNum = 4;
  READ_SHOP_FILE(h.e);
  ASSERT_EQ(::truncate(h.DatabaseFile().c_str(), 2 * kRecordSize), 0);
  h.RecordScreensAtRead();
  h.kbd.Type("\r");  // closes the box
  EditField(h.e, keys::Strength);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()).size(), 2 * kRecordSize);
  ASSERT_EQ(h.screens_at_read.size(), 1u);
  EXPECT_TRUE(OnScreen(h.screens_at_read[0], " Record Gone! "));
  EXPECT_TRUE(OnScreen(h.screens_at_read[0], "Record 5 is no longer in the database file."));
  EXPECT_EQ(h.e.RecordNum, 1u);
  EXPECT_EQ(h.e.TPEdit, InFile(1));
  EXPECT_TRUE(OnScreen(h.scr, "Record Number: 2 of 2"));
  EXPECT_FALSE(OnScreen(h.scr, " Record Gone! "));

  // Cut while the dialog is up: the write finds it gone and writes nothing.
  h.e.RecordNum = 1;
  READ_SHOP_FILE(h.e);
  const std::string one = testing::ReadFileBytes(h.DatabaseFile()).substr(0, kRecordSize);
  OtherNode game(h, [&] { ASSERT_EQ(::truncate(h.DatabaseFile().c_str(), kRecordSize), 0); });
  h.kbd.Type("55\r\r");
  EditField(h.e, keys::Strength);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), one);
  EXPECT_EQ(h.e.RecordNum, 0u);
  EXPECT_EQ(h.kbd.Pending(), 0u);
}

TEST_F(FileHoldsTest, ALongWaitForTheLockIsToldOnRow25AndTheRowComesBack) {
  Load(100);
  const std::string row25 = testing::Row(h.scr, screen::kMessageRow);
  // Another node's lock, never given back: taken as stale after about 3 s.
  testing::WriteFileBytes(h.ModuleDir() + "ExpTrade.daX", "");
  h.RecordScreensDuringWaits();
  READ_SHOP_FILE(h.e);
  const auto& waits = h.screens_during_waits;
  ASSERT_GT(waits.size(), 1000u);
  const auto told = [](const ui::TextScreen& s) {
    return testing::Row(s, screen::kMessageRow).find("Database locked by another node") !=
           std::string::npos;
  };
  EXPECT_FALSE(told(waits[0])) << "not at once";
  EXPECT_TRUE(told(waits.back())) << testing::Row(waits.back(), screen::kMessageRow);
  EXPECT_EQ(testing::Row(h.scr, screen::kMessageRow), row25);
  EXPECT_FALSE(testing::FileExists(h.ModuleDir() + "ExpTrade.daX"));
}

}  // namespace
}  // namespace editor
