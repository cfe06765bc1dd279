// "record N: Field old -> new, ..." made straight from two records, as
// restore and import tell each record, against the same text made from the
// record's list of changes, as history tells a journal entry: the same bytes
// for hostile names and extreme numbers, in UTF-8 and in an ASCII locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "internal.h"
#include "playerdb/journal_line.h"
#include "playerdb/record.h"
#include "vaskdb/encoding.h"

namespace {

using playerdb::Fld;
using playerdb::Potions_Info;

Potions_Info Named(std::string_view real, std::string_view lord) {
  Potions_Info r;
  r.SetStr(Fld::RealName, real);
  r.SetStr(Fld::LordName, lord);
  return r;
}

// Every field at the end of its storage: names at their capacity in
// characters that take the most bytes shown, numbers at their lowest.
Potions_Info Extreme() {
  Potions_Info r = Named(std::string(50, '\xDB'), std::string(20, '\xB0'));
  for (const playerdb::FieldLayout& d : playerdb::kFields)
    if (d.kind != playerdb::Kind::Str) r.SetNum(d.fld, std::numeric_limits<int32_t>::min());
  return r;
}

struct Case {
  const char* what;
  Potions_Info before, after;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"the same record", Named("Al", "Bo"), Named("Al", "Bo")});
  Potions_Info past_end = Named("Al", "Bo");
  past_end.raw[1 + 10] = 'x';  // past RealName's length of 2
  cases.push_back({"only bytes past a name's end", Named("Al", "Bo"), past_end});
  cases.push_back({"a quote and a backslash", Named("a\"b", "c\\d"), Named("\\\"", "\"\\")});
  cases.push_back({"control bytes", Named("\x01\x1B[2J\x07", "\x7F\t"), Named("\x9B\x0D", "\x00")});
  cases.push_back({"CP437's other half", Named("\x80\xA0\xE0\xFF", "\xB3\xC4"), Named("", "x")});
  Potions_Info damaged = Named("Al", "Bo");
  damaged.raw[0] = 200;  // beyond the capacity: the whole 50 bytes
  damaged.raw[51] = 255;
  cases.push_back({"length bytes beyond the capacity", Named("Al", "Bo"), damaged});
  cases.push_back({"every field at its extreme", Potions_Info{}, Extreme()});
  Potions_Info big = Extreme();
  for (const playerdb::FieldLayout& d : playerdb::kFields)
    if (d.kind != playerdb::Kind::Str) big.SetNum(d.fld, std::numeric_limits<int32_t>::max());
  cases.push_back({"every number from its lowest to its highest", Extreme(), big});
  return cases;
}

class ChangeTextTest : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // Both texts, or "(none)" for a record whose values are all the same.
  static void ExpectSame(const vaskdb::Encoding& enc, uint64_t n, const Potions_Info& before,
                         const Potions_Info& after, const std::string& what) {
    const auto changes = playerdb::Changes(before, after);
    const std::string from_list =
        changes.empty() ? "(none)" : vaskdb::DescribeChanges(enc, n, changes);
    std::string direct = "kept|";
    const bool any = vaskdb::AppendChanges(direct, enc, n, before, after);
    EXPECT_EQ(any, !changes.empty()) << what;
    EXPECT_EQ(direct, any ? "kept|" + from_list : "kept|") << what;
  }
};

TEST_F(ChangeTextTest, TellsWhatTheListOfChangesTells) {
  std::setlocale(LC_ALL, "C");
  const vaskdb::Encoding encodings[] = {vaskdb::Encoding::Utf8(), vaskdb::Encoding::FromLocale()};
  for (const vaskdb::Encoding& enc : encodings)
    for (const Case& c : Cases()) {
      ExpectSame(enc, 7, c.before, c.after, c.what);
      ExpectSame(enc, 7, c.after, c.before, std::string(c.what) + ", backwards");
    }
}

TEST_F(ChangeTextTest, TellsNamesAndNumbersAsHistoryDoes) {
  const vaskdb::Encoding utf8 = vaskdb::Encoding::Utf8();
  Potions_Info before = Named("a\"b\\c", "Bo"), after = Named("\x01\xE0", "Bo");
  after.SetNum(Fld::Wisdom, -500000000);
  after.SetNum(Fld::PotionsBan, 1);
  std::string out;
  ASSERT_TRUE(vaskdb::AppendChanges(out, utf8, 1000001, before, after));
  EXPECT_EQ(out,
            "record 1000001: RealName \"a\\\"b\\\\c\" -> \"\xE2\x98\xBA\xCE\xB1\", "
            "Wisdom 0 -> -500000000, PotionsBan 0 -> 1");
}

// Records that differ in a few fields of any kind, as a restore or an
// import meets them, many times over.
TEST_F(ChangeTextTest, TellsRandomChangesAsTheListOfChangesTells) {
  std::setlocale(LC_ALL, "C");
  const vaskdb::Encoding encodings[] = {vaskdb::Encoding::Utf8(), vaskdb::Encoding::FromLocale()};
  std::mt19937 rng(26);
  for (int i = 0; i < 4000; ++i) {
    Potions_Info before, after;
    for (std::size_t b = 0; b < playerdb::kRecordSize; ++b)
      before.raw[b] = static_cast<uint8_t>(rng());
    after = before;
    for (uint32_t k = rng() % 6; k > 0; --k)
      after.raw[rng() % playerdb::kRecordSize] = static_cast<uint8_t>(rng());
    ExpectSame(encodings[i % 2], rng(), before, after, "random pair " + std::to_string(i));
  }
}

}  // namespace
