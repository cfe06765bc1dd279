// undo, import and restore beside the game on another node, and the
// journal as the history of the file while the game writes too.
#include <chrono>
#include <map>
#include <thread>

#include "e2e_support/process.h"
#include "playerdb/journal.h"
#include "runtime/clock.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

using Clock = std::chrono::steady_clock;

class SafetySharingTest : public VaskdbTest {
 protected:
  // The game stand-in counting a visit and a gem on record `n` (0-based)
  // every `interval_ms`.
  std::unique_ptr<e2e::Process> StartGame(int n, int rounds, int interval_ms) {
    return std::make_unique<e2e::Process>(
        std::vector<std::string>{FAKEGAME_BINARY, box.Db(), std::to_string(n),
                                 std::to_string(rounds), std::to_string(interval_ms)},
        box.root() + "/game.txt");
  }
  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  static std::vector<Record> Players(int n) {
    std::vector<Record> out;
    for (int i = 0; i < n; ++i)
      out.push_back(Record("Player " + std::to_string(i), "P")
                        .S16(off::Strength, static_cast<int16_t>(10 + i))
                        .S32(off::GemsTraded, 1000)
                        .S16(off::Charm, 3));
    return out;
  }
};

TEST_F(SafetySharingTest, UndoLeavesAloneAFieldTheGameChangedSince) {
  box.WriteDb(Players(3));
  // Set before the game plays, so that the old values undo puts back are
  // within the fields' limits (the game counts Visits past them).
  Result r = V({"set", "2", "Strength=300", "Visits=5"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto game = StartGame(1, 1500, 1);
  // The game counts visits on: Visits is no longer the set's 5.
  for (int i = 0; i < 6000 && Record::FromBytes(box.ReadDb(), 1).GetU8(off::Visits) == 5; ++i)
    Pause(5);
  r = V({"undo", "--last"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("undone: record 2: Strength 300 -> 11"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("left: record 2: Visits is "), std::string::npos) << r.out;
  ASSERT_TRUE(game->Wait(60000));
  const Record got = Record::FromBytes(box.ReadDb(), 1);
  EXPECT_EQ(got.GetS16(off::Strength), 11);
  // Not one of the game's rounds is lost.
  EXPECT_EQ(got.GetS32(off::GemsTraded), 1000 + 1500);
  EXPECT_TRUE(box.LockFiles().empty());
}

TEST_F(SafetySharingTest, ImportChangesOnlyTheEditedFields) {
  box.WriteDb(Players(300));
  // The spreadsheet's edit: the columns edited, for every player.
  std::string csv = "record,RealName,Strength,Charm\r\n";
  for (int i = 0; i < 300; ++i)
    csv += std::to_string(i + 1) + ",Player " + std::to_string(i) + "," +
           std::to_string(i % 3 == 0 ? 500 + i : 10 + i) + ",3\r\n";
  e2e::Sandbox::WriteFile(File("edit.csv"), csv);
  auto game = StartGame(150, 1500, 0);
  Pause(20);
  const Result r = V({"import", File("edit.csv")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("import: 100 records changed"), std::string::npos) << r.out;
  ASSERT_TRUE(game->Wait(60000));
  const Bytes file = box.ReadDb();
  std::vector<Record> want = Players(300);
  for (int i = 0; i < 300; i += 3)
    want[static_cast<std::size_t>(i)].S16(off::Strength, static_cast<int16_t>(500 + i));
  want[150].S32(off::GemsTraded, 1000 + 1500).U8(off::Visits, 1500 % 256);
  EXPECT_EQ(file, e2e::Concat(want)) << e2e::DescribeDifference(e2e::Concat(want), file);
}

TEST_F(SafetySharingTest, ARefusedImportWritesNothingWhileTheGamePlays) {
  box.WriteDb(Players(20));
  auto game = StartGame(5, 400, 0);
  Pause(10);
  e2e::Sandbox::WriteFile(File("edit.json"),
                          R"([{"record":3,"Strength":7},{"record":6,"Charm":32001}])");
  const Result r = V({"import", File("edit.json")});
  EXPECT_EQ(r.code, 1);
  ASSERT_TRUE(game->Wait(60000));
  std::vector<Record> want = Players(20);
  want[5].S32(off::GemsTraded, 1000 + 400).U8(off::Visits, 400 % 256);
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want));
  EXPECT_FALSE(e2e::Sandbox::Exists(box.igm() + "/EXPTRADE.JNL"));
}

TEST_F(SafetySharingTest, RestoreBringsBackExactlyTheBackupsRecords) {
  box.WriteDb(Players(500));
  ASSERT_EQ(V({"backup", File("b.dat")}).code, 0);
  const Bytes saved = e2e::Sandbox::ReadFile(File("b.dat"));
  for (const char* n : {"1", "200", "499"})
    ASSERT_EQ(V({"set", n, "Strength=1", "LordName=Changed"}).code, 0);
  ASSERT_EQ(V({"newday", "--all"}).code, 0);
  auto game = StartGame(300, 2000, 0);
  Pause(20);
  const Result r = V({"restore", File("b.dat"), "--yes"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(game->Wait(60000));
  const Bytes file = box.ReadDb();
  ASSERT_EQ(file.size(), saved.size());
  for (std::size_t n = 0; n < 500; ++n) {
    Record want = Record::FromBytes(saved, n);
    if (n == 300) {
      // The game's two fields go on from wherever they were when the
      // record was written back; every other byte is the backup's.
      const Record got = Record::FromBytes(file, n);
      want.U8(off::Visits, got.GetU8(off::Visits))
          .S32(off::GemsTraded, got.GetS32(off::GemsTraded));
    }
    EXPECT_EQ(Record::FromBytes(file, n), want) << "record " << n + 1;
  }
}

// Each field the game never touches: the journal's lines, one after the
// other, are its history in the file, from the start to what it holds now.
TEST_F(SafetySharingTest, TheJournalsLinesAreTheFilesHistory) {
  const std::vector<Record> start = Players(4);
  box.WriteDb(start);
  auto game = StartGame(1, 3000, 0);
  for (int i = 0; i < 40; ++i) {
    const std::string rec = std::to_string(1 + i % 3);
    ASSERT_EQ(
        V({"set", rec, "Strength=" + std::to_string(100 + i), "Charm=" + std::to_string(i)}).code,
        0);
    if (i % 10 == 9) {
      ASSERT_EQ(V({"newday", "--all"}).code, 0);
    }
  }
  ASSERT_TRUE(game->Wait(60000));
  runtime::SystemClock clock;  // read in a hold of the lock, beside holders
  const playerdb::JournalRead read = playerdb::ReadJournal(clock, box.Db());
  EXPECT_EQ(read.skipped, 0u);
  std::map<std::pair<uint64_t, std::string>, playerdb::Value> now;
  auto value_at_start = [&](uint64_t record, const playerdb::FieldLayout& d) {
    playerdb::Potions_Info r;
    std::copy(start[record - 1].b.begin(), start[record - 1].b.end(), r.raw.begin());
    return playerdb::ValueOf(r, d);
  };
  uint64_t seq = 0;
  for (const playerdb::Entry& e : read.entries) {
    EXPECT_EQ(e.seq, ++seq);
    for (const playerdb::FieldChange& c : e.changes) {
      const std::string name = c.layout->name;
      if (name == "Visits" || name == "GemsTraded") continue;  // the game's too
      const auto key = std::make_pair(e.record, name);
      const playerdb::Value before =
          now.count(key) != 0 ? now[key] : value_at_start(e.record, *c.layout);
      EXPECT_EQ(c.old_value, before) << "#" << e.seq << " " << name;
      now[key] = c.new_value;
    }
  }
  EXPECT_GE(read.entries.size(), 40u);
  const Bytes file = box.ReadDb();
  for (const auto& [key, v] : now) {
    playerdb::Potions_Info r;
    const Record got = Record::FromBytes(file, key.first - 1);
    std::copy(got.b.begin(), got.b.end(), r.raw.begin());
    EXPECT_EQ(playerdb::ValueOf(r, *playerdb::FieldByName(key.second)), v)
        << "record " << key.first << " " << key.second;
  }
}

}  // namespace
}  // namespace vaskdb_test
