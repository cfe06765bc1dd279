// The player search over a database of several batches: Escape and signals
// end it between batches, and its name comparison allocates nothing per
// record.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <new>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "runtime/signals.h"
#include "test_support/signals.h"

// Counts every allocation of this test program.
namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Every form of plain new and delete, so that all of them pair malloc with
// free (the aligned forms are left to the library, which pairs them itself).
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace editor {
namespace {

using testing::EditorHarness;
using testing::OnScreen;

// Three batches and then some; every name differs from the entry.
constexpr uint32_t kRecords = 3 * playerdb::kBatchRecords + 10;

class SearchWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.StartUnits();
    h.LoadDatabase(testing::TestPlayers(kRecords));
    ShowMenu(h.e);
  }
  void TearDown() override { test_support::ClearPendingSignal(); }
  EditorHarness h;
};

TEST_F(SearchWalkTest, EscapeBetweenBatchesEndsTheSearchWithoutTheBox) {
  h.RecordScreensAtRead();
  h.kbd.Type("zzzz\r\x1b");
  Do_PlayerSearch(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  for (const ui::TextScreen& s : h.screens_at_read) EXPECT_FALSE(OnScreen(s, " Search Error! "));
  EXPECT_LT(static_cast<uint32_t>(h.e.TSearch.Num(Fld::Elixirs)), kRecords - 1)
      << "stopped before the last record";

  // Without Escape the walk runs to the end and says so.
  h.screens_at_read.clear();
  h.kbd.Type("zzzz\r\r");
  Do_PlayerSearch(h.e);
  ASSERT_FALSE(h.screens_at_read.empty());
  EXPECT_TRUE(OnScreen(h.screens_at_read.back(), "No match found for zzzz!"));
  EXPECT_EQ(h.e.TSearch, testing::TestPlayer(kRecords - 1)) << "TSearch keeps the last record";
  EXPECT_EQ(h.e.Max_Records, kRecords);
}

// Ctrl-L typed during the walk redraws there and then, and an Escape typed
// after it still stops the search.
TEST_F(SearchWalkTest, CtrlLDuringTheWalkRedrawsAndEscapeStillStopsIt) {
  h.RecordScreensAtRead();
  h.kbd.Type("zzzz\r\x0c\x1b");
  Do_PlayerSearch(h.e);
  EXPECT_EQ(h.kbd.Pending(), 0u);
  EXPECT_EQ(h.kbd.Redraws(), 1);
  for (const ui::TextScreen& s : h.screens_at_read) EXPECT_FALSE(OnScreen(s, " Search Error! "));
  EXPECT_LT(static_cast<uint32_t>(h.e.TSearch.Num(Fld::Elixirs)), kRecords - 1)
      << "stopped before the last record";
}

TEST_F(SearchWalkTest, ASignalDuringTheWalkEndsItWithNoLockLeft) {
  h.kbd.Type("zzzz\r");
  h.kbd.on_read = [&] {
    // The entry's last key: the signal arrives as the walk begins.
    if (h.kbd.Pending() == 1) test_support::RaisePendingForTest(SIGTERM);
  };
  try {
    Do_PlayerSearch(h.e);
    ADD_FAILURE() << "the search ran on";
  } catch (const runtime::Signalled& s) {
    EXPECT_EQ(s.signo, SIGTERM);
  }
  EXPECT_FALSE(testing::FileExists(h.ModuleDir() + "ExpTrade.daX"));
}

TEST_F(SearchWalkTest, TheComparisonAllocatesNothingPerRecord) {
  // A name with colour codes to strip, in every record the walk compares.
  const auto allocations_of = [&](uint32_t records) {
    testing::WriteDatabase(
        h.DatabaseFile(), std::vector<Potions_Info>(records, testing::RecordBuilder()
                                                                 .Real("`%Bobby `@Smith `0the Bold")
                                                                 .Lord("`$Grim`%wald")
                                                                 .Build()));
    h.kbd.Type("zzzz\r\r");
    const uint64_t before = g_allocations.load();
    Do_PlayerSearch(h.e);
    return g_allocations.load() - before;
  };
  const uint64_t small = allocations_of(100);
  const uint64_t large = allocations_of(kRecords);
  // A few per batch (its buffer, its path) and none per record. On Windows
  // each of a batch's lock takes makes its paths UTF-16 for the wide API
  // and reads the directory for the lock in another spelling: more per
  // batch, still none per record.
#ifdef _WIN32
  constexpr uint64_t kPerBatch = 64;
#else
  constexpr uint64_t kPerBatch = 20;
#endif
  EXPECT_LT(large - small, kPerBatch * 4)
      << small << " for 100 records, " << large << " for " << kRecords;
}

}  // namespace
}  // namespace editor
