// The walks' gap marks on every system: two walks in one process, each
// with a mark of its own, read each other's as another process would, and
// leave none behind; a slot a walk that died left is taken over once stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lordlock/gap_mark.h"
#include "test_support/test_clock.h"
#include "test_support/test_support.h"

namespace lordlock {
namespace {

constexpr int64_t kStaleUs = 3'020'899;  // 55 ticks

class GapMarkEntryTest : public ::testing::Test {
 protected:
  std::string Db() const { return scratch_.File("EXPTRADE.DAT"); }
  std::string Slot(int slot) const { return "EXPTRADE.DAT.walk" + std::to_string(slot); }
  std::vector<std::string> Marks() const {
    std::vector<std::string> out = scratch_.Entries();
    std::erase_if(out, [](const std::string& e) { return e.find(".walk") == std::string::npos; });
    std::sort(out.begin(), out.end());
    return out;
  }
  // A mark that a walk which died left, naming `until_us`.
  void Left(int slot, int64_t until_us) const {
    char text[32];
    std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(until_us));
    test_support::WriteFile(scratch_.File(Slot(slot)), text);
  }

  test_support::ScratchDir scratch_{"korvalin_gap_mark"};
  test_support::TestClock clock_;
};

TEST_F(GapMarkEntryTest, TwoWalksReadEachOthersMarksAndLeaveNone) {
  {
    GapMark a(clock_, Db()), b(clock_, Db());
    a.Prepare();
    b.Prepare();
    EXPECT_EQ(Marks(), (std::vector<std::string>{Slot(0), Slot(1)}));
    a.Mark(1'200);
    EXPECT_EQ(b.OthersUntil(), clock_.MonotonicUs() + 1'200);
    EXPECT_EQ(a.OthersUntil(), -1) << "its own";
    b.Mark(2'200);
    EXPECT_EQ(a.OthersUntil(), clock_.MonotonicUs() + 2'200);
    clock_.AdvanceUs(2'200);
    EXPECT_EQ(a.OthersUntil(), -1) << "past";
  }
  EXPECT_EQ(Marks(), std::vector<std::string>{});
}

TEST_F(GapMarkEntryTest, ASlotLeftByAWalkThatDiedIsTakenOverOnceStale) {
  clock_.AdvanceUs(2 * kStaleUs);
  Left(0, clock_.MonotonicUs() - 1'000);  // fresh: another walk's
  {
    GapMark a(clock_, Db());
    a.Prepare();
    EXPECT_EQ(Marks(), (std::vector<std::string>{Slot(0), Slot(1)}));
  }
  EXPECT_EQ(Marks(), std::vector<std::string>{Slot(0)});
  for (int slot = 0; slot < kGapMarkSlots; ++slot) Left(slot, clock_.MonotonicUs() - kStaleUs - 1);
  {
    GapMark a(clock_, Db()), reader(clock_, Db());
    a.Prepare();
    a.Mark(700);
    EXPECT_EQ(reader.OthersUntil(), clock_.MonotonicUs() + 700) << "a stale slot taken over";
  }
  EXPECT_EQ(Marks().size(), static_cast<std::size_t>(kGapMarkSlots - 1));
}

}  // namespace
}  // namespace lordlock
