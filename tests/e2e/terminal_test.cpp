// The terminal around the editor: windows too small and larger ones,
// hang-ups and signals, each ending with the terminal given back and no
// lock file left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

std::vector<Record> Players() {
  return {Record("Alice Jones", "Queen").S16(off::Strength, 900), Record("Bobby Smith", "Slayer")};
}

using TerminalTest = EditorTest;

TEST_F(TerminalTest, TooSmallWindowGetsANoticeAndTheScreenComesBack) {
  StartEditor(Players());
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; ++y) rows.push_back(s->Row(y));

  s->Resize(70, 20);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        bool any = false;
        for (int y = 1; y <= s->rows(); ++y) any = any || !s->Row(y).empty();
        return any && !s->ScreenContains("Record Number:");
      },
      "a notice instead of the record screen"));
  const std::string notice = s->Dump();

  s->Resize(80, 25);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        for (int y = 1; y <= 25; ++y)
          if (s->Row(y) != rows[static_cast<std::size_t>(y - 1)]) return false;
        return true;
      },
      "the record screen as it was"))
      << "notice was:\n"
      << notice;

  // A larger window shows the screen at the top left.
  s->Resize(100, 30);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        for (int y = 1; y <= 25; ++y)
          if (s->Row(y) != rows[static_cast<std::size_t>(y - 1)]) return false;
        for (int y = 26; y <= 30; ++y)
          if (!s->Row(y).empty()) return false;
        return true;
      },
      "the record screen at the top left of 100x30"));

  // And the editor still works there.
  s->Type("I");
  ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
  s->Type("901\r");
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(56, 13, 6) == "901"; }, "Strength 901"));
  QuitNormally();
  Record want = Players()[0];
  want.S16(off::Strength, 901);
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));
}

// The rows of the terminal, 1 to n.
std::vector<std::string> Rows(const PtySession& s, int n) {
  std::vector<std::string> rows;
  for (int y = 1; y <= n; ++y) rows.push_back(s.Row(y));
  return rows;
}

