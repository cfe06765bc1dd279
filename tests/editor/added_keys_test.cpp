// The keys added to the system's set: Ctrl-L redraws, # goes to a record,
// ? and F1 show the keys; each only as it is meant to arrive, so that the
// keys that did nothing before still do nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "recordview/screen_map.h"
#include "test_support/children.h"
#include "ui_support/dialog_rig.h"

namespace editor {
namespace {

using testing::AgeFile;
using testing::EditorHarness;
using testing::Heading;
using testing::OnScreen;
using testing::Row;
using testing::WrittenSinceAged;
using ui::testing::Shot;

class AddedKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { h.StartUnits(); }
  EditorHarness h;
};

bool SameCells(const ui::TextScreen& a, const ui::TextScreen& b) {
  return Shot::Of(a).cells == Shot::Of(b).cells;
}

TEST_F(AddedKeysTest, CtrlLOnTheRecordScreenRedrawsAndChangesNothing) {
  h.LoadDatabase(testing::TestPlayers(3));
  AgeFile(h.DatabaseFile());
  h.RecordScreensAtRead();
  h.kbd.Char(ui::kCtrlL).Char(ui::kCtrlL).Type("Q");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Redraws(), 2);
  ASSERT_EQ(h.screens_at_read.size(), 3u);
  for (const ui::TextScreen& s : h.screens_at_read) EXPECT_TRUE(SameCells(s, h.screens_at_read[0]));
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
  EXPECT_EQ(h.clock.DelayedMs(), 0);
}

// Ctrl-L inside the dialog of a field editor and of the search.
TEST_F(AddedKeysTest, CtrlLRedrawsInsideTheDialogs) {
  h.LoadDatabase(testing::TestPlayers(3));
  h.kbd.Type("I").Char(ui::kCtrlL).Type("25").Char(ui::kCtrlL).Type("\r");
  h.kbd.Type("X").Char(ui::kCtrlL).Type("zzz\r").Char(ui::kCtrlL).Type("\rQ");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Redraws(), 4);
  EXPECT_EQ(testing::RecordAt(h.DatabaseFile(), 0).Num(Fld::Strength), 25);
  EXPECT_EQ(h.kbd.Pending(), 0u);
}

// A key without a character is 0 and its scan code: none of them is taken
// for an added key. Alt+H is 0, 35 (#), F5 is 0, 63 (?), and a typed ; is
// not F1; no PC key sends 0, 12 (Ctrl-L).
TEST_F(AddedKeysTest, AddedKeysCountOnlyAsTheyAreMeantToArrive) {
  h.LoadDatabase(testing::TestPlayers(3));
  AgeFile(h.DatabaseFile());
  h.RecordScreensAtRead();
  h.kbd.Alt('H').Key('?').Type(";").Key(ui::kCtrlL).Type("Q");
  RunEditor(h.e);
  EXPECT_EQ(h.kbd.Redraws(), 0);
  ASSERT_EQ(h.screens_at_read.size(), 8u);
  for (const ui::TextScreen& s : h.screens_at_read) EXPECT_TRUE(SameCells(s, h.screens_at_read[0]));
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
}

TEST_F(AddedKeysTest, TheSystemsKeySetIsUnchangedAndTheLoopAddsFourKeys) {
  EXPECT_EQ(KeySet(), "1234567890ABCDEFGHIJKLMNOPRSX][*Q");
  EXPECT_EQ(LoopKeySet(), KeySet() + "\x0C#?;");
}

TEST_F(AddedKeysTest, GoToRecordAsksForANumberAndShowsThatRecord) {
  h.LoadDatabase(testing::TestPlayers(10));
  h.e.RecordNum = 1;
  READ_SHOP_FILE(h.e);
  AgeFile(h.DatabaseFile());
  h.RecordScreensAtRead();
  h.kbd.Type("#7\rQ");
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 4u);
  const Shot dialog = Shot::Of(h.screens_at_read[1]);
  const auto box = dialog.WindowWith(" Go To Record ");
  ASSERT_TRUE(box.has_value()) << testing::ScreenText(h.screens_at_read[1]);
  EXPECT_EQ(dialog.InnerRow(*box, box->y1 + 2), "Enter Record Number (1-10)?");
  // The number field starts from the record shown, as a field editor does.
  EXPECT_EQ(dialog.InnerRow(*box, box->y1 + 3).substr(0, 2), "2 ");
  EXPECT_EQ(Heading(h.screens_at_read[3]), "7 of 10");
  EXPECT_EQ(Row(h.screens_at_read[3], 4),
            "  (1) Real Name       : " + testing::TestPlayer(6).Str(Fld::RealName));
  EXPECT_EQ(h.e.RecordNum, 6u);
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(6));
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
}

