// Player search: candidates by real or LORD name in any letter case, in
// record order, the first Yes making the record current; the no-match box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "runtime/cp437.h"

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

// Stop at a candidate, by its letter or its button, ends the search: no
// further question, no box, the record shown before still current and on
// the screen as it was; nothing read for it. Escape still only says No.
TEST_F(SearchTest, StopEndsTheSearchWithThePreviousRecordShown) {
  const struct {
    const char* name;
    const char* answers;  // to the questions, the last one Stop
    std::size_t asked;
  } cases[] = {
      {"S at the first", "S", 1},
      {"s at the second", "Ns", 2},
      {"Stop's button", "\x1b\t\t\r", 2},
      {"Alt+S", "N\x1b", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.e.RecordNum = 3;
    READ_SHOP_FILE(h.e);
    ShowMenu(h.e);
    const std::string before = testing::ScreenText(h.scr);
    h.screens_at_read.clear();
    h.kbd.Type("bob\r").Type(c.answers);
    if (std::string(c.name) == "Alt+S") h.kbd.Alt('S');
    Do_PlayerSearch(h.e);
    EXPECT_EQ(h.kbd.Pending(), 0u);
    // One question may be read at more than once (Tab moves within it).
    std::vector<std::string> asked = Questions();
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked.size(), c.asked);
    for (const ui::TextScreen& s : h.screens_at_read) EXPECT_FALSE(OnScreen(s, " Search Error! "));
    EXPECT_EQ(h.e.RecordNum, 3u);
    EXPECT_EQ(h.e.TPEdit.Str(Fld::RealName), "Dee");
    EXPECT_EQ(testing::ScreenText(h.scr), before);
  }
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

// The CP437 letters with a capital in CP437 fold as a-z do, in either name,
// the entry's first letter or a later one, typed in either case; other
// bytes do not fold, and a byte that only looks like one of the first
// letter's cases once bit 5 is set (í for Ü, ║ for Ü's capital) is no
// match. Names and entries are given in UTF-8 and converted, so the pairs
// are CP437's own and not this test's.
TEST(SearchComparison, FoldsTheCp437LettersThatHaveBothCases) {
  struct Case {
    const char* real;
    const char* lord;
    const char* entry;
    bool offered;
  };
  const Case cases[] = {
      {"Jürgen", "Zed", "JÜRGEN", true},  // a later letter
      {"Zed", "Jürgen", "jÜrgen", true},
      {"JÜRGEN", "Zed", "jürgen", true},
      {"Zed", "Über", "übe", true},   // the first letter, in the LORD name
      {"über", "Zed", "ÜBER", true},  // the first letter of the entry in the other case
      {"Zed", "éva", "ÉVA", true},
      {"Åsa", "Zed", "åSA", true},
      {"Zed", "bäck", "BÄCK", true},
      {"Öland", "Zed", "öl", true},
      {"Zed", "Muñoz", "MUÑOZ", true},
      {"Françoise", "Zed", "FRANÇ", true},
      {"Zed", "Ærø", "æR", true},
      {"Jírgen", "Zed", "JÜRGEN", false},  // í is 0xA1, ü|0x20
      {"Zed", "J║rgen", "JÜR", false},     // ║ is 0xBA, Ü|0x20
      {"Zed", "íber", "Über", false},
      {"Straße", "Zed", "STRASSE", false},    // no capital in CP437: no fold
      {"`%Jü`0rgen", "Zed", "JÜRGEN", true},  // codes taken out of a real name first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " in " + c.real + " / " + c.lord);
    const auto real = runtime::Utf8ToCp437(c.real, runtime::Lacking::Mark);
    const auto lord = runtime::Utf8ToCp437(c.lord, runtime::Lacking::Mark);
    const auto entry = runtime::Utf8ToCp437(c.entry, runtime::Lacking::Mark);
    ASSERT_TRUE(real && lord && entry);
    EditorHarness h;
    h.StartUnits();
    h.LoadDatabase({RecordBuilder().Real(*real).Lord(*lord)});
    h.RecordScreensAtRead();
    h.kbd.Type(*entry + "\r").Type(c.offered ? "N\r" : "\r");
    Do_PlayerSearch(h.e);
    bool asked = false;
    for (const ui::TextScreen& s : h.screens_at_read) asked = asked || OnScreen(s, kQuestion);
    EXPECT_EQ(asked, c.offered);
    EXPECT_EQ(h.kbd.Pending(), 0u);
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

  // A first letter of CP437, whose other case differs in more than bit 5:
  // both cases at every place, and the bytes that look like them once
  // bit 5 is set (0xA1 for ü, 0xBA for Ü) passed over.
  Offers cp437;
  for (std::size_t len = 2; len <= 50; ++len) {
    const std::string pad(len - 2, 'a');
    cp437.Add(RecordBuilder().Real(pad + "\x81z").Lord("-"), true);
    cp437.Add(RecordBuilder().Real(pad + "\x9Az").Lord("-"), true);
    cp437.Add(RecordBuilder().Real(pad + "\xA1z").Lord("-"), false);
    cp437.Add(RecordBuilder().Real(pad + "\xBAz").Lord("-"), false);
  }
  for (std::size_t len = 2; len <= 20; ++len) {
    const std::string pad(len - 2, 'b');
    cp437.Add(RecordBuilder().Real("-").Lord(pad + "\x81Z"), true);
    cp437.Add(RecordBuilder().Real("-").Lord(pad + "\x9AZ"), true);
    cp437.Add(RecordBuilder().Real("-").Lord(pad + "\xA1Z"), false);
  }
  cp437.Check("\x9Az");
  cp437.Check("\x81Z");
}

}  // namespace
}  // namespace editor
