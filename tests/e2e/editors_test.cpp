// The field editors through the real terminal: each kind of dialog, what it
// refuses, Escape, and the file after every change.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

// The values are long on purpose: 12345 shows as "12,345" and the limit as 13 columns, so a
// shorter answer that fails to clear the old text is noticed. The real name is longer than "Zed"
// for the same reason, in the file as well.
Record Base() {
  return Record("Alice Jones-Smithson", "Queen")
      .U8(off::PlayNum, 12)
      .U8(off::Visits, 3)
      .S16(off::Adoptions, 17)
      .S32(off::GemsTraded, 4200)
      .S16(off::Strength, 12345)
      .S32(off::Elixirs, 77)
      .S32(off::ExpLimit, 1000000000)
      .S32(off::Wisdom, 42);
}

// The second record is never edited; it is compared along with the first, so a write that runs
// past its own record shows up.
std::vector<Record> Players() {
  return {Base(), Record("Bobby Smith", "Slayer")};
}

class EditorsTest : public EditorTest {
 protected:
  // The editor is already running when a test body begins, with record 1, Base(), on the screen.
  void SetUp() override { StartEditor(Players()); }

  // Every row but `except` as it was in `before`.
  void ExpectRestoredExcept(const std::vector<std::string>& before, int except) {
    // Rows count from 1 and the vector from 0. An `except` of 0 matches no row, so then all 25 are
    // compared.
    for (int y = 1; y <= 25; ++y) {
      if (y != except) {
        EXPECT_EQ(s->Row(y), before[static_cast<std::size_t>(y - 1)]) << "row " << y;
      }
    }
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 1; y <= 25; ++y) rows.push_back(s->Row(y));
    return rows;
  }
};

struct NumberCase {
  const char* key;
  const char* title;
  const char* prompt;
  int col, row;
  const char* typed;
  const char* shown;  // the value's columns after the repaint, blanks included
  std::size_t offset;
  // Selects the setter for the expected record: 1, 2 or 4. With another width the expectation
  // would stay equal to Base().
  int width;  // bytes
  int32_t stored;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.title;
}

// EditorsTest already brings the gtest base class, so only the parameter interface is added here.
class NumberEditorTest : public EditorsTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberEditorTest, StoresTheAnswerWritesTheRecordAndRepaintsTheValue) {
  const NumberCase& c = GetParam();
  // Taken before the key is pressed, while no dialog covers any row.
  const auto before = Rows();
  s->Type(c.key);
  ASSERT_TRUE(s->WaitForAll({c.title, c.prompt}));
  s->Type(std::string(c.typed) + "\r");
  const std::string shown = c.shown;
  // Both conditions must hold at once, since the dialog may hide the value. The blanks in `shown`
  // set how many columns are compared: "250   " covers all six of "12,345", so a leftover "250345"
  // would not match.
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return !s->ScreenContains(c.title) &&
               s->Text(c.col, c.row, static_cast<int>(shown.size())) == shown;
      },
      "\"" + shown + "\" at column " + std::to_string(c.col) + " of row " + std::to_string(c.row)));
  ExpectRestoredExcept(before, c.row);
  EXPECT_EQ(s->Cell(c.col, c.row).fg, 14) << "a value is yellow";

  // Starting from Base() and changing one field makes the file comparison cover the untouched
  // fields too.
  Record want = Base();
  if (c.width == 1) want.U8(c.offset, static_cast<uint8_t>(c.stored));
  if (c.width == 2) want.S16(c.offset, static_cast<int16_t>(c.stored));
  if (c.width == 4) want.S32(c.offset, c.stored);
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));
  QuitNormally();
}