// The count is taken when # is pressed: records the game appended since the
// last redraw can be gone to, and the heading follows.
TEST_F(AddedKeysTest, GoToRecordCountsAfresh) {
  h.LoadDatabase(testing::TestPlayers(10));
  h.kbd.on_read = [&] {
    h.screens_at_read.push_back(h.scr);
    if (h.screens_at_read.size() == 1)
      testing::WriteDatabase(h.DatabaseFile(), testing::TestPlayers(12));
  };
  h.kbd.Type("#12\rQ");
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 5u);
  EXPECT_EQ(Heading(h.screens_at_read[0]), "1 of 10");
  EXPECT_TRUE(OnScreen(h.screens_at_read[1], "Enter Record Number (1-12)?"));
  EXPECT_EQ(Heading(h.screens_at_read[4]), "12 of 12");
  EXPECT_TRUE(OnScreen(h.screens_at_read[4], "There are 12 records in the database file."));
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(11));
}

// Outside 1..count the dialog refuses, as every number dialog does; Escape
// leaves the record and the screen as they were, and reads nothing.
TEST_F(AddedKeysTest, GoToRecordRefusesOutsideTheRangeAndEscapeChangesNothing) {
  h.LoadDatabase(testing::TestPlayers(10));
  h.e.RecordNum = 4;
  READ_SHOP_FILE(h.e);
  h.RecordScreensAtRead();
  // The game renames record 5 meanwhile: a read would show it.
  testing::PutRecordAt(h.DatabaseFile(), 4, testing::RecordBuilder().Real("Renamed"));
  AgeFile(h.DatabaseFile());
  h.kbd.Type("#11\r\r0\r\r\x1bQ");
  RunEditor(h.e);
  std::vector<std::string> errors;
  for (const ui::TextScreen& s : h.screens_at_read) {
    const Shot shot = Shot::Of(s);
    if (const auto b = shot.WindowWith(" Validation Error ")) {
      const std::string text = shot.InnerRow(*b, b->y1 + 2);
      if (errors.empty() || errors.back() != text) errors.push_back(text);
    }
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"Error value must be in the range 1 to 10"}));
  EXPECT_TRUE(SameCells(h.screens_at_read.back(), h.screens_at_read.front()))
      << testing::ScreenText(h.screens_at_read.back()) << "\n---\n"
      << testing::ScreenText(h.screens_at_read.front());
  EXPECT_EQ(h.e.RecordNum, 4u);
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(4));
  EXPECT_FALSE(WrittenSinceAged(h.DatabaseFile()));
}

// A file the game emptied has no record to go to: a notice, no dialog.
TEST_F(AddedKeysTest, GoToRecordInAnEmptyFileShowsANotice) {
  h.LoadDatabase(testing::TestPlayers(2));
  h.RecordScreensDuringWaits();
  h.RecordScreensAtRead();
  testing::WriteFileBytes(h.DatabaseFile(), "");
  h.kbd.Type("#Q");
  RunEditor(h.e);
  EXPECT_EQ(h.clock.DelayedMs(), 3000);
  ASSERT_EQ(h.screens_during_waits.size(), 1u);
  EXPECT_EQ(Row(h.screens_during_waits[0], screen::kMessageRow),
            "  No records in the database file: there is no record to go to.");
  EXPECT_FALSE(OnScreen(h.screens_during_waits[0], "Go To Record"));
  ASSERT_EQ(h.screens_at_read.size(), 2u);
  EXPECT_TRUE(SameCells(h.screens_at_read[1], h.screens_at_read[0]));
}

