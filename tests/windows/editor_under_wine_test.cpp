// korvalin.exe under Wine in a pseudo-terminal, read back through libvterm as
// the Linux editor's end-to-end tests read it: the first screen, an edit, a
// search, the keys' help, the way out. Wine runs a console program in the
// Unix terminal it is started in. The Windows build's ctest runs this with
// KORVALIN_EXE (the program), WINE and the Wine prefix in the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support/editor_fixture.h"
#include "under_wine.h"

namespace e2e {
namespace {

std::vector<Record> Players() {
  Record first("Alice Jones", "Queen");
  first.S16(off::Strength, 1200);
  return {first, Record("Bobby Smith", "Slayer"), Record("Carl Brewer", "BOBCAT")};
}

class EditorUnderWineTest : public EditorTest {
 protected:
  void SetUp() override {
    if (Env("KORVALIN_EXE").empty() || Env("WINE").empty())
      GTEST_FAIL() << "KORVALIN_EXE and WINE name the program and Wine (make windows-test)";
    // The module directory as the DOS original wrote it: drive letter,
    // backslashes, the trailing separator, CR LF.
    box.WriteConfigLine(WindowsPath(box.igm()) + "\\\r\n");
    box.WriteDb(Players());
    Start(UnderWine(Options()));
    // Wine's own start comes first.
    ASSERT_TRUE(s->WaitFor(
        [&] {
          return s->Row(kHeadingRow).find(RecordNumberText(1, 3)) != std::string::npos &&
                 s->Row(kFooterRow).find(kFooter) != std::string::npos;
        },
        "the first record screen", 3 * kDeadlineMs));
  }
};

TEST_F(EditorUnderWineTest, ShowsTheFirstRecordAndQuits) {
  EXPECT_EQ(ValueAt(25, 4, 50), "Alice Jones");
  EXPECT_EQ(ValueAt(25, 5, 20), "Queen");
  EXPECT_EQ(ValueAt(56, 13, 6), "1,200");
  EXPECT_EQ(s->Cell(56, 13).fg, 14) << "a value is yellow";
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

TEST_F(EditorUnderWineTest, AnEditIsWrittenAndShown) {
  s->Type("I");
  ASSERT_TRUE(s->WaitForAll({" Strength Points Change ", "Enter Strength Points (0-32000)?"}));
  s->Type("250\r");
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return !s->ScreenContains("Strength Points Change") && s->Text(56, 13, 6) == "250   ";
      },
      "Strength 250 on the screen"));
  std::vector<Record> want = Players();
  want[0].S16(off::Strength, 250);
  EXPECT_TRUE(DatabaseIs(Concat(want)));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(want)));
}

TEST_F(EditorUnderWineTest, TheSearchMovesToTheAcceptedPlayer) {
  s->Type("X");
  ASSERT_TRUE(s->WaitForAll({" Player Search ", "Enter full or partial name:"}));
  s->Type("bob\r");
  ASSERT_TRUE(s->WaitForAll({"Are you looking for:", "Slayer known as Bobby Smith?"}));
  s->Press(Key::Escape);  // No
  ASSERT_TRUE(s->WaitForAll({"Are you looking for:", "BOBCAT known as Carl Brewer?"}));
  s->Press(Key::Enter);  // Yes
  ASSERT_TRUE(ShowsRecordScreen(3, 3));
  EXPECT_TRUE(s->WaitFor([&] { return ValueAt(25, 4, 50) == "Carl Brewer"; }, "Carl Brewer"));
  QuitNormally();
}

TEST_F(EditorUnderWineTest, TheKeysHelpComesAndGoes) {
  const std::string heading = s->Row(kHeadingRow);
  s->Type("?");
  ASSERT_TRUE(
      s->WaitForAll({" Keys ", "go to a record by its number", "End and Insert do nothing"}));
  s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitForTextGone(" Keys "));
  EXPECT_TRUE(ShowsRecordScreen(1, 3));
  EXPECT_EQ(s->Row(kHeadingRow), heading);
  QuitNormally();
}

}  // namespace
}  // namespace e2e
