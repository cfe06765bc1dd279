// The editor and the game on another node change the same player's record
// at the same time, both under the lock convention. Every change of both
// sides must end up in the file: the editor's write-back keeps the game's
// changes to the fields it did not edit, and no record is ever torn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e_support/editor_fixture.h"
#include "e2e_support/game_node.h"
#include "e2e_support/process.h"
#include "test_support/test_support.h"
#include "vaskdb_support/run.h"

namespace e2e {
namespace {

// The game counts Visits and GemsTraded; the editor changes these three.
struct Edited {
  const char* key;
  const char* title;
  std::size_t offset;
  int col, row;
};
constexpr Edited kEdited[] = {
    {"I", " Strength Points Change ", off::Strength, 56, 13},
    {"J", " Defense Points Change ", off::Defense, 25, 14},
    {"K", " Charm Points Change ", off::Charm, 56, 14},
};

constexpr int kEdits = 120;
constexpr int kGameRounds = 6000;

using ConcurrencyTest = EditorTest;

TEST_F(ConcurrencyTest, EditorAndGameKeepEachOthersChanges) {
  const Record shared = Record("Gina Gamer", "`5Gem")
                            .U8(off::Visits, 250)  // wraps at 256 during the run
                            .S32(off::GemsTraded, 1000)
                            .S16(off::Strength, 1)
                            .S16(off::Defense, 2)
                            .S16(off::Charm, 3)
                            .S32(off::Elixirs, 5)
                            .S32(off::ExpLimit, 123456)
                            .S32(off::Wisdom, -9)
                            .U8(off::Naughty, 1);
  const Record first("Alice Jones", "Queen"), last("Carl Brewer", "Crow");
  StartEditor({first, shared, last});
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 3));

  const std::string game_out = box.root() + "/fakegame.txt";
  Process game({FAKEGAME_BINARY, box.Db(), "1", std::to_string(kGameRounds), "1"}, game_out);

  Record want = shared;
  int edits_while_game_ran = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kEdits; ++i) {
    const Edited& e = kEdited[i % 3];
    const std::string value = std::to_string(100 + i);
    SCOPED_TRACE("edit " + std::to_string(i) + ": " + e.title + value);
    s->Type(e.key);
    ASSERT_TRUE(s->WaitForText(e.title));
    s->Type(value + "\r");
    ASSERT_TRUE(s->WaitFor(
        [&] { return !s->ScreenContains(e.title) && s->Text(e.col, e.row, 6) == value + "   "; },
        value + " on the screen"));
    want.S16(e.offset, static_cast<int16_t>(100 + i));
    if (game.Running()) ++edits_while_game_ran;

    // Whatever moment the file is looked at, the fields neither side
    // touches are intact and the editor's last change is there.
    const Record now = Record::FromBytes(box.ReadDb(), 1);
    ASSERT_EQ(now.GetStr(off::RealName), "Gina Gamer");
    ASSERT_EQ(now.GetStr(off::LordName), "`5Gem");
    ASSERT_EQ(now.GetS32(off::Elixirs), 5);
    ASSERT_EQ(now.GetS32(off::Wisdom), -9);
    ASSERT_EQ(now.GetS16(e.offset), 100 + i) << "the editor's write is in the file";
    ASSERT_GE(now.GetS32(off::GemsTraded), 1000);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);

  auto st = game.Wait(60000);
  ASSERT_TRUE(st && st->exited && st->code == 0) << (st ? st->ToString() : "still running");
  const std::string line = test_support::ReadFile(game_out);
  std::istringstream words(line);
  std::string w1, w2, w3;
  long long rounds = -1, visits = -1, gems = -1;
  words >> w1 >> rounds >> w2 >> visits >> w3 >> gems;
  ASSERT_EQ(rounds, kGameRounds) << line;
  EXPECT_GE(edits_while_game_ran, kEdits / 2)
      << "the game ended too soon to overlap the edits (" << took.count() << " ms of edits)";

  want.S32(off::GemsTraded, 1000 + kGameRounds);
  want.U8(off::Visits, static_cast<uint8_t>((250 + kGameRounds) % 256));
  EXPECT_EQ(gems, 1000 + kGameRounds);
  EXPECT_EQ(visits, (250 + kGameRounds) % 256);
  EXPECT_TRUE(DatabaseIs(Concat({first, want, last})));

  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat({first, want, last})));
}

