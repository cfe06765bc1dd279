// The Windows console's ways out, korvalin.exe under Wine in a terminal read
// back through libvterm: Ctrl-C ends the program as SIGINT does on Linux,
// and the console is given back, cleared or with the screen left readable.
// Wine's console has no alternate screen and writes no bell to the terminal;
// it stays 80x25 whatever the terminal's size, and a hang-up of the terminal
// kills Wine outright, so those are not asked of it here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e_support/editor_fixture.h"
#include "under_wine.h"

namespace e2e {
namespace {

std::vector<Record> Players() {
  return {Record("Alice Jones", "Queen"), Record("Bobby Smith", "Slayer")};
}

bool ScreenBlank(const PtySession& s) {
  for (int y = 1; y <= s.rows(); ++y)
    if (!s.Row(y).empty()) return false;
  return true;
}

class ConsoleUnderWineTest : public EditorTest {
 protected:
  void SetUp() override {
    if (Env("KORVALIN_EXE").empty() || Env("WINE").empty())
      GTEST_FAIL() << "KORVALIN_EXE and WINE name the program and Wine (make windows-test)";
  }
  void Run(bool with_config) {
    if (with_config) {
      box.WriteConfigLine(WindowsPath(box.igm()) + "\\\r\n");
      box.WriteDb(Players());
    }
    Start(UnderWine(Options()));
  }
  void StartAtTheRecordScreen() {
    Run(true);
    ASSERT_TRUE(s->WaitFor([&] { return s->Row(kFooterRow).find(kFooter) != std::string::npos; },
                           "the first record screen", 3 * kDeadlineMs));
  }
};

TEST_F(ConsoleUnderWineTest, CtrlCAtTheCommandKeyEndsWith130) {
  StartAtTheRecordScreen();
  s->Type("\x03");
  ASSERT_TRUE(ExitsWith(130));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

TEST_F(ConsoleUnderWineTest, CtrlCEndsTheThreeSecondWaitAtOnce) {
  StartAtTheRecordScreen();
  s->Type("3");
  ASSERT_TRUE(s->WaitForText("3-second delay."));
  const auto sent = std::chrono::steady_clock::now();
  s->Type("\x03");
  // The console given back is cleared; Wine itself then takes a moment
  // or two to end the process.
  ASSERT_TRUE(s->WaitFor([&] { return ScreenBlank(*s); }, "the console given back"));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - sent);
  EXPECT_LT(took.count(), 1500) << "the wait is not sat out";
  ASSERT_TRUE(ExitsWith(130));
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

// Without an alternate screen the console is cleared when it is given back.
TEST_F(ConsoleUnderWineTest, QuitLeavesAClearedScreen) {
  StartAtTheRecordScreen();
  QuitNormally();
  EXPECT_TRUE(ScreenBlank(*s)) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

// The missing-database screen stays readable in the console, after the
// installation dialog.
TEST_F(ConsoleUnderWineTest, MissingDatabaseScreenStaysReadable) {
  Run(false);
  ASSERT_TRUE(s->WaitForText(" Installation ", 3 * kDeadlineMs));
  s->Type(WindowsPath(box.igm()) + "\r");
  ASSERT_TRUE(ExitsWith(2));
  EXPECT_FALSE(s->ScreenContains("Installation")) << s->Dump();
  const int row = s->FindRow("KORVALIN looked for this file, which was not found:");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_NE(s->FindRow("Terminating KORVALIN immediately."), 0) << s->Dump();
}

}  // namespace
}  // namespace e2e
