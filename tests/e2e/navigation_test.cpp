// Paging through the database with ] and [ (and the keys that arrive as
// them), the record screen in the terminal, the display-only player number,
// and databases whose size is not a plain handful of records.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "e2e_support/editor_fixture.h"
#include "e2e_support/process.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::vector<Record> FourPlayers() {
  return {Record("Alpha One", "Ace"), Record("Bravo Two", "Blade"), Record("Charlie Three", "Crow"),
          Record("Delta Four", "Dusk")};
}

using NavigationTest = EditorTest;

struct Step {
  const char* what;
  std::function<void(PtySession&)> press;
  int shown;  // 1-based record number afterwards
};

TEST_F(NavigationTest, PagesForwardAndBackWithWrapAround) {
  const auto players = FourPlayers();
  StartEditor(players);
  const auto next = [](PtySession& s) { s.Type("]"); };
  const auto prev = [](PtySession& s) { s.Type("["); };
  const Step steps[] = {
      {"]", next, 2},
      {"]", next, 3},
      {"]", next, 4},
      {"] after the last", next, 1},
      {"[ before the first", prev, 4},
      {"[", prev, 3},
      // Shifted F10 and F8 arrive as 0 and scan codes 93 and 91: ] and [.
      {"Shift+F10", [](PtySession& s) { s.Press(Key::F10, true); }, 4},
      {"Shift+F8", [](PtySession& s) { s.Press(Key::F8, true); }, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.press(*s);
    ASSERT_TRUE(ShowsRecordScreen(step.shown, 4));
    const Record& r = players[static_cast<std::size_t>(step.shown - 1)];
    EXPECT_EQ(ValueAt(25, 4, 50), r.GetStr(off::RealName)) << s->Dump();
    EXPECT_EQ(ValueAt(25, 5, 20), r.GetStr(off::LordName)) << s->Dump();
    EXPECT_NE(s->Row(kCountRow).find("There are 4 records in the database file."),
              std::string::npos)
        << s->Dump();
  }
  // Keys outside the key set do nothing at all.
  const std::string before = s->Dump();
  s->Type("TZ~w");
  s->Settle(300);
  EXPECT_EQ(s->Dump(), before);
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(players)));
}

// A key without a character arrives as 0 and its scan code; the 0 is not a
// command and the scan code is taken as a character, so it opens that
// character's dialog (which Escape cancels).
struct AliasCase {
  const char* name;
  Key key;
  const char* opens;  // dialog title
};

TEST_F(NavigationTest, KeysWithoutACharacterActAsTheirScanCodes) {
  const Record r = Record("Alpha One", "Ace").S32(off::GemsTraded, 5);
  StartEditor({r});
  const AliasCase cases[] = {
      {"Home is G", Key::Home, "Gems Traded Change"},
      {"Up is H", Key::Up, " Max HitPoints Change"},
      {"Page Up is I", Key::PageUp, " Strength Points Change "},
      {"Left is K", Key::Left, " Charm Points Change "},
      {"Right is M", Key::Right, " Elixirs Bought Change "},
      {"Down is P", Key::Down, " Exp Points Traded Change"},
      {"Delete is S", Key::Delete, " Wisdom Points Change"},
      {"F7 is A", Key::F7, " Foul. Lang. Count Change "},
      {"F10 is D", Key::F10, " Kids Stolen Change "},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(c.name);
    s->Press(c.key);
    ASSERT_TRUE(s->WaitForText(c.opens));
    s->Press(Key::Escape);
    ASSERT_TRUE(s->WaitForTextGone(c.opens));
  }
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat({r})));
}

// End and Insert arrive as the scan codes of O and R, the two flags that
// flip at once without a dialog. A cursor or editing key changes no data:
// they do nothing at all.
TEST_F(NavigationTest, EndAndInsertChangeNothing) {
  const std::vector<Record> players = {Record("Alpha One", "Ace").U8(off::PotionsBan, 1),
                                       Record("Bravo Two", "Blade")};
  StartEditor(players);
  const Bytes file = box.ReadDb();
  const std::string screen = s->Dump();
  for (Key k : {Key::End, Key::Insert, Key::End, Key::Insert, Key::End}) s->Press(k);
  s->Settle(300);
  EXPECT_EQ(s->Dump(), screen);
  // The keys are taken in order: once ] has shown record 2, End and Insert
  // have been handled; [ reads record 1 again from the file.
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  ASSERT_TRUE(s->WaitFor([&] { return s->Dump() == screen; }, "record 1 as it was")) << s->Dump();
  EXPECT_EQ(s->Text(60, 16, 5), "Nope!");
  EXPECT_EQ(s->Text(60, 17, 5), "Yes! ");
  EXPECT_TRUE(DatabaseIs(file));
  // The typed letters still flip the flags.
  s->Type("o");
  ASSERT_TRUE(s->WaitFor([&] { return s->Text(60, 16, 5) == "Yes! "; }, "Was Naughty? Yes!"));
  QuitNormally();
  std::vector<Record> want = players;
  want[0].U8(off::Naughty, 1);
  EXPECT_TRUE(DatabaseIs(Concat(want)));
}