// vaskdb beside the editor, one process after another until told to stop:
// `set` on the editor's record, `newday` on another record.
struct VaskdbRuns {
  int sets = 0;     // each set i put HitMax = 1 + i, Elixirs = i % 8001 and RealName "Set i"
  int newdays = 0;  // newday N
  std::vector<std::string> failures;
  // What the New Days reset of the node's counters, by their own report.
  long long gems_reset = 0, visits_reset = 0;
};

std::string SetName(int i) {
  return "Set " + std::to_string(i);
}

// What a run of vaskdb said, and how it ended, for a failure's message.
std::string Described(const vaskdb_test::Result& r) {
  return r.start_error + " exit code " + std::to_string(r.code) + ": " + r.out + r.err;
}

// Every value a New Day reset from `field`'s advisory line, summed.
long long SumOfResets(const std::string& out, const std::string& field) {
  const std::regex was("Resetting the " + field + " field to 0\\. \\(was (-?\\d+)\\)");
  long long sum = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), was); it != std::sregex_iterator();
       ++it)
    sum += std::stoll((*it)[1]);
  return sum;
}

// A vaskdb that hangs ends the runs as a failure: thrown out of this
// thread, it would end the whole test program.
void RunVaskdbUntil(const std::atomic<bool>& stop, const std::string& igm, int set_record,
                    int newday_record, VaskdbRuns& runs) try {
  while (!stop || runs.sets < 5 || runs.newdays < 5) {
    const int i = runs.sets;
    const vaskdb_test::Result set = vaskdb_test::Run(
        {"--dir", igm, "set", std::to_string(set_record), "HitMax=" + std::to_string(1 + i),
         "Elixirs=" + std::to_string(i % 8001), "RealName=" + SetName(i)},
        {});
    if (set.code != 0) runs.failures.push_back("set " + std::to_string(i) + ": " + Described(set));
    ++runs.sets;

    const vaskdb_test::Result nd =
        vaskdb_test::Run({"--dir", igm, "newday", std::to_string(newday_record)}, {});
    if (nd.code != 0) runs.failures.push_back("newday: " + Described(nd));
    runs.gems_reset += SumOfResets(nd.out + nd.err, "Gems Traded");
    runs.visits_reset += SumOfResets(nd.out + nd.err, "IGM Visits");
    ++runs.newdays;
  }
} catch (const std::exception& e) {
  runs.failures.push_back(e.what());
}