// ? and F1 open one box that lists the keys; it fits the screen, shows
// every line whole and gives back what it covered.
TEST_F(AddedKeysTest, QuestionMarkAndF1ShowTheKeysInABoxThatFits) {
  for (bool f1 : {false, true}) {
    SCOPED_TRACE(f1 ? "F1" : "?");
    EditorHarness hh;
    hh.StartUnits();
    hh.LoadDatabase(testing::TestPlayers(3));
    AgeFile(hh.DatabaseFile());
    hh.RecordScreensAtRead();
    if (f1)
      hh.kbd.Key(ui::scan::kF1);
    else
      hh.kbd.Type("?");
    hh.kbd.Type("\rQ");
    RunEditor(hh.e);
    const std::size_t box_read = f1 ? 2 : 1;
    ASSERT_EQ(hh.screens_at_read.size(), box_read + 2);
    const Shot shot = Shot::Of(hh.screens_at_read[box_read]);
    const auto box = shot.WindowWith(" Keys ");
    ASSERT_TRUE(box.has_value()) << testing::ScreenText(hh.screens_at_read[box_read]);
    // Frame and shadow (two columns right, one row down) inside 80x25.
    EXPECT_GE(box->x1, 1);
    EXPECT_GE(box->y1, 1);
    EXPECT_LE(box->x2 + 2, ui::TextScreen::kCols);
    EXPECT_LE(box->y2 + 1, ui::TextScreen::kRows);
    const std::vector<std::string> lines = KeysHelpLines(false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string want = lines[i];
      while (!want.empty() && want.back() == ' ') want.pop_back();
      EXPECT_EQ(shot.InnerRow(*box, box->y1 + 2 + static_cast<int>(i)), want) << i;
    }
    EXPECT_TRUE(shot.Has("OK"));
    EXPECT_TRUE(SameCells(hh.screens_at_read.back(), hh.screens_at_read.front()));
    EXPECT_FALSE(WrittenSinceAged(hh.DatabaseFile()));
    EXPECT_EQ(hh.kbd.Pending(), 0u);
  }
}

// Every command key is in the box: the system's and the added ones, and
// what the PC's cursor and function keys do here.
TEST_F(AddedKeysTest, TheKeysBoxNamesEveryKey) {
  std::string text;
  for (const std::string& l : KeysHelpLines(false)) text += l + "\n";
  const char* names[] = {"1, 2",      "4-9, 0, A-N, P, S",
                         "O, R",      "3",
                         "], [",      "#",
                         "*",         "X",
                         "Q",         "?, F1",
                         "Ctrl-L",    "Page Down quits",
                         "Home is G", "End and Insert do nothing",
                         "Escape"};
  for (const char* n : names) EXPECT_NE(text.find(n), std::string::npos) << n;
  // A read-only session says so in the box too, and still fits: 24 rows
  // high, its frame whole on a terminal of 24 rows.
  const auto ro = KeysHelpLines(true);
  EXPECT_LE(ro.size(), 19u);
  // 72 columns: the box is then 78 wide, and its shadow stays on screen.
  for (const std::string& l : ro) EXPECT_LE(l.size(), 72u) << l;
  EXPECT_NE(ro.back().find("Read-only"), std::string::npos);
}

// --- A read-only session ---------------------------------------------------

class ReadOnlyTest : public AddedKeysTest {
 protected:
  void SetUp() override {
    AddedKeysTest::SetUp();
    h.e.read_only = true;
  }
};

// Every key that would change the record, typed with nothing after it: a
// notice on row 25 for 3 seconds, no dialog, no read, no write, no lock;
// then row 25 is as it was.
TEST_F(ReadOnlyTest, EveryChangingKeyShowsANoticeAndChangesNothing) {
  std::string keys = "*";
  for (const FieldDef& d : kFieldEditors)
    if (d.edit != EditKind::None) keys += d.key;
  ASSERT_EQ(keys.size(), 28u);  // 27 field editors and New Day
  for (char key : keys) {
    SCOPED_TRACE(std::string(1, key));
    EditorHarness hh;
    hh.StartUnits();
    hh.e.read_only = true;
    hh.LoadDatabase({testing::RecordBuilder()
                         .Real("Read Only")
                         .Set(Fld::Strength, 7)
                         .Set(Fld::Naughty, 1)
                         .Set(Fld::Wisdom, -3)});
    const std::string before = testing::ReadFileBytes(hh.DatabaseFile());
    AgeFile(hh.DatabaseFile());
    const Potions_Info held = hh.e.TPEdit;
    hh.RecordScreensDuringWaits();
    // Once the screen is up, another node holds the lock: any access would
    // wait for it and, after 3 seconds, take it over as stale. Q is typed
    // only once the notice is over.
    hh.kbd.on_read = [&] {
      hh.screens_at_read.push_back(hh.scr);
      if (hh.screens_at_read.size() == 1) testing::WriteFileBytes(hh.dir.File("EXPTRADE.DAX"), "");
      if (hh.screens_at_read.size() == 2) hh.kbd.Type("Q");
    };
    hh.kbd.Char(static_cast<uint8_t>(key));
    RunEditor(hh.e);
    EXPECT_EQ(hh.clock.DelayedMs(), 3000);
    ASSERT_FALSE(hh.screens_during_waits.empty());
    for (const ui::TextScreen& during : hh.screens_during_waits) {
      EXPECT_EQ(Row(during, screen::kMessageRow), "  Read-only: nothing was changed.");
      EXPECT_EQ(ui::AttrFg(during.At(3, screen::kMessageRow).attr), 12);
      // Nothing else on the screen changed: no dialog, no scroll.
      for (int y = 1; y < screen::kMessageRow; ++y)
        EXPECT_EQ(Row(during, y), Row(hh.screens_at_read[0], y)) << y;
    }
    ASSERT_EQ(hh.screens_at_read.size(), 2u);
    EXPECT_TRUE(SameCells(hh.screens_at_read[1], hh.screens_at_read[0]));
    EXPECT_EQ(hh.e.TPEdit, held);
    EXPECT_EQ(testing::ReadFileBytes(hh.DatabaseFile()), before);
    EXPECT_FALSE(WrittenSinceAged(hh.DatabaseFile()));
    EXPECT_TRUE(testing::FileExists(hh.dir.File("EXPTRADE.DAX"))) << "the foreign lock was taken";
    EXPECT_EQ(hh.kbd.Pending(), 0u);
  }
}