// 300000, 5000, 20 and 5 poison are the top of the ranges their prompts name, so these cases also
// show that the upper limit is accepted.
INSTANTIATE_TEST_SUITE_P(
    Fields, NumberEditorTest,
    ::testing::Values(
        // Six blanks over "12,345", then the new value.
        NumberCase{"I", " Strength Points Change ", "Enter Strength Points (0-32000)?", 56, 13,
                   "250", "250   ", off::Strength, 2, 250},
        NumberCase{"g", "Gems Traded Change", "Enter Gems Traded (0-300,000)?", 56, 12, "300000",
                   "300,000", off::GemsTraded, 4, 300000},
        // All 13 columns of "1,000,000,000" are cleared before 5 is written.
        NumberCase{"N", " Exp Trade Limit Change", "Enter Exp Trade Limit (0-1 Billion)?", 25, 16,
                   "5", "5            ", off::ExpLimit, 4, 5},
        NumberCase{"F", " Adoptions Change ", "Enter # of Adoptions Today (0-5,000)?", 25, 12,
                   "5000", "5,000", off::Adoptions, 2, 5000},
        NumberCase{"4", " Visits Today Change ", "Enter Visits Today (0-20)?", 25, 6, "20", "20   ",
                   off::Visits, 1, 20},
        NumberCase{"E", " Poison Counter Change ", "Enter Poison Count (0-5)?", 56, 11, "5",
                   "5    ", off::Poison_Count, 1, 5}));

// A changed name leaves nothing of the old one after its new length.
TEST_F(EditorsTest, NameEditorLeavesNoTraceOfTheOldNameAndClearsTheOldText) {
  s->Type("1");
  ASSERT_TRUE(s->WaitForAll({" Player Real Name Change ", "Enter REAL name for player"}));
  s->Type("Zed\r");
  ASSERT_TRUE(s->WaitFor(
      [&] {
        // The whole row is compared, so letters of the old name left behind "Zed" would fail here.
        return !s->ScreenContains("Real Name Change") && s->Row(4) == "  (1) Real Name       : Zed";
      },
      "the new real name on row 4"));
  EXPECT_EQ(s->Cell(25, 4).fg, 11);
  Record want = Base();
  // The fill must come before RealName(), or it would erase the new name from the expected record.
  std::fill_n(want.b.begin() + off::RealName + 1, 50, 0);  // not "Zedce Jones-Smithson"
  want.RealName("Zed");
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));

  // A LORD name keeps its colour codes in the file and shows their colours.
  s->Type("2");
  ASSERT_TRUE(s->WaitForAll({" Player Lord Name Change ", "Enter LORD Name for player"}));
  s->Type("`4Red`2Dog\r");
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(25, 5, 20) == "RedDog"; }, "RedDog on row 5"));
  EXPECT_EQ(s->Cell(25, 5).fg, 4);
  // Colour codes take no columns: "Red" fills 25 to 27, so "Dog" starts at 28.
  EXPECT_EQ(s->Cell(28, 5).fg, 2);
  // `want` still holds "Zed", so this also checks that the second edit kept the first.
  std::fill_n(want.b.begin() + off::LordName + 1, 20, 0);
  want.LordName("`4Red`2Dog");
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));
  QuitNormally();
}

struct ToggleCase {
  const char* key;
  int row;
  std::size_t offset;
  uint8_t initial;
  // What each press shows at column 60 and stores.
  std::vector<std::pair<std::string, uint8_t>> presses;
};

void PrintTo(const ToggleCase& c, std::ostream* os) {
  *os << c.key << " from " << int(c.initial);
}

// Built on EditorTest because each case starts the editor on its own record; EditorsTest would
// already have started it with Players().
class ToggleTest : public EditorTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, FlipsAtOnceAndWritesEachTime) {
  const ToggleCase& c = GetParam();
  Record r = Base();
  // `r` follows the file through the loop: each press changes it once more, and the database must
  // match after every press.
  r.U8(c.offset, c.initial);
  StartEditor({r});
  for (const auto& [text, stored] : c.presses) {
    SCOPED_TRACE(text);
    s->Type(c.key);
    // No Enter is typed: the key alone changes the flag. "Yes! " is padded to the five columns of
    // "Nope!", so a leftover last letter is caught.
    ASSERT_TRUE(
        s->WaitFor([&] { return s->Text(60, c.row, 5) == text; }, "\"" + text + "\" at column 60"));
    EXPECT_EQ(s->Cell(60, c.row).fg, text == "Yes! " ? 10 : 13);
    r.U8(c.offset, stored);
    EXPECT_TRUE(DatabaseIs(Concat({r})));
  }
  QuitNormally();
}