// The editor, vaskdb and two game nodes that are no code of ours, run as
// another user, all at once. Record 2: the editor edits Strength, Defense
// and Charm, `vaskdb set` HitMax, Elixirs and RealName, a node counts its
// visits and gems. Record 3: `vaskdb newday` resets it over and over while
// the other node counts there. No write of any of them may be lost.
TEST_F(ConcurrencyTest, EditorVaskdbAndForeignNodesLoseNothing) {
  const ScopedUmask umask_022(022);
  const Record shared = Record("Gina Gamer", "`5Gem")
                            .S16(off::Strength, 1)
                            .S32(off::ExpLimit, 123456)
                            .S32(off::Wisdom, -9)
                            .U8(off::Naughty, 1);
  const Record reset = Record("Nick Newday", "Dawn").S16(off::HitMax, 7);
  const Record first("Alice Jones", "Queen"), last("Carl Brewer", "Crow");
  StartEditor({first, shared, reset, last});
  box.OpenToAll();  // the nodes' user must reach and write the database
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 4));

  GameNode node_a({box.Db(), 1}, box.root() + "/node_a.txt");
  GameNode node_b({box.Db(), 2}, box.root() + "/node_b.txt");
  ASSERT_TRUE(node_a.Running()) << node_a.Output();
  ASSERT_TRUE(node_b.Running()) << node_b.Output();

  std::atomic<bool> stop{false};
  VaskdbRuns runs;
  std::thread vaskdb(RunVaskdbUntil, std::cref(stop), box.igm(), 2, 3, std::ref(runs));

  constexpr int kMixedEdits = 60;
  Record want = shared;
  for (int i = 0; i < kMixedEdits; ++i) {
    const Edited& e = kEdited[i % 3];
    const std::string value = std::to_string(100 + i);
    SCOPED_TRACE("edit " + std::to_string(i) + ": " + e.title + value);
    s->Type(e.key);
    if (!s->WaitForText(e.title)) break;
    s->Type(value + "\r");
    if (!s->WaitFor(
            [&] {
              return !s->ScreenContains(e.title) && s->Text(e.col, e.row, 6) == value + "   ";
            },
            value + " on the screen")) {
      ADD_FAILURE() << s->Dump();
      break;
    }
    want.S16(e.offset, static_cast<int16_t>(100 + i));
  }
  const bool nodes_ran_throughout = node_a.Running() && node_b.Running();
  stop = true;
  vaskdb.join();
  node_a.Stop();
  node_b.Stop();
  const auto st_a = node_a.Wait(), st_b = node_b.Wait();
  ASSERT_TRUE(st_a && st_a->exited && st_a->code == 128 + SIGTERM)
      << (st_a ? st_a->ToString() : "still running") << ": " << node_a.Output();
  ASSERT_TRUE(st_b && st_b->exited && st_b->code == 128 + SIGTERM)
      << (st_b ? st_b->ToString() : "still running") << ": " << node_b.Output();
  EXPECT_TRUE(nodes_ran_throughout) << node_a.Output() << node_b.Output();
  EXPECT_EQ(runs.failures, std::vector<std::string>{});
  const auto a = node_a.Report(), b = node_b.Report();
  ASSERT_TRUE(a && b) << node_a.Output() << node_b.Output();
  EXPECT_EQ(a->uid, NodeUser());
  EXPECT_EQ(b->uid, NodeUser());
  EXPECT_GT(a->turns, 100) << "too few turns to overlap the others";
  EXPECT_GT(b->turns, 100) << "too few turns to overlap the others";
  // No one held the lock for three seconds, so no node ever had to take it.
  EXPECT_EQ(a->stale, 0);
  EXPECT_EQ(b->stale, 0);

  const Bytes file = box.ReadDb();
  ASSERT_EQ(file.size(), 4 * kRecordSize);
  EXPECT_EQ(Record::FromBytes(file, 0), first);
  EXPECT_EQ(Record::FromBytes(file, 3), last);

  // Record 2: every turn of its node, the editor's last edits and the last set.
  const int last_set = runs.sets - 1;
  want.U8(off::Visits, static_cast<uint8_t>(a->turns % 256))
      .S32(off::GemsTraded, static_cast<int32_t>(a->turns))
      .S16(off::HitMax, static_cast<int16_t>(1 + last_set))
      .S32(off::Elixirs, last_set % 8001)
      .RealName(SetName(last_set));
  const Record got = Record::FromBytes(file, 1);
  EXPECT_EQ(got.GetS32(off::GemsTraded), a->turns) << "a turn of the node was lost";
  EXPECT_EQ(got.GetStr(off::RealName), SetName(last_set));
  EXPECT_EQ(got.GetS16(off::HitMax), 1 + last_set);
  EXPECT_EQ(got.GetS16(off::Strength), want.GetS16(off::Strength));
  EXPECT_EQ(got.GetS16(off::Defense), want.GetS16(off::Defense));
  EXPECT_EQ(got.GetS16(off::Charm), want.GetS16(off::Charm));
  // Every byte after the names as it should be; the names by their text,
  // since a changed name's old tail may or may not be cleared.
  EXPECT_TRUE(std::equal(want.b.begin() + off::PlayNum, want.b.end(), got.b.begin() + off::PlayNum))
      << DescribeDifference(Concat({want}), Concat({got}));
  EXPECT_EQ(got.GetStr(off::LordName), "`5Gem");

  // Record 3: what the New Days reset of the node's counters, and what the
  // node added after the last one, are all of its turns.
  const Record r3 = Record::FromBytes(file, 2);
  EXPECT_EQ(runs.gems_reset + r3.GetS32(off::GemsTraded), b->turns)
      << "a turn of the node or a reset of New Day was lost";
  EXPECT_EQ((runs.visits_reset + r3.GetU8(off::Visits)) % 256, b->turns % 256);
  EXPECT_EQ(r3.GetStr(off::RealName), "Nick Newday");
  EXPECT_EQ(r3.GetStr(off::LordName), "Dawn");
  EXPECT_EQ(r3.GetS16(off::HitMax), 0) << "New Day ran";
  EXPECT_GT(runs.gems_reset, 0) << "no New Day found a turn of the node to reset";

  QuitNormally();
  EXPECT_TRUE(DatabaseIs(file));
}