TEST_F(NavigationTest, RecordScreenReachesTheTerminalInItsColours) {
  StartEditor({Record("Alpha One", "Ace").U8(off::PlayNum, 7)});
  // Title: white stars, light red name, yellow version, all on black.
  EXPECT_EQ(s->Text(22, 1, 36), "**  Vask Shop Player Editor v1.00 **");
  struct Expect {
    int x, y, fg;
  };
  const Expect cells[] = {
      {22, 1, 15}, {26, 1, 12}, {51, 1, 14}, {56, 1, 15},  // title
      {3, 4, 13},  {4, 4, 15},  {7, 4, 11},  {23, 4, 15},  // "(1) Real Name       : "
      {25, 4, 11},                                         // RealName value
      {25, 5, 14},                                         // LordName value
      {62, 5, 12},                                         // Player #
      {25, 6, 13},                                         // "None"
      {3, 20, 13}, {4, 20, 10}, {7, 20, 15},               // "(X) Search ..."
  };
  for (const Expect& e : cells) {
    SCOPED_TRACE("column " + std::to_string(e.x) + ", row " + std::to_string(e.y));
    EXPECT_EQ(s->Cell(e.x, e.y).fg, e.fg) << s->Dump();
    EXPECT_EQ(s->Cell(e.x, e.y).bg, 0);
  }
  EXPECT_EQ(ValueAt(62, 5, 5), "7");
  EXPECT_EQ(ValueAt(25, 6, 5), "None");
  QuitNormally();
}

TEST_F(NavigationTest, PlayerNumberIsDisplayOnlyForThreeSeconds) {
  const auto players = FourPlayers();
  StartEditor(players);
  const std::string screen = s->Dump();
  const auto pressed = steady_clock::now();
  s->Type("3");
  const std::string line1 = "  The LORD Player Number field is display-only.  I don't see";
  const std::string line2 = "  a valid reason to allow it to be edited.  3-second delay.";
  // Written from the last row with line ends: the screen scrolls up twice.
  ASSERT_TRUE(s->WaitFor([&] { return s->Row(23) == line1 && s->Row(24) == line2; },
                         "the two display-only lines on rows 23 and 24"));
  EXPECT_EQ(s->Row(25), "");
  EXPECT_EQ(s->Row(1), "") << "the title scrolled away";
  EXPECT_EQ(s->Cell(3, 23).fg, 10);
  // A key typed during the wait is kept and acts afterwards.
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 4));
  const auto waited = std::chrono::duration_cast<milliseconds>(steady_clock::now() - pressed);
  EXPECT_GE(waited.count(), 2900);
  EXPECT_LT(waited.count(), 8000);
  EXPECT_EQ(ValueAt(25, 4, 50), "Bravo Two");
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(1, 4));
  EXPECT_EQ(s->Dump(), screen) << "the layout is back";
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(players)));
}

TEST_F(NavigationTest, PartialRecordAtTheEndIsNeitherCountedNorReached) {
  auto players = FourPlayers();
  players.pop_back();
  Bytes file = Concat(players);
  file.insert(file.end(), 50, 0x41);
  box.WriteConfig();
  Sandbox::WriteFile(box.Db(), file);
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  EXPECT_NE(s->Row(kCountRow).find("There are 3 records"), std::string::npos) << s->Dump();
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(3, 3));
  EXPECT_EQ(ValueAt(25, 4, 50), "Charlie Three");
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(1, 3));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(file));
}

TEST_F(NavigationTest, MoreThan255RecordsAreAllReachable) {
  box.WriteConfig();
  auto made = RunToEnd({MKPLAYERS_BINARY, box.Db(), "300", "7"}, box.root() + "/mkplayers.txt");
  ASSERT_TRUE(made && made->exited && made->code == 0);
  const Bytes file = box.ReadDb();
  ASSERT_EQ(file.size(), 300 * kRecordSize);
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 300));
  EXPECT_NE(s->Row(kCountRow).find("There are 300 records"), std::string::npos) << s->Dump();
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(300, 300));
  // The real name of the last record, without its colour codes.
  std::string name = Record::FromBytes(file, 299).GetStr(off::RealName), plain;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '`' && i + 1 < name.size()) {
      ++i;
      continue;
    }
    plain += name[i];
  }
  // A tilde would start a screen code and not show as itself.
  ASSERT_EQ(plain.find('~'), std::string::npos) << "sample name " << name;
  EXPECT_EQ(ValueAt(25, 4, 50), plain);
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(299, 300));
  s->Type("]]");
  ASSERT_TRUE(ShowsRecordScreen(1, 300));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(file));
}

TEST_F(NavigationTest, EmptyDatabaseEndsWithReadPastEndOfFile) {
  box.WriteConfig();
  Sandbox::WriteFile(box.Db(), Bytes{});
  Start(Options());
  ASSERT_TRUE(ExitsWith(100));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_NE(s->FindRow("Runtime error 100"), 0) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Bytes{}));
}

}  // namespace
}  // namespace e2e