// The notice does not hold the keyboard: the next key ends it, whether it
// was typed ahead or comes a second later, and is acted on (] shows the
// next record, another refused key its own notice). Key 3's message is
// no refusal and keeps its 3 seconds.
TEST_F(ReadOnlyTest, TheNextKeyEndsTheNoticeAndIsActedOn) {
  const struct {
    const char* name;
    std::string first, then;  // `then` arrives `after_ms` into the wait
    int64_t after_ms;         // -1: typed ahead
    int64_t waited_ms;
    uint32_t record;  // where the editor ends
  } cases[] = {
      {"typed ahead", "I", "]", -1, 0, 1},
      {"a second later", "I", "]", 1000, 1000, 1},
      {"after the notice", "*", "]", 3500, 3000, 1},
      {"another refusal", "I", "O", 1000, 1000 + 3000, 0},
      {"key 3 keeps its pause", "3", "]", -1, 3000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness hh;
    hh.StartUnits();
    hh.e.read_only = true;
    hh.LoadDatabase(testing::TestPlayers(3));
    AgeFile(hh.DatabaseFile());
    hh.kbd.Type(c.first);
    if (c.after_ms < 0) hh.kbd.Type(c.then);
    bool typed = c.after_ms < 0;
    std::vector<std::string> row25_at_wait;
    hh.clock.on_wait = [&] {
      row25_at_wait.push_back(Row(hh.scr, screen::kMessageRow));
      if (!typed && hh.clock.DelayedMs() >= c.after_ms) {
        typed = true;
        hh.kbd.Type(c.then);
      }
    };
    std::vector<std::string> row25_at_read;
    hh.kbd.on_read = [&] {
      row25_at_read.push_back(Row(hh.scr, screen::kMessageRow));
      if (hh.kbd.Pending() == 0) {
        if (!typed) {
          typed = true;
          hh.kbd.Type(c.then);
        } else {
          hh.kbd.Type("Q");
        }
      }
    };
    RunEditor(hh.e);
    EXPECT_EQ(hh.clock.DelayedMs(), c.waited_ms);
    EXPECT_EQ(hh.e.RecordNum, c.record);
    EXPECT_EQ(hh.e.TPEdit, testing::TestPlayer(c.record));
    if (c.first != "3") {
      for (const std::string& r : row25_at_wait) EXPECT_EQ(r, "  Read-only: nothing was changed.");
      // The keys after the first are read with row 25 as it was.
      ASSERT_GE(row25_at_read.size(), 2u);
      for (std::size_t i = 1; i < row25_at_read.size(); ++i)
        EXPECT_NE(row25_at_read[i], "  Read-only: nothing was changed.") << i;
    }
    EXPECT_FALSE(WrittenSinceAged(hh.DatabaseFile()));
  }
}

// The session says so at a glance: READ-ONLY at the right end of row 1 on
// every full redraw, clear of the title, and a notice on row 25 at start.
TEST_F(ReadOnlyTest, TheScreenShowsAReadOnlySession) {
  EditorHarness plain;
  plain.StartUnits();
  plain.LoadDatabase(testing::TestPlayers(3));
  plain.RecordScreensAtRead();
  plain.kbd.Type("]Q");
  RunEditor(plain.e);

  h.LoadDatabase(testing::TestPlayers(3));
  h.RecordScreensAtRead();
  h.kbd.Type("]Q");
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 2u);
  ASSERT_EQ(plain.screens_at_read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const ui::TextScreen& s = h.screens_at_read[i];
    const ui::TextScreen& p = plain.screens_at_read[i];
    const std::string title = Row(p, 1);
    EXPECT_EQ(Row(s, 1).substr(0, title.size()), title) << "the title stays where it is";
    EXPECT_EQ(Row(s, 1).substr(title.size()), std::string(70 - title.size(), ' ') + "READ-ONLY");
    EXPECT_EQ(ui::AttrFg(s.At(71, 1).attr), 12);
    for (int y = 2; y < screen::kMessageRow; ++y) EXPECT_EQ(Row(s, y), Row(p, y)) << y;
    EXPECT_EQ(s.WhereX(), p.WhereX());
    EXPECT_EQ(s.WhereY(), p.WhereY());
    EXPECT_EQ(s.Attr(), p.Attr());
  }
  EXPECT_EQ(Row(h.screens_at_read[0], screen::kMessageRow),
            "  Read-only session: the database is open for reading; nothing can be changed.");
  EXPECT_EQ(Row(h.screens_at_read[1], screen::kMessageRow), "");  // gone with the redraw
  EXPECT_EQ(Row(plain.screens_at_read[0], screen::kMessageRow), "");
  EXPECT_EQ(Row(plain.screens_at_read[0], 1).size(), 57u);  // nothing beyond the title
}