// A flag that starts at 2 goes to 0 and then to 1; the old 2 does not come back.
INSTANTIATE_TEST_SUITE_P(
    Flags, ToggleTest,
    ::testing::Values(ToggleCase{"O", 16, off::Naughty, 0, {{"Yes! ", 1}, {"Nope!", 0}}},
                      ToggleCase{"r", 17, off::PotionsBan, 0, {{"Yes! ", 1}, {"Nope!", 0}}},
                      // Any nonzero byte shows as yes and is cleared by one press.
                      ToggleCase{"R", 17, off::PotionsBan, 2, {{"Nope!", 0}}},
                      ToggleCase{"O", 16, off::Naughty, 2, {{"Nope!", 0}, {"Yes! ", 1}}}));

TEST_F(EditorsTest, EscapeInTheDialogLeavesTheValueAndRestoresTheScreen) {
  const auto before = Rows();
  s->Type("M");
  ASSERT_TRUE(s->WaitForAll({" Elixirs Bought Change ", "Enter Elixirs Bought (0-8,000)?"}));
  // 999 lies within the range, so it is Escape and not a refusal that keeps 77.
  s->Type("999");
  ASSERT_TRUE(s->WaitForText("999"));
  s->Press(Key::Escape);
  ASSERT_TRUE(s->WaitForTextGone("Elixirs Bought Change"));
  // Row 0 does not exist, so no row is excepted.
  ExpectRestoredExcept(before, 0);
  EXPECT_EQ(ValueAt(56, 15, 6), "77");
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
  QuitNormally();
}

TEST_F(EditorsTest, NumberOutsideTheRangeIsRefusedUntilCorrected) {
  s->Type("4");
  ASSERT_TRUE(s->WaitForAll({" Visits Today Change ", "Enter Visits Today (0-20)?"}));
  // Counted before the wrong value is entered, so earlier beeps cannot satisfy the check.
  const int bells = s->Bells();
  s->Type("21\r");
  ASSERT_TRUE(s->WaitForAll({" Validation Error ", "Error value must be in the range 0 to 20"}));
  EXPECT_GT(s->Bells(), bells) << "the refusal beeps";
  s->Press(Key::Enter);
  // The number dialog must be back on top before more keys are sent, or they could go to the error
  // box.
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return !s->ScreenContains("Validation Error") && s->ScreenContains(" Visits Today Change ");
      },
      "the number dialog again"));
  EXPECT_TRUE(DatabaseIs(Concat(Players()))) << "nothing is written while the value is wrong";
  // Two presses would remove "21"; the spare ones make sure nothing of it stands before the 20.
  for (int i = 0; i < 4; ++i) s->Press(Key::Backspace);
  s->Type("20\r");
  ASSERT_TRUE(s->WaitFor(
      [&] { return !s->ScreenContains("Visits Today Change") && ValueAt(25, 6, 5) == "20"; },
      "Visits 20"));
  Record want = Base();
  want.U8(off::Visits, 20);
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));
  QuitNormally();
}

TEST_F(EditorsTest, WisdomChangeOfSignRedrawsTheLabel) {
  // The label must read Gain first, or the later Loss would not prove that it was redrawn.
  EXPECT_EQ(s->Row(18), "  (S) Wisdom Pts Gain : 42");
  s->Type("S");
  ASSERT_TRUE(
      s->WaitForAll({" Wisdom Points Change", "Enter Wisdom Points (-500 Million-500 Million)?"}));
  // This is the lowest value the prompt allows, so the lower limit is accepted too.
  s->Type("-500000000\r");
  ASSERT_TRUE(s->WaitForRowText(18, "(S) Wisdom Pts Loss : 500,000,000"));
  EXPECT_EQ(s->Cell(25, 18).fg, 10) << "a loss shows in light green, without its sign";
  Record want = Base();
  // The file keeps the minus sign that the screen expresses only through the label and colour.
  want.S32(off::Wisdom, -500000000);
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));
  QuitNormally();
}

}  // namespace
}  // namespace e2e
