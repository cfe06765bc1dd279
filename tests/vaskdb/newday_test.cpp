// newday: the New Day rules of key *, and what they reset.
#include "support/fixture.h"

namespace vaskdb_test {
namespace {

using NewDayTest = VaskdbTest;

TEST_F(NewDayTest, ResetsTheNamedRecordsAndSaysWhat) {
  const Record played = Record("Pat Player", "`4Pat")
                            .U8(off::PlayNum, 200)
                            .U8(off::Love, 3)
                            .S16(off::Strength, -2)
                            .S32(off::Wisdom, 40)
                            .U8(off::Naughty, 1)
                            .U8(off::PotionsBan, 2);
  const Record rested = Record("Rita Rest", "Rita").U8(off::PlayNum, 160);
  box.WriteDb({played, rested, played});
  const Result r = V({"newday", "1", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "record 1: Resetting LORD Player # field to 160. (was 200)\n"
            "record 1: Reset negative Strength Points field to 0. (was -2)\n"
            "record 1: Resetting the Love Potions field to 0. (was 3)\n"
            "record 1: Naughty cleared. (was 1)\n"
            "record 1: PotionsBan cleared. (was 2)\n"
            "record 1: Resetting the Wisdom Points field to 0. (was 40)\n"
            "record 2: nothing to reset\n");
  const Record reset = Record("Pat Player", "`4Pat").U8(off::PlayNum, 160);
  EXPECT_EQ(box.ReadDb(), e2e::Concat({reset, rested, played}));
}

TEST_F(NewDayTest, AllWorksThroughEveryBatch) {
  // More records than several batches, from the sample generator.
  const int n = 1000;
  ASSERT_EQ(std::system((std::string(MKPLAYERS_BINARY) + " " + box.Db() + " " + std::to_string(n) +
                         " 5 >/dev/null")
                            .c_str()),
            0);
  const Bytes before = box.ReadDb();
  const Result r = V({"newday", "--all"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("newday: 1000 records, "), std::string::npos);
  const Bytes after = box.ReadDb();
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < n; ++i) {
    const Record a = Record::FromBytes(after, i), b = Record::FromBytes(before, i);
    SCOPED_TRACE("record " + std::to_string(i + 1));
    // Names and their bytes untouched; the player number capped; the rest 0.
    ASSERT_TRUE(std::equal(a.b.begin(), a.b.begin() + off::PlayNum, b.b.begin()));
    ASSERT_EQ(a.GetU8(off::PlayNum), std::min<uint8_t>(b.GetU8(off::PlayNum), 160));
    ASSERT_TRUE(
        std::all_of(a.b.begin() + off::Visits, a.b.end(), [](uint8_t x) { return x == 0; }));
  }
  EXPECT_TRUE(box.LockFiles().empty());
  // A second run finds nothing left to reset.
  EXPECT_EQ(V({"newday", "--all"}).out, "newday: 1000 records, 0 changed\n");
}

TEST_F(NewDayTest, MissingRecordIsReportedAndTheOthersAreStillReset) {
  box.WriteDb({Record("A", "A").U8(off::Love, 1)});
  const Result r = V({"newday", "5", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vaskdb: no record 5 in the database\n");
  EXPECT_EQ(r.out, "record 1: Resetting the Love Potions field to 0. (was 1)\n");
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("A", "A")}));
}

}  // namespace
}  // namespace vaskdb_test
