// The keys added to the system's set, in the real terminal: Ctrl-L after
// another program wrote over the screen, # to a record, ? and F1 for the
// keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

std::vector<Record> FourPlayers() {
  return {Record("Alpha One", "Ace").S16(off::Strength, 11),
          Record("Bravo Two", "Blade").S16(off::Strength, 22),
          Record("Charlie Three", "`2Crow").S16(off::Strength, 33),
          Record("Delta Four", "Dusk").S16(off::Strength, 44)};
}

// Every cell of the screen: character and colours.
using Cells = std::vector<ScreenCell>;

Cells AllCells(const PtySession& s) {
  Cells out;
  for (int y = 1; y <= s.rows(); ++y)
    for (int x = 1; x <= s.cols(); ++x) out.push_back(s.Cell(x, y));
  return out;
}

// What the eye sees: the character and its colours. A blank shows no
// text colour, and the terminal's output leaves whatever one is set for it.
bool Same(const ScreenCell& a, const ScreenCell& b) {
  if (a.ch != b.ch || a.bg != b.bg) return false;
  if (a.ch == U' ') return true;
  return a.fg == b.fg && a.bold == b.bold && a.blink == b.blink;
}

std::string DescribeDiff(const Cells& a, const Cells& b) {
  std::string out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!Same(a[i], b[i]) && out.size() < 600)
      out += std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1) + ": " +
             std::to_string(static_cast<int>(a[i].ch)) + "/" + std::to_string(a[i].fg) + "/" +
             std::to_string(a[i].bg) + "/" + std::to_string(a[i].bold) + " vs " +
             std::to_string(static_cast<int>(b[i].ch)) + "/" + std::to_string(b[i].fg) + "/" +
             std::to_string(b[i].bg) + "/" + std::to_string(b[i].bold) + "\n";
  return out;
}

// How many cells differ, for the failure messages.
int Differing(const Cells& a, const Cells& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += Same(a[i], b[i]) ? 0 : 1;
  return n;
}

// What wall sends, with colours and enough lines to scroll the screen.
std::string Broadcast() {
  std::string text =
      "\r\n\x07\x1b[1;33;41mBroadcast message from root@bbs (pts/3) (Tue Dec 22 10:00:00 "
      "2026):\x1b[0m\r\n\r\n";
  for (int i = 0; i < 6; ++i)
    text += "\x1b[32mThe system is going down for maintenance in " + std::to_string(6 - i) +
            " minutes!\x1b[0m\r\n";
  return text;
}

class AddedKeysTest : public EditorTest {
 protected:
  // The screen settles, then garbage from outside, then Ctrl-L: every cell
  // must come back as it was.
  void GarbageThenCtrlL(const std::string& what) {
    SCOPED_TRACE(what);
    s->Settle(150);
    const Cells before = AllCells(*s);
    s->WriteFromOutside(Broadcast());
    ASSERT_TRUE(s->WaitForText("The system is going down for maintenance in 1 minutes!"));
    s->Settle(100);
    ASSERT_GT(Differing(AllCells(*s), before), 100) << s->Dump();
    s->Type("\x0c");
    EXPECT_TRUE(s->WaitFor([&] { return Differing(AllCells(*s), before) == 0; },
                           "every cell as before the broadcast"))
        << Differing(AllCells(*s), before) << " cells differ\n"
        << DescribeDiff(AllCells(*s), before) << s->Dump();
  }
};

TEST_F(AddedKeysTest, CtrlLRedrawsTheRecordScreenAndAFieldDialogFromNothing) {
  StartEditor(FourPlayers());
  s->Type("]]");
  ASSERT_TRUE(ShowsRecordScreen(3, 4));
  GarbageThenCtrlL("record screen");
  const Cells record_screen = AllCells(*s);

  s->Type("I");
  ASSERT_TRUE(s->WaitForAll({" Strength Points Change ", "Enter Strength Points (0-32000)?"}));
  GarbageThenCtrlL("Strength dialog");
  // The dialog goes on as if nothing had happened.
  s->Type("250\r");
  ASSERT_TRUE(s->WaitForTextGone(" Strength Points Change "));
  EXPECT_TRUE(s->WaitFor([&] { return ValueAt(56, 13) == "250"; }, "Strength 250"));
  Bytes want = Concat(FourPlayers());
  want[2 * kRecordSize + off::Strength] = 250;
  want[2 * kRecordSize + off::Strength + 1] = 0;
  EXPECT_TRUE(DatabaseIs(want));
  EXPECT_EQ(Differing(AllCells(*s), record_screen), 3) << "only the value's cells";
  QuitNormally();
}