// The node itself keeps the convention: it waits while a lock file is
// there, takes the lock as soon as it goes, and takes a lock left behind
// after about three seconds, as every node must.
struct LockLeftCase {
  const char* name;
  int removed_after_ms;  // -1: never
  int min_ms, max_ms;    // from the node's start to its end
  long long stale;
};

void PrintTo(const LockLeftCase& c, std::ostream* os) {
  *os << c.name;
}

class ForeignNodeLockTest : public ::testing::TestWithParam<LockLeftCase> {};

TEST_P(ForeignNodeLockTest, WaitsForALockFileAndTakesAStaleOneAfterThreeSeconds) {
  const LockLeftCase& c = GetParam();
  const ScopedUmask umask_022(022);
  Sandbox box;
  const Record before = Record("Gina", "Gem").S32(off::GemsTraded, 41).U8(off::Visits, 255);
  box.WriteDb({Record("A", "A"), before});
  const std::string lock = box.igm() + "/EXPTRADE.DAX";
  Sandbox::WriteFile(lock, "");
  box.OpenToAll();

  const auto start = std::chrono::steady_clock::now();
  GameNode node({box.Db(), 1, 1, 0}, box.root() + "/node.txt");
  std::this_thread::sleep_for(
      std::chrono::milliseconds(c.removed_after_ms >= 0 ? c.removed_after_ms : 1000));
  EXPECT_TRUE(node.Running()) << node.Output();
  EXPECT_EQ(Record::FromBytes(box.ReadDb(), 1), before) << "written while the lock was held";
  if (c.removed_after_ms >= 0) {
    ASSERT_EQ(unlink(lock.c_str()), 0);
  }

  const auto st = node.Wait();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(st && st->exited && st->code == 0)
      << (st ? st->ToString() : "still running") << ": " << node.Output();
  EXPECT_GE(took, std::chrono::milliseconds(c.min_ms));
  EXPECT_LT(took, std::chrono::milliseconds(c.max_ms));
  const auto report = node.Report();
  ASSERT_TRUE(report) << node.Output();
  EXPECT_EQ(report->turns, 1);
  EXPECT_EQ(report->waits, 1);
  EXPECT_EQ(report->stale, c.stale);
  EXPECT_EQ(Record::FromBytes(box.ReadDb(), 1),
            Record(before).S32(off::GemsTraded, 42).U8(off::Visits, 0));
  EXPECT_EQ(box.LockFiles(), std::vector<std::string>{}) << "the node left its lock behind";
}

INSTANTIATE_TEST_SUITE_P(Locks, ForeignNodeLockTest,
                         ::testing::Values(LockLeftCase{"RemovedByItsHolder", 500, 500, 1500, 0},
                                           LockLeftCase{"LeftBehind", -1, 2900, 6000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