// Reading works on a file that may not be written: paging, going to a
// record, the search, the keys, the player number's message. Root ignores
// mode bits, so then it runs in a child that has given up root.
TEST_F(ReadOnlyTest, PagingSearchAndGoToWorkOnAFileThatMayNotBeWritten) {
  testing::WriteDatabase(h.DatabaseFile(), testing::TestPlayers(5));
  ASSERT_EQ(chmod(h.DatabaseFile().c_str(), 0444), 0);
  ASSERT_EQ(chmod(h.dir.path().c_str(), 0777), 0);  // the lock file can be made
  const std::string before = testing::ReadFileBytes(h.DatabaseFile());
  const std::string name = testing::TestPlayer(3).Str(Fld::LordName);
  const auto session = [&]() -> int {
    h.e.IGMDir = h.ModuleDir();
    h.e.RecordNum = 0;
    READ_SHOP_FILE(h.e);
    // ], [ [, # 2, the search for record 4's LORD name (Yes), ?, 3, I (refused).
    h.kbd.Type("][[#2\rX" + name + "\ry?\r3IQ");
    RunEditor(h.e);
    if (h.e.RecordNum != 3) return 10;
    if (h.e.TPEdit != testing::TestPlayer(3)) return 11;
    if (h.kbd.Pending() != 0) return 12;
    return 0;
  };
  int code;
  if (geteuid() != 0) {
    code = session();
  } else {
    code = test_support::AsNobody(session);
    if (code == test_support::kNotNobody) GTEST_SKIP() << "could not drop root privileges";
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), before);
  EXPECT_EQ(h.dir.Entries(), std::vector<std::string>{VaskPlayer_FN});  // no lock left
}

// Without the setting, the same file cannot even be read: the editor opens
// it for writing as the system always did.
TEST_F(ReadOnlyTest, WithoutTheSettingTheSameFileIsAccessDenied) {
  h.e.read_only = false;
  testing::WriteDatabase(h.DatabaseFile(), testing::TestPlayers(2));
  ASSERT_EQ(chmod(h.DatabaseFile().c_str(), 0444), 0);
  ASSERT_EQ(chmod(h.dir.path().c_str(), 0777), 0);
  const auto read = [&] {
    h.e.IGMDir = h.ModuleDir();
    return test_support::CodeOf([&] { READ_SHOP_FILE(h.e); });
  };
  int code;
  if (geteuid() != 0) {
    code = read();
  } else {
    code = test_support::AsNobody(read);
    if (code == test_support::kNotNobody) GTEST_SKIP() << "could not drop root privileges";
  }
  EXPECT_EQ(code, runtime::kAccessDenied);
}

// The keys box of a read-only session says so.
TEST_F(ReadOnlyTest, TheKeysBoxSaysReadOnly) {
  h.LoadDatabase(testing::TestPlayers(2));
  h.RecordScreensAtRead();
  h.kbd.Type("?\rQ");
  RunEditor(h.e);
  ASSERT_EQ(h.screens_at_read.size(), 3u);
  EXPECT_TRUE(OnScreen(h.screens_at_read[1],
                       "Read-only session: the keys that change a record do nothing."));
}

}  // namespace
}  // namespace editor