TEST_F(AddedKeysTest, HashGoesToARecordAndEscapeChangesNothing) {
  const auto players = FourPlayers();
  StartEditor(players);
  s->Type("#");
  ASSERT_TRUE(s->WaitForAll({" Go To Record ", "Enter Record Number (1-4)?"}));
  s->Type("3\r");
  ASSERT_TRUE(ShowsRecordScreen(3, 4));
  EXPECT_EQ(ValueAt(25, 4, 50), "Charlie Three") << s->Dump();
  EXPECT_EQ(ValueAt(56, 13), "33");
  s->Settle(100);
  const Cells third = AllCells(*s);

  // Out of range: the dialog's own refusal; Escape then leaves all as it was.
  s->Type("#");
  ASSERT_TRUE(s->WaitForText(" Go To Record "));
  s->Type("9\r");
  ASSERT_TRUE(s->WaitForText("Error value must be in the range 1 to 4"));
  s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitForTextGone("Error value must be in the range 1 to 4"));
  s->Press(Key::Escape);
  ASSERT_TRUE(s->WaitForTextGone(" Go To Record "));
  EXPECT_TRUE(s->WaitFor([&] { return Differing(AllCells(*s), third) == 0; }, "record 3 as before"))
      << s->Dump();
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(players)));
}

TEST_F(AddedKeysTest, QuestionMarkAndF1ShowTheKeysAndGiveTheScreenBack) {
  StartEditor(FourPlayers());
  s->Settle(150);
  const Cells before = AllCells(*s);
  for (bool f1 : {false, true}) {
    SCOPED_TRACE(f1 ? "F1" : "?");
    if (f1)
      s->Press(Key::F1);
    else
      s->Type("?");
    ASSERT_TRUE(s->WaitForAll({" Keys ", "go to a record by its number", "redraw the whole screen",
                               "Page Down quits", "End and Insert do nothing"}));
    // The whole box on the screen: its frame's corners in the first and
    // last columns it takes, the title row above the first line.
    const int top = s->FindRow(" Keys ");
    const int bottom = s->FindRow("End and Insert do nothing") + 3;
    ASSERT_GE(top, 1);
    ASSERT_LE(bottom, 25) << s->Dump();
    EXPECT_NE(s->Row(bottom).find("\u255a"), std::string::npos) << s->Dump();
    EXPECT_NE(s->Row(top).find("\u2554"), std::string::npos) << s->Dump();
    EXPECT_NE(s->Row(top).find("\u2557"), std::string::npos) << s->Dump();
    s->Press(Key::Enter);
    ASSERT_TRUE(s->WaitForTextGone(" Keys "));
    EXPECT_TRUE(s->WaitFor([&] { return Differing(AllCells(*s), before) == 0; }, "screen back"))
        << s->Dump();
  }
  QuitNormally();
}

// --read-only on a database the user may not write: paging, going to a
// record and the search work; the keys that would change something show a
// notice and open nothing; the file stays as it was. Root ignores mode
// bits, so then the program runs as nobody.
TEST_F(AddedKeysTest, ReadOnlySessionLooksAndChangesNothing) {
  const auto players = FourPlayers();
  box.WriteConfig();
  box.WriteDb(players);
  ASSERT_EQ(chmod(box.Db().c_str(), 0444), 0);
  Launch l = Options();
  l.args = {"--read-only"};
  if (geteuid() == 0) {
    box.OpenToAll();  // the lock file can still be made beside the database
    l.uid = test_support::kNobody;
    l.gid = test_support::kNogroup;
  }
  Start(l);
  ASSERT_TRUE(ShowsRecordScreen(1, 4));
  EXPECT_EQ(s->Text(71, 1, 9), "READ-ONLY");
  EXPECT_EQ(s->Cell(71, 1).fg, 12);
  EXPECT_TRUE(s->WaitForRowText(25, "Read-only session: the database is open for reading"));

  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 4));
  EXPECT_EQ(s->Text(71, 1, 9), "READ-ONLY") << "on every redraw";
  s->Type("#");
  ASSERT_TRUE(s->WaitForText("Enter Record Number (1-4)?"));
  s->Type("4\r");
  ASSERT_TRUE(ShowsRecordScreen(4, 4));
  s->Type("X");
  ASSERT_TRUE(s->WaitForText(" Player Search "));
  s->Type("charlie\r");
  ASSERT_TRUE(s->WaitForText("Are you looking for:"));
  s->Type("Y");
  ASSERT_TRUE(ShowsRecordScreen(3, 4));

  for (const char* key : {"I", "1", "O", "*"}) {
    SCOPED_TRACE(key);
    s->Settle(50);
    const Cells before = AllCells(*s);
    s->Type(key);
    ASSERT_TRUE(s->WaitForRowText(25, "Read-only: nothing was changed."));
    // Only row 25 changed: no dialog, no New Day message, no flag.
    for (int y = 1; y < 25; ++y)
      for (int x = 1; x <= 80; ++x)
        ASSERT_TRUE(Same(s->Cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + x - 1)]))
            << x << "," << y << "\n"
            << s->Dump();
    ASSERT_TRUE(s->WaitForTextGone("Read-only: nothing was changed."));
  }
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(players)));
}

}  // namespace
}  // namespace e2e
