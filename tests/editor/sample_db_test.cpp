/*
 * Checks the generated player records from two sides: a count and a seed fix them exactly, and
 * forty records from seed 1 contain the awkward values the editor has to cope with. The second
 * test looks only for the presence of each case, so apart from record 0 it does not matter which
 * record carries it.
 */
#include "sample_db/sample_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor_support/editor_harness.h"

namespace editor {
namespace {

using sample_db::SampleRecords;

TEST(SampleDbTest, SameSeedSameBytesAndLongerDatabasesStartWithTheShorter) {
  const auto a = SampleRecords(40, 1);
  ASSERT_EQ(a.size(), 40u);
  EXPECT_EQ(a, SampleRecords(40, 1));
  const auto shorter = SampleRecords(10, 1);
  // std::equal takes its length from shorter alone, so a must be at least as long.
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), a.begin()));
  EXPECT_NE(SampleRecords(40, 2), a) << "the seed varies the records";
  EXPECT_TRUE(SampleRecords(0, 1).empty());
}

TEST(SampleDbTest, CoversWhatTheScreenAndTheEditorsMustHandle) {
  const auto recs = SampleRecords(40, 1);
  bool colour_code = false, cp437 = false, tail = false, negative_wisdom = false,
       high_play_num = false, all_zero = false;
  for (const Potions_Info& r : recs) {
    colour_code |= r.Str(Fld::LordName).find('`') != std::string::npos;
    // Where char is signed, a byte such as 0x81 is negative and would fail this comparison without
    // the cast.
    for (char c : r.Str(Fld::RealName)) cp437 |= static_cast<unsigned char>(c) >= 0x80;
    for (Fld f : {Fld::RealName, Fld::LordName}) {
      const FieldLayout& d = playerdb::FieldOf(f);
      const uint8_t len = r.raw[d.offset];
      // The length byte sits at the offset and the text after it: length 5 with cap 50 scans bytes
      // 6 to 50.
      for (std::size_t i = 1u + len; i <= d.cap; ++i) tail |= r.raw[d.offset + i] != 0;
    }
    negative_wisdom |= r.Num(Fld::Wisdom) < 0;
    // New Day resets only numbers above 160.
    high_play_num |= r.Num(Fld::PlayNum) > 160;
    all_zero |= r == Potions_Info{};
  }
  EXPECT_TRUE(colour_code);
  EXPECT_TRUE(cp437);
  EXPECT_TRUE(tail) << "a name with leftover bytes beyond its length";
  EXPECT_TRUE(negative_wisdom);
  EXPECT_TRUE(high_play_num);
  EXPECT_TRUE(all_zero);

  // Every counter appears at 0 and at the top of its editor range.
  for (const FieldDef& d : kFieldEditors) {
    if (d.edit != EditKind::Number) continue;
    const auto has = [&](int32_t v) {
      return std::any_of(recs.begin(), recs.end(),
                         [&](const Potions_Info& r) { return r.Num(d.fld) == v; });
    };
    EXPECT_TRUE(has(0)) << d.layout().name;
    EXPECT_TRUE(has(d.layout().hi)) << d.layout().name;
  }

  // Record 0 is a whole player for the demo: named, with counters set.
  EXPECT_FALSE(recs[0].Str(Fld::RealName).empty());
  EXPECT_FALSE(recs[0].Str(Fld::LordName).empty());
  EXPECT_GT(recs[0].Num(Fld::Strength), 0);
  EXPECT_GT(recs[0].Num(Fld::PlayNum), 0);
}

}  // namespace
}  // namespace editor
