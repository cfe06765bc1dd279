// Player search: candidates by real or LORD name in any letter case, in
// record order, the first Yes making the record current; the no-match box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::OnScreen;
using testing::RecordBuilder;

constexpr const char* kQuestion = "Are you looking for:";

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.StartUnits();
    h.LoadDatabase({
        RecordBuilder().Real("Bobby Smith").Lord("Zed"),      // real name
        RecordBuilder().Real("Ann Lee").Lord("Bo`0b"),        // a code splits the LORD name
        RecordBuilder().Real("Carl Ames").Lord("`%BOBCAT"),   // LORD name, code in front
        RecordBuilder().Real("Dee").Lord("Dee"),              // no match
        RecordBuilder().Real("`%Bo`0bby Jr").Lord("Junior"),  // codes taken out of real names
    });
    h.RecordScreensAtRead();
  }
  // The questions asked, as the line under "Are you looking for:" reads.
  std::vector<std::string> Questions() const {
    std::vector<std::string> asked;
    for (const ui::TextScreen& s : h.screens_at_read)
      for (int y = 1; y < 25; ++y) {
        const std::string row = s.RowText(y);
        const std::size_t at = row.find(kQuestion);
        if (at == std::string::npos) continue;
        std::string next = s.RowText(y + 1).substr(at);
        next = next.substr(0, next.find('?') + 1);
        asked.push_back(next);
      }
    return asked;
  }
  EditorHarness h;
};

TEST_F(SearchTest, OffersEveryCandidateInRecordOrder) {
  h.e.RecordNum = 3;  // the walk starts at record 0 whatever is current
  READ_SHOP_FILE(h.e);
  h.kbd.Type("bob\r").Type("NNN").Type("\r");  // No to all three, then close the box
  Do_PlayerSearch(h.e);
  EXPECT_EQ(Questions(),
            (std::vector<std::string>{"Zed known as Bobby Smith?", "`%BOBCAT known as Carl Ames?",
                                      "Junior known as Bobby Jr?"}));
  // No to all ends like no match, with the entry as typed.
  EXPECT_TRUE(OnScreen(h.screens_at_read.back(), " Search Error! "));
  EXPECT_TRUE(OnScreen(h.screens_at_read.back(), "No match found for bob!"));
  EXPECT_EQ(h.e.RecordNum, 3u);
  EXPECT_EQ(h.e.TPEdit.Str(Fld::RealName), "Dee");
  EXPECT_EQ(h.kbd.Pending(), 0u);
}

