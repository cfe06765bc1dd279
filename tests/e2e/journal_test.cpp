// The real program's changes in the journal beside the database, and a
// journal it cannot write told once on the bottom row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

Record Player() {
  return Record("Alice Jones", "Queen").S16(off::Strength, 12345);
}

class JournalTest : public EditorTest {
 protected:
  std::string Jnl() const { return box.igm() + "/EXPTRADE.JNL"; }
  void EditStrength(const char* typed, const char* shown) {
    s->Type("I");
    ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
    s->Type(std::string(typed) + "\r");
    ASSERT_TRUE(s->WaitFor([&] { return s->Text(56, 13, 6) == shown; }, shown));
  }
};

TEST_F(JournalTest, AFieldEditIsOneLineOfTheJournal) {
  StartEditor({Player(), Record("Bob", "B")});
  EditStrength("250", "250   ");
  QuitNormally();
  const std::string text = test_support::ReadFile(Jnl());
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(text.rfind("{\"seq\":1,\"time\":\"", 0), 0u) << text;
  EXPECT_NE(text.find(R"("program":"korvalin",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("record":1,"old":{"Strength":12345},"new":{"Strength":250}})"),
            std::string::npos)
      << text;
}

TEST_F(JournalTest, AJournalItCannotWriteIsToldOnceOnTheBottomRow) {
  box.WriteConfig();
  ASSERT_EQ(::mkdir(Jnl().c_str(), 0755), 0);
  StartEditor({Player(), Record("Bob", "B")});
  s->Type("I");
  ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
  s->Type("250\r");
  // Told while the write is done, before the value is shown again.
  ASSERT_TRUE(s->WaitForText("Change made, not journalled: Is a directory."));
  ASSERT_TRUE(s->WaitFor([&] { return s->Row(25).find("journalled") == std::string::npos; },
                         "the bottom row as it was"));
  ASSERT_TRUE(s->WaitFor([&] { return s->Text(56, 13, 6) == "250   "; }, "250"));
  // The next edit is not told again: the bottom row stays free of it while
  // the write is done and until the value is shown.
  s->Type("I");
  ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
  s->Type("7\r");
  bool told_again = false;
  ASSERT_TRUE(s->WaitFor(
      [&] {
        told_again = told_again || s->Row(25).find("journalled") != std::string::npos;
        return s->Text(56, 13, 6) == "7     ";
      },
      "7"));
  EXPECT_FALSE(told_again);
  s->Type("Q");
  ASSERT_TRUE(CreditsShown());
  s->Type("\r");
  EXPECT_TRUE(ExitsWith(0));
  EXPECT_TRUE(DatabaseIs(Concat({Player().S16(off::Strength, 7), Record("Bob", "B")})));
}

}  // namespace
}  // namespace e2e
