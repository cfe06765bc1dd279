// The player search through the terminal: candidates offered one after
// another in record order, the accepted one made current, and no match.
#include <gtest/gtest.h>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

std::vector<Record> Players() {
  return {
      Record("Alice Jones", "Queen"),
      Record("Dana Wells", "`2Bo`4b"),   // a colour code splits the LORD name: no match
      Record("Bobby Smith", "Slayer"),   // real name
      Record("Carl Brewer", "BOBCAT"),   // LORD name, another case
      Record("Rob `4Bob`7son", "Rook"),  // real name, once its codes are gone
  };
}

class SearchTest : public EditorTest {
 protected:
  void SetUp() override {
    StartEditor(Players());
    s->Type("]");  // start from the second record: the search still begins at record 0
    ASSERT_TRUE(ShowsRecordScreen(2, 5));
  }
  void Ask(const std::string& name) {
    s->Type("X");
    ASSERT_TRUE(s->WaitForAll({" Player Search ", "Enter full or partial name:"}));
    s->Type(name + "\r");
  }
};

TEST_F(SearchTest, OffersEachCandidateInOrderAndMovesToTheAcceptedOne) {
  Ask("bob");
  const char* offered[] = {"Slayer known as Bobby Smith?", "BOBCAT known as Carl Brewer?",
                           "Rook known as Rob Bobson?"};
  for (const char* question : offered) {
    SCOPED_TRACE(question);
    ASSERT_TRUE(s->WaitForAll({"Are you looking for:", question}));
    if (question == offered[2]) {
      s->Press(Key::Enter);  // Yes is highlighted first
    } else {
      s->Press(Key::Escape);  // counts as No
      ASSERT_TRUE(s->WaitForTextGone(question));
    }
  }
  ASSERT_TRUE(ShowsRecordScreen(5, 5));
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(25, 4, 50) == "Rob Bobson"; }, "Rob Bobson"));
  EXPECT_EQ(ValueAt(25, 5, 20), "Rook");
  EXPECT_FALSE(s->ScreenContains("Are you looking for:"));
  // The found record is the current one: ] goes on from it.
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(1, 5));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

TEST_F(SearchTest, NoAcceptedCandidateEndsWithTheNoMatchBox) {
  const auto before = s->Dump();
  Ask("BoBBy");
  ASSERT_TRUE(s->WaitForText("Slayer known as Bobby Smith?"));
  s->Press(Key::Tab);  // to No
  s->Press(Key::Enter);
  // Shown with the letter case in which it was typed.
  ASSERT_TRUE(s->WaitForAll({" Search Error! ", "No match found for BoBBy!"}));
  s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitForTextGone("Search Error!"));
  EXPECT_EQ(s->Dump(), before) << "the previous record stays";
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

// Stop at a candidate ends the search at once: no more questions, no box,
// the record shown before on the screen as it was; by its letter or by
// its button, Escape having said No before.
TEST_F(SearchTest, StopAtACandidateShowsTheRecordShownBefore) {
  const auto before = s->Dump();
  for (const bool by_button : {false, true}) {
    SCOPED_TRACE(by_button ? "the button" : "the letter");
    Ask("bob");
    ASSERT_TRUE(s->WaitForAll({"Are you looking for:", "Slayer known as Bobby Smith?", "Stop"}));
    s->Press(Key::Escape);
    ASSERT_TRUE(s->WaitForText("BOBCAT known as Carl Brewer?"));
    if (by_button) {
      s->Press(Key::Tab);
      s->Press(Key::Tab);
      s->Press(Key::Enter);
    } else {
      s->Type("s");
    }
    ASSERT_TRUE(s->WaitForTextGone("Are you looking for:"));
    s->Settle(300);
    EXPECT_FALSE(s->ScreenContains("Search Error!")) << s->Dump();
    EXPECT_FALSE(s->ScreenContains("Rook known as")) << s->Dump();
    EXPECT_EQ(s->Dump(), before) << "the previous record, as it was";
  }
  // Still on the second record: ] goes to the third.
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(3, 5));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

TEST_F(SearchTest, EmptyEntryFindsNothing) {
  Ask("");
  ASSERT_TRUE(s->WaitForAll({" Search Error! ", "No match found for !"}));
  EXPECT_FALSE(s->ScreenContains("Are you looking for:"));
  s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitForTextGone("Search Error!"));
  ASSERT_TRUE(ShowsRecordScreen(2, 5));
  QuitNormally();
}

}  // namespace
}  // namespace e2e