TEST_F(SearchTest, YesMakesTheRecordCurrentAndRedraws) {
  ShowMenu(h.e);
  h.kbd.Type("BoB\r").Char(ui::kEsc).Type("\r");  // Escape is No; Enter takes Yes
  Do_PlayerSearch(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_EQ(h.e.RecordNum, 2u);
  EXPECT_EQ(h.e.TPEdit.Str(Fld::RealName), "Carl Ames");
  EXPECT_NE(testing::Row(h.scr, 2).find("Record Number: 3 of 5"), std::string::npos);
  EXPECT_EQ(testing::Row(h.scr, 4), "  (1) Real Name       : Carl Ames");
  EXPECT_FALSE(OnScreen(h.scr, " Search Error! "));
}

TEST_F(SearchTest, NoMatchShowsTheEntryAsTyped) {
  h.kbd.Type("nObOdY\r\r");
  Do_PlayerSearch(h.e);
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(OnScreen(h.screens_at_read.back(), "No match found for nObOdY!"));
}

TEST_F(SearchTest, EmptyEntryOrEscapeAsksNothing) {
  for (const char* entry : {"\r", "\x1b"}) {
    h.screens_at_read.clear();
    h.kbd.Type(entry).Type("\r");
    Do_PlayerSearch(h.e);
    EXPECT_TRUE(Questions().empty());
    ASSERT_EQ(h.screens_at_read.size(), 2u);
    EXPECT_TRUE(OnScreen(h.screens_at_read[0], " Player Search "));
    EXPECT_TRUE(OnScreen(h.screens_at_read[0], " Enter full or partial name: "));
    EXPECT_TRUE(OnScreen(h.screens_at_read[1], "No match found for !"));
  }
}

TEST_F(SearchTest, MissingDatabaseReturnsAtOnce) {
  ShowMenu(h.e);
  const std::string before = testing::ScreenText(h.scr);
  ASSERT_EQ(unlink(h.DatabaseFile().c_str()), 0);
  Do_PlayerSearch(h.e);  // any dialog would read from the empty script
  EXPECT_TRUE(h.screens_at_read.empty());
  EXPECT_EQ(testing::ScreenText(h.scr), before);
  EXPECT_EQ(h.e.RecordNum, 0u);
}

// The walk re-counts after every record; a file cut short meanwhile ends
// it instead of leading to a read past the end.
TEST_F(SearchTest, FileCutDuringTheWalkEndsIt) {
  bool cut = false;
  ui::TextScreen last;
  h.kbd.on_read = [&] {
    last = h.scr;
    if (!cut && OnScreen(h.scr, kQuestion)) {
      testing::WriteFileBytes(h.DatabaseFile(), "");
      cut = true;
    }
  };
  h.kbd.Type("bob\rN\r");
  Do_PlayerSearch(h.e);
  EXPECT_TRUE(cut);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  EXPECT_TRUE(OnScreen(last, "No match found for bob!"));
}

// The comparison on the name's own bytes and the one through the
// colourless copy agree with the rule: where the entry stands, letter case,
// an entry longer than the name, a backtick that is no code while LORD
// colours are off.
TEST(SearchComparison, FindsTheEntryWhereverItStands) {
  struct Case {
    const char* real;
    const char* lord;
    bool lord_colours;
    const char* entry;
    bool offered;
  };
  const Case cases[] = {
      {"Smith", "Zed", true, "ITH", true},       // at the very end
      {"Smith", "Zed", true, "smith", true},     // the whole name
      {"Smith", "Zed", true, "smithy", false},   // longer than the name
      {"aaab", "Zed", true, "AAB", true},        // after a false start
      {"Zed", "Mo-Jo", true, "-j", true},        // not a letter first
      {"Zed", "Mo-Jo", true, "oj", false},       // nothing skipped
      {"Bo`0bby", "Zed", false, "o`0b", true},   // no LORD colours: a plain backtick
      {"Bo`0bby", "Zed", true, "obb", true},     // LORD colours: the code taken out
      {"Bo~Zbby", "Zed", true, "ozb", true},     // in a name ~Z is no code: its letter stays
      {"Bo~C0Fbby", "Zed", false, "obb", true},  // and without LORD colours too
      {"Zed", "Bo`0bby", true, "obb", false},    // in a LORD name it stays
      {"Zed", "Bobby", true, "BOBBY", true},     // a LORD name of exactly the entry's length
      {"Zed", "Bobb", true, "bobby", false},     // one shorter
      {"Bob", "Zed", true, "BOB", true},         // a real name of exactly the entry's length
      {"x@y", "Zed", true, "@Y", true},          // a first character that is no letter
      {"x`y", "Zed", false, "`Y", true},         // ... a backtick, LORD colours off
      {"Zed", "x^y", true, "^y", true},          // ... in the LORD name
      {"x^y@z", "Zed", true, "~Y", false},       // ^ and @ look like ~ and ` only folded
      {"x^y@z", "Zed", true, "`Z", false},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.StartUnits();
    h.e.tw.UseLordColors = c.lord_colours;
    h.LoadDatabase({RecordBuilder().Real(c.real).Lord(c.lord)});
    h.RecordScreensAtRead();
    h.kbd.Type(std::string(c.entry) + "\r").Type(c.offered ? "N\r" : "\r");
    Do_PlayerSearch(h.e);
    bool asked = false;
    for (const ui::TextScreen& s : h.screens_at_read) asked = asked || OnScreen(s, kQuestion);
    EXPECT_EQ(asked, c.offered) << c.entry << " in " << c.real << " / " << c.lord;
    EXPECT_EQ(h.kbd.Pending(), 0u) << c.entry;
  }
}

// The entry at every place a name can hold it: at the end of names of every
// length up to the field's capacity, in either letter case, and just past
// the length where a leftover tail holds it; what a colour code hides or
// a damaged length byte allows. Each record carries its number in Elixirs,
// and the records asked about are collected from TSearch at each question.
class Offers {
 public:
  void Add(RecordBuilder b, bool offer) {
    const auto n = static_cast<int32_t>(records_.size());
    records_.push_back(b.Set(Fld::Elixirs, n).Build());
    if (offer) offered_.push_back(n);
  }
  // Searches for `entry`, answering No to every question.
  void Check(const std::string& entry) const {
    EditorHarness h;
    h.StartUnits();
    h.e.tw.UseLordColors = true;
    h.LoadDatabase(records_);
    std::vector<int32_t> asked;
    h.kbd.on_read = [&] {
      if (OnScreen(h.scr, kQuestion) &&
          (asked.empty() || asked.back() != h.e.TSearch.Num(Fld::Elixirs)))
        asked.push_back(h.e.TSearch.Num(Fld::Elixirs));
    };
    h.kbd.Type(entry + "\r").Type(std::string(offered_.size(), 'N')).Type("\r");
    Do_PlayerSearch(h.e);
    EXPECT_EQ(asked, offered_) << entry;
    EXPECT_EQ(h.kbd.Pending(), 0u) << entry;
  }

 private:
  std::vector<Potions_Info> records_;
  std::vector<int32_t> offered_;
};

RecordBuilder WithLengthByte(RecordBuilder b, Fld f, uint8_t len) {
  Potions_Info r = b.Build();
  r.raw[playerdb::FieldOf(f).offset] = len;
  return RecordBuilder(r);
}

TEST(SearchComparison, FindsTheEntryAtEveryLengthOfEitherName) {
  Offers two;  // a two-letter entry
  for (std::size_t len = 1; len <= 50; ++len) {
    const std::string pad(len - 1, 'a');
    if (len >= 2) two.Add(RecordBuilder().Real(pad.substr(1) + "qz").Lord("-"), true);
    if (len >= 2) two.Add(RecordBuilder().Real(pad.substr(1) + "Qz").Lord("-"), true);
    // The z is only in the tail past the length.
    two.Add(RecordBuilder().StrWithTail(Fld::RealName, pad + "q", 'z').Lord("-"), false);
    two.Add(RecordBuilder().Real(pad + "q").Lord("-"), false);
  }
  for (std::size_t len = 1; len <= 20; ++len) {
    const std::string pad(len - 1, 'b');
    if (len >= 2) two.Add(RecordBuilder().Real("-").Lord(pad.substr(1) + "QZ"), true);
    if (len >= 2) two.Add(RecordBuilder().Real("-").Lord(pad.substr(1) + "qZ"), true);
    two.Add(RecordBuilder().Real("-").StrWithTail(Fld::LordName, pad + "Q", 'Z'), false);
    two.Add(RecordBuilder().Real("-").Lord(pad + "q"), false);
  }
  two.Add(RecordBuilder().Real("a`0q`0z").Lord("-"), true);  // codes between the letters
  two.Add(RecordBuilder().Real("a~C0Fq~C0Fz").Lord("-"), true);
  two.Add(RecordBuilder().Real("-").Lord("a`0q`0z"), false);  // stay in a LORD name
  // A length byte past the capacity counts as the capacity: the entry at
  // the field's last characters is found.
  two.Add(WithLengthByte(RecordBuilder().Real(std::string(48, 'a') + "qz").Lord("-"), Fld::RealName,
                         200),
          true);
  two.Add(WithLengthByte(RecordBuilder().Real("-").Lord(std::string(18, 'b') + "QZ"), Fld::LordName,
                         255),
          true);
  two.Check("qZ");

  Offers one;  // a one-letter entry: the name's last character counts
  for (std::size_t len = 1; len <= 50; ++len) {
    const std::string pad(len - 1, 'a');
    one.Add(RecordBuilder().Real(pad + (len % 2 ? "q" : "Q")).Lord("-"), true);
    one.Add(RecordBuilder().StrWithTail(Fld::RealName, pad + "a", 'q').Lord("-"), false);
  }
  for (std::size_t len = 1; len <= 20; ++len) {
    const std::string pad(len - 1, 'b');
    one.Add(RecordBuilder().Real("-").Lord(pad + (len % 2 ? "Q" : "q")), true);
    one.Add(RecordBuilder().Real("-").StrWithTail(Fld::LordName, pad + "b", 'Q'), false);
  }
  one.Add(
      WithLengthByte(RecordBuilder().Real(std::string(49, 'a') + "q").Lord("-"), Fld::RealName, 51),
      true);
  one.Check("Q");
}

}  // namespace
}  // namespace editor
