// Beside the game: set and newday lose none of the game's updates and the
// game loses none of theirs; a lock held by another process is waited for,
// and one left behind is taken after about three seconds. The game is
// played by stand-ins: ours, on the project's own lock code, and a node of
// its own code run as another user, which waits for a taken lock by a 1 ms
// poll or, as the game itself, by a busy loop.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "e2e_support/game_node.h"
#include "e2e_support/process.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGameRounds = 3000;

class SharingTest : public VaskdbTest {};

enum class StandIn { FakeGame, ForeignNode, BusyForeignNode };

const char* NameOf(StandIn who) {
  switch (who) {
    case StandIn::FakeGame:
      return "FakeGame";
    case StandIn::ForeignNode:
      return "ForeignNode";
    case StandIn::BusyForeignNode:
      return "BusyForeignNode";
  }
  return "?";
}

void PrintTo(StandIn who, std::ostream* os) {
  *os << NameOf(who);
}

// Either stand-in counts a visit and a gem per round on one record.
class Game {
 public:
  Game(StandIn who, const e2e::Sandbox& box, int record) : output_(box.root() + "/game.txt") {
    if (who == StandIn::FakeGame) {
      fake_ = std::make_unique<e2e::Process>(
          std::vector<std::string>{FAKEGAME_BINARY, box.Db(), std::to_string(record),
                                   std::to_string(kGameRounds), "0"},
          output_);
    } else {
      box.OpenToAll();  // the node's user must reach and write the database
      e2e::GameNode::Turns turns{box.Db(), static_cast<uint64_t>(record), kGameRounds, 0};
      if (who == StandIn::BusyForeignNode) turns.poll_us = 0;
      node_ = std::make_unique<e2e::GameNode>(turns, output_);
    }
  }
  // Whether it played every round and ended well.
  ::testing::AssertionResult Finished() {
    const auto st = fake_ ? fake_->Wait(60000) : node_->Wait(60000);
    if (!st) return ::testing::AssertionFailure() << "the game did not end";
    if (!st->exited || st->code != 0)
      return ::testing::AssertionFailure() << st->ToString() << ": " << Output();
    return ::testing::AssertionSuccess();
  }
  std::string Output() const {
    return e2e::Sandbox::Exists(output_) ? test_support::ReadFile(output_) : "";
  }

 private:
  std::string output_;
  std::unique_ptr<e2e::Process> fake_;
  std::unique_ptr<e2e::GameNode> node_;
};

class BesideTheGameTest : public SharingTest, public ::testing::WithParamInterface<StandIn> {
 protected:
  std::unique_ptr<Game> StartGame(int n) { return std::make_unique<Game>(GetParam(), box, n); }
  // A node of another user sees our lock by reading it: it must be readable.
  e2e::ScopedUmask umask_{022};
};

TEST_P(BesideTheGameTest, SetKeepsBothSidesChanges) {
  const Record shared = Record("Gina", "Gem").S32(off::GemsTraded, 1000).S32(off::Elixirs, 9);
  box.WriteDb({Record("A", "A"), shared});
  auto game = StartGame(1);
  int sets = 0;
  for (; sets < 60; ++sets) {
    const Result r =
        V({"set", "2", "Strength=" + std::to_string(sets), "Charm=" + std::to_string(2 * sets)});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  ASSERT_TRUE(game->Finished());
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

TEST_P(BesideTheGameTest, NewDayLosesNoRound) {
  const Record shared = Record("Gina", "Gem").S32(off::GemsTraded, 1000).S16(off::Strength, 5);
  box.WriteDb({Record("A", "A"), shared});
  auto game = StartGame(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Result r = V({"newday", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(game->Finished());
  ExpectNoRoundLost(r.out, "record 2:", Record::FromBytes(box.ReadDb(), 1));
}

TEST_P(BesideTheGameTest, NewDayAllLosesNoRound) {
  std::vector<Record> records(2000, Record("P", "P").U8(off::Love, 1));
  const int n = 1500;  // in the sixth batch
  records[n] = Record("Gina", "Gem").S32(off::GemsTraded, 1000).S16(off::Strength, 5);
  box.WriteDb(records);
  auto game = StartGame(n);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Result r = V({"newday", "--all"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(game->Finished());
  const Bytes file = box.ReadDb();
  ExpectNoRoundLost(r.out, "record " + std::to_string(n + 1) + ":", Record::FromBytes(file, n));
  EXPECT_EQ(Record::FromBytes(file, 0).GetU8(off::Love), 0);
  EXPECT_EQ(Record::FromBytes(file, 1999).GetU8(off::Love), 0);
}

INSTANTIATE_TEST_SUITE_P(StandIns, BesideTheGameTest,
                         ::testing::Values(StandIn::FakeGame, StandIn::ForeignNode,
                                           StandIn::BusyForeignNode),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// A node that holds the lock long in every turn, as a slow game would: a
// set that did not wait for it would be overwritten by the node's write of
// the record it read before, and a turn of the node lost to the set.
TEST_F(SharingTest, SetWaitsForASlowNodeOfAnotherUser) {
  const e2e::ScopedUmask umask_022(022);
  box.WriteDb({Record("A", "A"), Record("Gina", "Gem").S32(off::GemsTraded, 0)});
  box.OpenToAll();
  e2e::GameNode node({box.Db(), 1, 0, 20, 150}, box.root() + "/node.txt");
  // From the node's first turn on, sets for a second, some in every turn.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (box.LockFiles().empty() && node.Running() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(node.Running()) << node.Output();
  int sets = 0, waited = 0;
  for (const auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until; ++sets) {
    const auto start = Clock::now();
    const Result r = V({"set", "2", "Strength=" + std::to_string(sets + 1)});
    ASSERT_EQ(r.code, 0) << r.err;
    if (Clock::now() - start > std::chrono::milliseconds(50)) ++waited;
    ASSERT_EQ(Record::FromBytes(box.ReadDb(), 1).GetS16(off::Strength), sets + 1);
  }
  node.Stop();
  const auto st = node.Wait();
  ASSERT_TRUE(st && st->exited && st->code == 128 + SIGTERM)
      << (st ? st->ToString() : "still running") << ": " << node.Output();
  const auto report = node.Report();
  ASSERT_TRUE(report) << node.Output();
  EXPECT_EQ(report->uid, e2e::NodeUser());
  EXPECT_EQ(report->stale, 0);
  const Record got = Record::FromBytes(box.ReadDb(), 1);
  EXPECT_EQ(got.GetS16(off::Strength), sets) << "a set was overwritten by the node";
  EXPECT_EQ(got.GetS32(off::GemsTraded), report->turns) << "a turn of the node was lost";
  EXPECT_GE(waited, 2) << "too few sets met the node's lock (" << sets << " sets)";
  EXPECT_TRUE(box.LockFiles().empty());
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
