// The one rule of what a field takes, which vaskdb's set, import and check
// and the editor's name dialog call.
#include "playerdb/field_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace playerdb {
namespace {

// `name` must be one FieldByName knows, since the result is dereferenced right after the check.
// The check is an EXPECT because gtest's ASSERT macros return nothing and so fit only void
// functions.
const FieldLayout& F(const char* name) {
  const FieldLayout* d = FieldByName(name);
  EXPECT_NE(d, nullptr) << name;
  return *d;
}

struct TextCase {
  const char* field;
  const char* text;
  // nullopt where the text is no reading at all. A number beyond the field's limits still has a
  // value here: Strength reads "32001" as 32001, though InLimits refuses it.
  std::optional<int64_t> want;
};

TEST(FieldRuleTest, ReadsANumberOrAFlagAsTyped) {
  // Nothing is trimmed, so a space before or after the text makes it unreadable. The last row's 19
  // digits would still fit an int64_t, so nullopt there is the reader's own bound and not an
  // overflow.
  const TextCase cases[] = {
      // A flag: yes, no, true and false in any letter case, or a typed
      // number.
      {"Naughty", "yes", 1},
      {"Naughty", "YES", 1},
      {"Naughty", "No", 0},
      {"PotionsBan", "nO", 0},
      {"Naughty", "1", 1},
      {"Naughty", "0", 0},
      {"Naughty", "01", 1},
      {"Naughty", "2", 2},  // a number: the limits refuse it, not the reading
      {"Naughty", "true", 1},
      {"PotionsBan", "False", 0},
      {"Naughty", "t", std::nullopt},
      {"Naughty", "y", std::nullopt},
      {"Naughty", "yes ", std::nullopt},
      {"Naughty", "+1", std::nullopt},
      {"Naughty", "", std::nullopt},
      // A number: as the number dialog takes it.
      {"Strength", "32001", 32001},
      {"Strength", "-1", -1},
      {"Wisdom", "-500000000", -500000000},
      {"Strength", "+5", std::nullopt},
      {"Strength", " 5", std::nullopt},
      {"Strength", "5 ", std::nullopt},
      {"Strength", "0x10", std::nullopt},
      {"Strength", "yes", std::nullopt},  // yes is a flag's spelling only
      {"Strength", "-", std::nullopt},
      {"Strength", "", std::nullopt},
      {"Strength", "1234567890123456789", std::nullopt},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(NumberFromText(F(c.field), c.text), c.want) << c.field << "=" << c.text;
}

struct LimitCase {
  const char* field;
  // For a name field this is the length, not the content.
  int64_t value;
  bool in;
};

TEST(FieldRuleTest, KeepsEachFieldsLimits) {
  // A limit is pinned by the last value in and the first one out, as Strength's 32000 and 32001,
  // so moving a limit by one fails a row.
  const LimitCase cases[] = {
      {"Visits", 20, true},
      {"Visits", 21, false},
      {"Visits", -1, false},
      {"Fairies", 12, true},
      {"Fairies", 13, false},
      {"Adoptions", 5000, true},
      {"Adoptions", 5001, false},
      {"Strength", 0, true},
      {"Strength", 32000, true},
      {"Strength", 32001, false},
      {"GemsTraded", 300000, true},
      {"GemsTraded", 300001, false},
      {"Elixirs", 8001, false},
      {"ExpLimit", 1000000000, true},
      {"ExpLimit", 1000000001, false},
      {"Wisdom", -500000000, true},
      {"Wisdom", -500000001, false},
      {"Wisdom", 500000001, false},
      {"Naughty", 0, true},
      {"Naughty", 1, true},
      {"Naughty", 2, false},
      {"PotionsBan", -1, false},
      // A name's limits are on its length.
      {"RealName", 50, true},
      {"RealName", 51, false},
      {"LordName", 20, true},
      {"LordName", 21, false},
  };
  for (const LimitCase& c : cases)
    EXPECT_EQ(InLimits(F(c.field), c.value), c.in) << c.field << " " << c.value;
}

struct NameCase {
  const char* field;
  // A std::string and not a const char*, so that the row with a NUL inside keeps its three bytes.
  // Cut at the NUL it would be just "a", which fits.
  std::string cp437;
  bool fits;
};

TEST(FieldRuleTest, TakesANameWithinItsCapacityWithoutControlBytes) {
  // Length counts bytes: 50 of 0x82 fit RealName, 51 do not.
  const NameCase cases[] = {
      {"LordName", "", true},
      {"LordName", std::string(20, 'x'), true},
      {"LordName", std::string(21, 'x'), false},
      {"RealName", std::string(50, '\x82'), true},
      {"RealName", std::string(51, '\x82'), false},
      {"RealName", "`2Bob ~4x", true},
      {"RealName", "\x7f\x9b\xff", true},  // CP437's house, cent sign and no-break space
      {"RealName", " ", true},
      {"RealName", "a\x1b[2J", false},
      {"RealName", "a\x1f", false},
      {"RealName", std::string("a\0b", 3), false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(NameFits(F(c.field), c.cp437), c.fits) << c.cp437;
}

TEST(FieldRuleTest, FitsOnlyAnEditableFieldsValue) {
  // One Value serves all the checks, its num and str set separately. num is still 21 when "Bob" is
  // checked, one over LordName's 20, so that check passes only if a name is judged by str.
  Value v;
  v.num = 3;
  EXPECT_FALSE(Fits(F("PlayNum"), v));  // display-only, whatever the value
  EXPECT_TRUE(Fits(F("Visits"), v));
  v.num = 21;
  EXPECT_FALSE(Fits(F("Visits"), v));
  v.str = std::string(21, 'x');
  EXPECT_FALSE(Fits(F("LordName"), v));
  v.str = "Bob";
  EXPECT_TRUE(Fits(F("LordName"), v));
  // Two bytes, well within the 20, so only the control byte can refuse it.
  v.str = "B\x07";
  EXPECT_FALSE(Fits(F("LordName"), v));
}

TEST(FieldRuleTest, SaysWhatAFieldTakes) {
  // The numbers repeat the limits tested above, so a changed limit needs both tests changed.
  EXPECT_EQ(Takes(F("Strength")), "a whole number from 0 to 32000");
  EXPECT_EQ(Takes(F("Wisdom")), "a whole number from -500000000 to 500000000");
  EXPECT_EQ(Takes(F("Naughty")), "0, 1, yes, no, true or false");
  EXPECT_EQ(Takes(F("LordName")), "a name of at most 20 characters in CP437");
}

}  // namespace
}  // namespace playerdb