// A standard 80x24 terminal shows the record screen's rows 1 to 24; what
// row 25 holds (here the read-only notices) is shown on row 24 while it is
// there, and row 24 comes back after. The same screen on 25 rows has it on
// row 25.
TEST_F(TerminalTest, On24RowsRow25ShowsOnRow24WhileItHoldsSomething) {
  box.WriteConfig();
  box.WriteDb(Players());
  Launch l = Options();
  l.rows = 24;
  l.args = {"--read-only"};
  Start(l);
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  ASSERT_TRUE(s->WaitForRowText(24, "Read-only session: the database is open for reading"));
  const std::vector<std::string> on24 = Rows(*s, 24);

  s->Resize(80, 25);
  ASSERT_TRUE(s->WaitForRowText(25, "Read-only session: the database is open for reading"));
  s->Settle(100);
  const std::vector<std::string> on25 = Rows(*s, 25);
  for (int y = 1; y <= 23; ++y) EXPECT_EQ(on24[y - 1], on25[y - 1]) << "row " << y;
  EXPECT_EQ(on24[23], on25[24]);
  EXPECT_EQ(on25[23], "") << "row 24 of the record screen";

  s->Resize(80, 24);
  ASSERT_TRUE(s->WaitFor([&] { return Rows(*s, 24) == on24; }, "the 24 rows again"));
  // A refused key: its notice on row 24, then the start notice back.
  s->Type("I");
  ASSERT_TRUE(s->WaitForRowText(24, "Read-only: nothing was changed."));
  for (int y = 1; y <= 23; ++y) EXPECT_EQ(s->Row(y), on24[y - 1]) << "row " << y;
  ASSERT_TRUE(s->WaitFor([&] { return Rows(*s, 24) == on24; }, "the start notice back"));
  // A full redraw clears row 25: row 24 is the record screen's again.
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  ASSERT_TRUE(s->WaitFor([&] { return s->Row(24).empty(); }, "row 24 empty"));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

// A dialog stands where it stands on 25 rows; one that would pass the
// bottom (the keys box, its shadow on row 25) stands one row higher, and
// everything comes back when it closes.
TEST_F(TerminalTest, On24RowsADialogThatWouldPassTheBottomStandsOneRowHigher) {
  StartEditor(Players());
  struct Placed {
    int title_row, bottom_row;
  };
  auto keys_box = [&]() -> Placed {
    s->Type("?");
    EXPECT_TRUE(s->WaitForText(" Keys "));
    s->Settle(100);
    const int title = s->FindRow(" Keys ");
    int bottom = 0;  // the row of the frame's lower left corner
    for (int y = title; y <= s->rows() && bottom == 0; ++y)
      if (s->Row(y).find("\u255A") != std::string::npos) bottom = y;
    s->Press(Key::Enter);
    EXPECT_TRUE(s->WaitForTextGone(" Keys "));
    return {title, bottom};
  };
  auto strength_title = [&] {
    s->Type("I");
    EXPECT_TRUE(s->WaitForText(" Strength Points Change "));
    const int row = s->FindRow(" Strength Points Change ");
    s->Press(Key::Escape);
    EXPECT_TRUE(s->WaitForTextGone(" Strength Points Change "));
    return row;
  };
  const Placed on25 = keys_box();
  const int small25 = strength_title();
  EXPECT_EQ(on25.title_row, 2);
  EXPECT_EQ(on25.bottom_row, 24);

  s->Resize(80, 24);
  s->Settle(200);
  const std::vector<std::string> before = Rows(*s, 24);
  const Placed on24 = keys_box();
  EXPECT_EQ(on24.title_row, 1);
  EXPECT_EQ(on24.bottom_row, 23) << "the frame whole, its shadow on row 24";
  ASSERT_TRUE(s->WaitFor([&] { return Rows(*s, 24) == before; }, "the screen as before"));
  EXPECT_EQ(strength_title(), small25) << "a dialog that fits stays where it was";
  QuitNormally();
}

// Below 80x24 the notice stays; at 80x24 the record screen comes back.
TEST_F(TerminalTest, Below24RowsTheNoticeAsksFor80x24) {
  StartEditor(Players());
  s->Resize(80, 23);
  ASSERT_TRUE(s->WaitForText("Press Q to quit."));
  EXPECT_TRUE(s->ScreenContains("at least 80x24")) << s->Dump();
  s->Resize(80, 24);
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  QuitNormally();
}

// Q typed on the notice ends the program at once, exit code 0, the
// terminal given back and no lock left; every other key there is typed
// blind and dropped, Page Down (whose scan code reads as Q) included.
struct NoticeQuitCase {
  const char* name;
  const char* before;    // keys typed on the record screen first
  const char* wait_for;  // what they show
  const char* quit;
};

void PrintTo(const NoticeQuitCase& c, std::ostream* os) {
  *os << c.name;
}

class NoticeQuitTest : public EditorTest, public ::testing::WithParamInterface<NoticeQuitCase> {};

TEST_P(NoticeQuitTest, QOnTheTooSmallNoticeQuits) {
  const NoticeQuitCase& c = GetParam();
  StartEditor(Players());
  s->Type(c.before);
  ASSERT_TRUE(s->WaitForText(c.wait_for));
  s->Resize(70, 20);
  ASSERT_TRUE(s->WaitForText("Press Q to quit."));
  EXPECT_TRUE(s->ScreenContains("enlarge")) << s->Dump();
  s->Type("x1*");
  s->Press(Key::PageDown);
  s->Alt('q');
  s->Settle(300);
  ASSERT_TRUE(s->Running()) << s->Dump();
  EXPECT_TRUE(s->ScreenContains("Press Q to quit.")) << s->Dump();
  s->Type(c.quit);
  ASSERT_TRUE(ExitsWith(0));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_FALSE(s->ScreenContains("Credits")) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

INSTANTIATE_TEST_SUITE_P(Where, NoticeQuitTest,
                         ::testing::Values(NoticeQuitCase{"AtTheCommandKey", "", kFooter, "q"},
                                           NoticeQuitCase{"InADialog", "I",
                                                          " Strength Points Change ", "Q"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started in a window too small for the first run's dialog: Q ends it
// before anything is asked, and no configuration is written.
TEST_F(TerminalTest, QOnTheNoticeAtTheFirstRunWritesNoConfiguration) {
  Launch l = Options();
  l.cols = 60;
  l.rows = 20;
  Start(l);
  ASSERT_TRUE(s->WaitForText("Press Q to quit."));
  s->Type("/srv/vask\r");
  s->Settle(200);
  s->Type("Q");
  ASSERT_TRUE(ExitsWith(0));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_FALSE(Sandbox::Exists(box.run() + "/KORVALIN.CFG"));
}

struct HangUpCase {
  const char* name;
  const char* before;  // keys typed first: a dialog may be open
  const char* wait_for;
  bool close_terminal;  // else SIGHUP from outside, the terminal still there
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUpTest : public EditorTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, EndsWith129AndNoLockFile) {
  const HangUpCase& c = GetParam();
  StartEditor(Players());
  s->Type(c.before);
  ASSERT_TRUE(s->WaitForText(c.wait_for));
  if (c.close_terminal) {
    s->HangUp();
  } else {
    s->Signal(SIGHUP);
  }
  ASSERT_TRUE(ExitsWith(128 + SIGHUP));
  if (!c.close_terminal) {
    EXPECT_TRUE(TerminalGivenBack());
  }
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HangUpTest,
    ::testing::Values(HangUpCase{"TerminalClosedAtTheCommandKey", "", kFooter, true},
                      HangUpCase{"TerminalClosedInADialog", "I", " Strength Points Change ", true},
                      HangUpCase{"SighupAtTheCommandKey", "", kFooter, false},
                      HangUpCase{"SighupInADialog", "1", " Player Real Name Change ", false}),
    [](const auto& info) { return std::string(info.param.name); });

class SignalDuringWaitTest : public EditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringWaitTest, EndsTheThreeSecondWaitAtOnce) {
  const int signo = GetParam();
  StartEditor(Players());
  s->Type("3");
  ASSERT_TRUE(s->WaitForText("3-second delay."));
  const auto sent = std::chrono::steady_clock::now();
  s->Signal(signo);
  ASSERT_TRUE(ExitsWith(128 + signo));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - sent);
  EXPECT_LT(took.count(), 1500) << "the wait is not sat out";
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWaitTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The program run through env(1), which sets or removes TERM before it
// starts the editor in its place.
Launch WithTerm(Launch l, const std::string& term) {
  std::vector<std::string> args = term.empty() ? std::vector<std::string>{"-u", "TERM"}
                                               : std::vector<std::string>{"TERM=" + term};
  args.push_back(l.program.empty() ? std::string(KORVALIN_BINARY) : l.program);
  args.insert(args.end(), l.args.begin(), l.args.end());
  l.args = args;
  l.program = "/usr/bin/env";
  return l;
}

bool ScreenBlank(const PtySession& s) {
  for (int y = 1; y <= s.rows(); ++y)
    if (!s.Row(y).empty()) return false;
  return true;
}

// Terminals without an alternate screen keep what was drawn on it: the
// program clears it when it gives the terminal back after the credits.
class NoAlternateScreenTest : public EditorTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(NoAlternateScreenTest, QuitLeavesAClearedScreen) {
  box.WriteConfig();
  box.WriteDb(Players());
  Start(WithTerm(Options(), GetParam()));
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  s->Type("Q");
  ASSERT_TRUE(CreditsShown());
  s->Press(Key::Enter);
  ASSERT_TRUE(ExitsWith(0));
  EXPECT_FALSE(s->AltScreen());
  EXPECT_TRUE(ScreenBlank(*s)) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

// The missing-database screen still stays readable, drawn once, after the
// installation dialog has been on the screen.
TEST_P(NoAlternateScreenTest, MissingDatabaseScreenStaysReadable) {
  Start(WithTerm(Options(), GetParam()));
  ASSERT_TRUE(s->WaitForText(" Installation "));
  s->Type(box.igm() + "\r");
  ASSERT_TRUE(ExitsWith(2));
  EXPECT_FALSE(s->ScreenContains("Installation")) << s->Dump();
  const int row = s->FindRow("KORVALIN looked for this file, which was not found:");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Row(row + 1), "    " + box.igm() + "/ExpTrade.dat");
  EXPECT_EQ(s->FindRow("Terminating KORVALIN immediately."), row + 3);
}

INSTANTIATE_TEST_SUITE_P(Terms, NoAlternateScreenTest, ::testing::Values("linux", "vt100"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(TerminalTest, UnsetTermIsNamedAsSuch) {
  box.WriteConfig();
  box.WriteDb(Players());
  Start(WithTerm(Options(), ""));
  ASSERT_TRUE(ExitsWith(1));
  EXPECT_TRUE(s->WaitForText("cannot use this terminal (TERM is not set)")) << s->Dump();
  EXPECT_FALSE(s->ScreenContains("TERM=")) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

}  // namespace
}  // namespace e2e
