// Beside the game: set and newday lose none of the game's updates and the
// game loses none of theirs; a lock held by another process is waited for,
// and one left behind is taken after about three seconds.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "support/fixture.h"
#include "support/process.h"

namespace vaskdb_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGameRounds = 3000;

class SharingTest : public VaskdbTest {
 protected:
  // The game stand-in counting visits and gems on record `n` (0-based).
  std::unique_ptr<e2e::Process> StartGame(int n) {
    return std::make_unique<e2e::Process>(
        std::vector<std::string>{FAKEGAME_BINARY, box.Db(), std::to_string(n),
                                 std::to_string(kGameRounds), "0"},
        box.root() + "/game.txt");
  }
};

TEST_F(SharingTest, SetBesideTheGameKeepsBothSidesChanges) {
  const Record shared = Record("Gina", "Gem").S32(off::GemsTraded, 1000).S32(off::Elixirs, 9);
  box.WriteDb({Record("A", "A"), shared});
  auto game = StartGame(1);
  int sets = 0;
  for (; sets < 60; ++sets) {
    const Result r =
        V({"set", "2", "Strength=" + std::to_string(sets), "Charm=" + std::to_string(2 * sets)});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  ASSERT_TRUE(game->Wait(60000)) << "the game did not end";
  const Record got = Record::FromBytes(box.ReadDb(), 1);
  EXPECT_EQ(got.GetS32(off::GemsTraded), 1000 + kGameRounds);
  EXPECT_EQ(got.GetU8(off::Visits), kGameRounds % 256);
  EXPECT_EQ(got.GetS16(off::Strength), sets - 1);
  EXPECT_EQ(got.GetS16(off::Charm), 2 * (sets - 1));
  EXPECT_EQ(got.GetS32(off::Elixirs), 9);
  EXPECT_TRUE(box.LockFiles().empty());
}

// New Day resets the game's counters at one moment; every round after it
// must still be counted: the final count is the rounds not yet played when
// New Day read the record.
void ExpectNoRoundLost(const std::string& out, const std::string& prefix, const Record& got) {
  std::smatch m;
  const std::regex was(prefix + " Resetting the Gems Traded field to 0\\. \\(was (\\d+)\\)");
  ASSERT_TRUE(std::regex_search(out, m, was)) << out;
  const int played_before = std::stoi(m[1]) - 1000;
  EXPECT_EQ(got.GetS32(off::GemsTraded), kGameRounds - played_before);
  EXPECT_EQ(got.GetU8(off::Visits), (kGameRounds - played_before) % 256);
  EXPECT_EQ(got.GetS16(off::Strength), 0);
}

TEST_F(SharingTest, NewDayBesideTheGameLosesNoRound) {
  const Record shared = Record("Gina", "Gem").S32(off::GemsTraded, 1000).S16(off::Strength, 5);
  box.WriteDb({Record("A", "A"), shared});
  auto game = StartGame(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Result r = V({"newday", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(game->Wait(60000));
  ExpectNoRoundLost(r.out, "record 2:", Record::FromBytes(box.ReadDb(), 1));
}

TEST_F(SharingTest, NewDayAllBesideTheGameLosesNoRound) {
  std::vector<Record> records(2000, Record("P", "P").U8(off::Love, 1));
  const int n = 1500;  // in the sixth batch
  records[n] = Record("Gina", "Gem").S32(off::GemsTraded, 1000).S16(off::Strength, 5);
  box.WriteDb(records);
  auto game = StartGame(n);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Result r = V({"newday", "--all"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(game->Wait(60000));
  const Bytes file = box.ReadDb();
  ExpectNoRoundLost(r.out, "record " + std::to_string(n + 1) + ":", Record::FromBytes(file, n));
  EXPECT_EQ(Record::FromBytes(file, 0).GetU8(off::Love), 0);
  EXPECT_EQ(Record::FromBytes(file, 1999).GetU8(off::Love), 0);
}

struct LockCase {
  const char* name;
  std::vector<std::string> args;
};

class LockWaitTest : public SharingTest, public ::testing::WithParamInterface<LockCase> {
 protected:
  std::string Lock() const { return box.igm() + "/EXPTRADE.DAX"; }
};

TEST_P(LockWaitTest, WaitsWhileAnotherProcessHoldsTheLock) {
  box.WriteDb({Record("A", "A").U8(off::Love, 1)});
  e2e::Sandbox::WriteFile(Lock(), "");
  RunOptions opt;
  opt.cwd = box.run();
  Child c(GetParam().args, opt);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(c.Ended()) << "did not wait for the lock";
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("A", "A").U8(off::Love, 1)}));
  const auto released = Clock::now();
  unlink(Lock().c_str());
  const Result r = c.Finish();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_LT(Clock::now() - released, std::chrono::milliseconds(1500));
  EXPECT_FALSE(e2e::Sandbox::Exists(Lock()));
}

TEST_P(LockWaitTest, TakesALockLeftBehindAfterAboutThreeSeconds) {
  box.WriteDb({Record("A", "A").U8(off::Love, 1)});
  e2e::Sandbox::WriteFile(Lock(), "");
  const auto start = Clock::now();
  const Result r = V(GetParam().args);
  const auto took = Clock::now() - start;
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_GT(took, std::chrono::milliseconds(2700));
  EXPECT_LT(took, std::chrono::milliseconds(6000));
  EXPECT_FALSE(e2e::Sandbox::Exists(Lock()));
}

INSTANTIATE_TEST_SUITE_P(Commands, LockWaitTest,
                         ::testing::Values(LockCase{"List", {"list"}},
                                           LockCase{"Set", {"set", "1", "Love=2"}},
                                           LockCase{"NewDayAll", {"newday", "--all"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaskdb_test
