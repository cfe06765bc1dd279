/*
 * Runs the updating walk over a scratch file of sample records and compares the file's bytes with
 * what the callbacks asked for. One callback changes a record and tells by its result whether to
 * write it; the other runs between batches and tells whether to go on. Expected files are built
 * from the records the fixture keeps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb_test.h"
#include "runtime/clock.h"
#include "sample_db/sample_db.h"
#include "test_support/test_clock.h"

namespace playerdb {
namespace {

using sample_db::SampleRecords;
using test_support::ReadFile;
using testing::WriteIn;

std::string Bytes(const std::vector<Potions_Info>& records) {
  std::string out;
  for (const Potions_Info& r : records) out.append(r.raw.begin(), r.raw.end());
  return out;
}

class UpdateWalkTest : public ::testing::Test {
 protected:
  // Leaves the written records in the fixture for the comparisons; the tail follows the last whole
  // record and is not among them.
  std::string Make(std::size_t n, const std::string& tail = "") {
    records = SampleRecords(n, 11);
    return WriteIn(tmp, "EXPTRADE.DAT", Bytes(records) + tail);
  }
  bool LockPresent() const { return std::filesystem::exists(tmp.File("EXPTRADE.DAX")); }

  test_support::ScratchDir tmp;
  test_support::TestClock clock;
  std::vector<Potions_Info> records;
};

// More records than one batch, with a partial record after them: every
// whole record is offered once, in order; only the changed ones are
// written; the partial tail stays as it was.
TEST_F(UpdateWalkTest, ChangesEveryRecordOnceAndWritesOnlyTheChangedOnes) {
  // Two full batches and a short one of three records, so the walk has to end on a batch that is
  // not full.
  const std::size_t n = kUpdateBatchRecords * 2 + 3;
  const std::string path = Make(n, "partial");
  Database db(clock, path);
  std::vector<uint64_t> seen;
  int betweens = 0;
  const bool reached_end = db.UpdateWalk(
      0,
      [&](uint64_t i, Potions_Info& r) {
        seen.push_back(i);
        // What a change that returns false did to the record is not written.
        if (i % 2 == 1) {
          r.SetNum(Fld::Strength, -1);
          return false;
        }
        r.SetNum(Fld::Strength, static_cast<int32_t>(i));
        return true;
      },
      [&] {
        EXPECT_FALSE(LockPresent()) << "between runs with the lock held";
        ++betweens;
        return true;
      });
  EXPECT_TRUE(reached_end);
  ASSERT_EQ(seen.size(), n);
  for (uint64_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], i);
  // Three batches, and once more after the last.
  EXPECT_EQ(betweens, 4);

  // Built from the records as first written, so the odd ones must still hold their old Strength,
  // not the -1 set above.
  std::vector<Potions_Info> want = records;
  for (uint64_t i = 0; i < n; i += 2) want[i].SetNum(Fld::Strength, static_cast<int32_t>(i));
  EXPECT_EQ(ReadFile(path), Bytes(want) + "partial");
  EXPECT_FALSE(LockPresent());
}

// The pause callback runs ahead of the first batch too: its first call gives true, its second
// false, so exactly one batch is changed.
TEST_F(UpdateWalkTest, FalseFromBetweenStopsBeforeTheNextBatch) {
  const std::string path = Make(kUpdateBatchRecords + 5);
  Database db(clock, path);
  uint64_t changed = 0;
  int betweens = 0;
  const bool reached_end = db.UpdateWalk(
      0,
      [&](uint64_t, Potions_Info& r) {
        r.SetNum(Fld::Visits, 1);
        ++changed;
        return true;
      },
      [&] { return ++betweens < 2; });
  EXPECT_FALSE(reached_end);
  EXPECT_EQ(changed, kUpdateBatchRecords);
  const std::string file = ReadFile(path);
  EXPECT_EQ(file.substr(kUpdateBatchRecords * kRecordSize),
            Bytes(records).substr(kUpdateBatchRecords * kRecordSize));
}

TEST_F(UpdateWalkTest, BytesCountsAPartialRecord) {
  // Fifty bytes are less than one record: they add to the size but not to the count.
  Database db(clock, Make(3, std::string(50, 'x')));
  EXPECT_EQ(db.Bytes(), 3 * kRecordSize + 50);
  EXPECT_EQ(db.Count(), 3u);
}

}  // namespace
}  // namespace playerdb
