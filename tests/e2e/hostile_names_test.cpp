// A player picks his own names. In the real program, a name that holds the
// codes which clear the screen or move the cursor only shows them as text:
// every label and value stays where the operator reads it, on the first
// screen, after a move and after an edit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

using HostileNamesTest = EditorTest;

Record Hostile() {
  return Record("~Y13~X5699,999", "~W~Y05~X01FAKE")
      .U8(off::PlayNum, 7)
      .S16(off::Strength, 12)
      .S16(off::HitMax, 40);
}

const char* const kRealRow = "  (1) Real Name       : Y13X5699,999";
const char* const kLordRow = "  (2) LORD Name       : WY05X01FAKE            (3) Player #: 7";
const char* const kStrengthRow = "  (H) Max Hit-Points  : 40        (I) Strength Points: 12";

::testing::AssertionResult RowsIntact(const PtySession& s) {
  const std::pair<int, std::string> rows[] = {
      {4, kRealRow},
      {5, kLordRow},
      {6, "  (4) Visits Today    : None      (5) Fairy Trades   : None"},
      {13, kStrengthRow},
      {kFooterRow, std::string("        ") + kFooter},
  };
  for (const auto& [y, want] : rows)
    if (s.Row(y) != want)
      return ::testing::AssertionFailure() << "row " << y << " is \"" << s.Row(y) << "\"\n"
                                           << s.Dump();
  return ::testing::AssertionSuccess();
}

TEST_F(HostileNamesTest, NamesShowTheirCodesAsTextAndMoveNothing) {
  StartEditor({Hostile(), Record("Plain", "Name")});
  EXPECT_TRUE(RowsIntact(*s));
  EXPECT_EQ(s->Cell(25, 4).fg, 11);  // the real name's own colour
  EXPECT_EQ(s->Cell(25, 5).fg, 14);  // the LORD name's

  // Away and back: the whole screen is drawn again.
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  s->Type("[");
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  ASSERT_TRUE(s->WaitFor([&] { return s->Row(4) == kRealRow; }, "the real name on row 4"));
  EXPECT_TRUE(RowsIntact(*s));

  // The dialog shows the name as it is stored, codes and all.
  s->Type("2");
  ASSERT_TRUE(s->WaitForAll({" Player Lord Name Change ", "~W~Y05~X01FAKE"}));
  s->Type("\x1b");
  ASSERT_TRUE(
      s->WaitFor([&] { return !s->ScreenContains("Lord Name Change"); }, "the dialog closed"));
  EXPECT_TRUE(RowsIntact(*s));

  // A name typed with such codes is stored as typed and repainted as text.
  s->Type("1");
  ASSERT_TRUE(s->WaitForAll({" Player Real Name Change ", "Enter REAL name for player"}));
  s->Type("~W~Z~X56~Y139 ok\r");
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return !s->ScreenContains("Real Name Change") &&
               s->Row(4) == "  (1) Real Name       : WZX56Y139 ok";
      },
      "the new real name on row 4 as text"));
  EXPECT_EQ(s->Row(5), kLordRow);
  EXPECT_EQ(s->Row(13), kStrengthRow);
  QuitNormally();
  Record want = Hostile();
  want.RealName("~W~Z~X56~Y139 ok");
  EXPECT_TRUE(DatabaseIs(Concat({want, Record("Plain", "Name")})));
}

// A module directory whose name would set the terminal's title and clear its
// screen: the run-time error's report after the terminal is given back
// shows it as the screen would, its control bytes as glyphs.
TEST_F(HostileNamesTest, ARunTimeErrorShowsAHostilePathAsGlyphs) {
  const std::string dir = box.root() + "/\x1b]0;OWNED\x07\x1b[2J";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  box.WriteConfigLine(dir + "/\r\n");
  Sandbox::WriteFile(dir + "/EXPTRADE.DAT", Concat({Record("A", "B"), Record("C", "D")}));
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  ASSERT_EQ(unlink((dir + "/EXPTRADE.DAT").c_str()), 0);
  s->Type("]");
  ASSERT_TRUE(ExitsWith(2));
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error 2");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_NE(s->Line(row).find("\u2190]0;OWNED\u2022\u2190[2J/"), std::string::npos) << s->Dump();
  EXPECT_EQ(s->RawOutput().find("OWNED\x07"), std::string::npos);
}

}  // namespace
}  // namespace e2e
