// restore and backup on the binary: a database cut, emptied, grown or
// ending in a partial record; a backup that is no backup; the names a
// backup may not take; and a restore beside the game.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "e2e_support/process.h"
#include "playerdb/database.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// Records restore reads and writes under one hold.
constexpr std::size_t kB = playerdb::kUpdateBatchRecords;

std::vector<Record> Three() {
  return {Record("Ada", "`%Ace").S16(off::Strength, 5).U8(off::Visits, 3),
          Record("Bo", "Bo").S16(off::Charm, 9), Record("Cy", "Cy").S32(off::Wisdom, -7)};
}
// The first `n` of them.
std::vector<Record> First(std::size_t n) {
  std::vector<Record> r = Three();
  r.resize(n);
  return r;
}

class RestoreTest : public VaskdbTest {};

// The database as the backup finds it: its whole records, and the bytes of
// a partial record after them.
struct RestoreCase {
  const char* name;
  std::vector<Record> backup, db;
  std::size_t tail = 0;
  int dry_code;
  std::vector<std::string> dry_says;  // each a whole line of the output
  int yes_code;
  std::string yes_says;       // a whole line of the output
  std::vector<Record> after;  // with the same tail
  std::size_t lines;          // journalled by the restore
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class RestoreCaseTest : public RestoreTest, public ::testing::WithParamInterface<RestoreCase> {
 protected:
  Bytes DbBytes(const std::vector<Record>& records) const {
    Bytes b = e2e::Concat(records);
    b.insert(b.end(), GetParam().tail, 'x');
    return b;
  }
};

TEST_P(RestoreCaseTest, DryRunTellsAndYesWrites) {
  const RestoreCase& c = GetParam();
  e2e::Sandbox::WriteFile(File("b.dat"), e2e::Concat(c.backup));
  e2e::Sandbox::WriteFile(box.Db(), DbBytes(c.db));
  Result r = V({"restore", File("b.dat")});
  EXPECT_EQ(r.code, c.dry_code) << r.out << r.err;
  for (const std::string& line : c.dry_says)
    EXPECT_NE(("\n" + r.out).find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(box.ReadDb(), DbBytes(c.db));
  EXPECT_TRUE(JournalLines().empty());

  r = V({"restore", File("b.dat"), "--yes"});
  EXPECT_EQ(r.code, c.yes_code) << r.out << r.err;
  EXPECT_NE(("\n" + r.out).find("\n" + c.yes_says + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(box.ReadDb(), DbBytes(c.after))
      << e2e::DescribeDifference(DbBytes(c.after), box.ReadDb());
  EXPECT_EQ(JournalLines().size(), c.lines);
  EXPECT_TRUE(box.LockFiles().empty());
}

const std::string kRestored = "would change; give --yes to write them";

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreCaseTest,
    ::testing::Values(
        RestoreCase{
            "Emptied",
            Three(),
            {},
            0,
            1,
            {"record 1: RealName \"\" -> \"Ada\", LordName \"\" -> \"`%Ace\", Visits 0 -> 3, "
             "Strength 0 -> 5",
             "records 1-3 of the backup past the database's end would be written back",
             "restore: 3 records " + kRestored},
            0,
            "records 1-3 of the backup past the database's end written back",
            Three(),
            3},
        RestoreCase{"CutAndChanged",
                    Three(),
                    {Record(Three()[0]).S16(off::Strength, 6)},
                    0,
                    1,
                    {"record 1: Strength 6 -> 5",
                     "record 2: RealName \"\" -> \"Bo\", LordName "
                     "\"\" -> \"Bo\", Charm 0 -> 9",
                     "records 2-3 of the backup past the database's end would be written back",
                     "restore: 3 records " + kRestored},
                    0,
                    "restore: 3 records written",
                    Three(),
                    3},
        // The game's new players are its own: nothing to write, and yet the
        // database is not as the backup.
        RestoreCase{
            "GrownSince",
            First(2),
            Three(),
            0,
            0,
            {"record 3 past the backup's end left as they are", "restore: 0 records would change"},
            0,
            "restore: 0 records written",
            Three(),
            0},
        RestoreCase{"AsTheBackup",
                    Three(),
                    Three(),
                    0,
                    0,
                    {"restore: 0 records would change: the database is as the backup"},
                    0,
                    "restore: 0 records written",
                    Three(),
                    0},
        // Never written over, nor written after: the backup's records past
        // it are left, and said to be.
        RestoreCase{"CutToAPartialRecord",
                    Three(),
                    First(1),
                    10,
                    1,
                    {"records 2-3 of the backup past the database's end cannot be written back: "
                     "the database ends in a partial record",
                     "restore: 0 records would change"},
                    1,
                    "restore: nothing written: records 2-3 of the backup past the database's end "
                    "cannot be written back, the database ends in a partial record",
                    First(1),
                    0},
        // All or nothing: the records the file cannot take back refuse the
        // restore before the changed record before them is written.
        RestoreCase{"ChangedAndCutToAPartialRecord",
                    Three(),
                    {Record("Ada", "Zed").S16(off::Strength, 5).U8(off::Visits, 3)},
                    10,
                    1,
                    {"records 2-3 of the backup past the database's end cannot be written back: "
                     "the database ends in a partial record",
                     "restore: 1 record would change; give --yes to write them"},
                    1,
                    "restore: nothing written: records 2-3 of the backup past the database's end "
                    "cannot be written back, the database ends in a partial record",
                    {Record("Ada", "Zed").S16(off::Strength, 5).U8(off::Visits, 3)},
                    0},
        RestoreCase{"APartialRecordPastTheBackupsEnd",
                    First(2),
                    First(2),
                    10,
                    0,
                    {"the partial record at the database's end left as it is",
                     "restore: 0 records would change"},
                    0,
                    "restore: 0 records written",
                    First(2),
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, TheRecordsWrittenBackAreJournalledAndUndone) {
  box.WriteDb(Three());
  ASSERT_EQ(V({"backup", File("b.dat")}).code, 0);
  box.WriteDb(First(1));
  Result r = V({"restore", File("b.dat"), "--yes"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("record":2,"old":{"RealName":"","LordName":"","Charm":0},)"
                          R"("new":{"RealName":"Bo","LordName":"Bo","Charm":9}})"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(R"("record":3,)"), std::string::npos) << lines[1];
  r = V({"history"});
  EXPECT_NE(
      r.out.find(" record 3: RealName \"\" -> \"Cy\", LordName \"\" -> \"Cy\", Wisdom 0 -> -7"),
      std::string::npos)
      << r.out;
  // An undo of the line puts back what the line says the record held.
  r = V({"undo", "--last"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Record::FromBytes(box.ReadDb(), 2), Record());
}

TEST_F(RestoreTest, AFileThatIsNoBackupIsRefused) {
  struct Case {
    std::string bytes, why;
  };
  for (const Case& c :
       {Case{"", "b.dat is empty: it holds no record; nothing written"},
        Case{std::string(119 * 2 + 5, 'x'),
             "b.dat does not hold whole records: 243 bytes is no multiple of 119; nothing written"},
        Case{"x", "does not hold whole records: 1 bytes is no multiple of 119"}}) {
    box.WriteDb(First(1));
    const Bytes before = box.ReadDb();
    e2e::Sandbox::WriteFile(File("b.dat"), c.bytes);
    for (const bool yes : {false, true}) {
      std::vector<std::string> args = {"restore", File("b.dat")};
      if (yes) args.push_back("--yes");
      const Result r = V(args);
      EXPECT_EQ(r.code, 2) << c.why;
      EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(box.ReadDb(), before);
      EXPECT_TRUE(JournalLines().empty());
    }
  }
}

// Each part of the journal, and what a rotation renames one to before it
// removes it, beside the database in any letter case; the same names
// elsewhere, and names that only look alike, are taken.
TEST_F(RestoreTest, BackupNeverTakesANameOfTheJournals) {
  box.WriteDb(Three());
  for (const char* name : {"EXPTRADE.JNL", "exptrade.jnl~", "EXPTRADE.JN1", "EXPTRADE.JN1~",
                           "ExpTrade.jn5", "EXPTRADE.JN9", "exptrade.jn9~", "EXPTRADE.JN1.tmp"}) {
    const Result r = V({"backup", box.igm() + "/" + name});
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.err.find("is the name of the database's journal"), std::string::npos) << r.err;
    EXPECT_FALSE(e2e::Sandbox::Exists(box.igm() + "/" + name)) << name;
  }
  for (const std::string& target :
       {box.igm() + "/EXPTRADE.JN0", box.igm() + "/EXPTRADE.JN", box.igm() + "/EXPTRADE.BAK",
        box.igm() + "/BACKUP.JN1", File("EXPTRADE.JN1~")}) {
    const Result r = V({"backup", target});
    EXPECT_EQ(r.code, 0) << target << "\n" << r.err;
    EXPECT_EQ(e2e::Sandbox::ReadFile(target), box.ReadDb()) << target;
  }
}

// The temporary file beside FILE is the command's own: a name so long that
// only the temporary's is too long is told as FILE's.
TEST_F(RestoreTest, ABackupsErrorNamesItsFile) {
  box.WriteDb(Three());
  const std::string name(250, 'b');
  const Result r = V({"backup", File(name)});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("backup: " + File(name) + ": File name too long"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("." + name + "."), std::string::npos) << r.err;
}

// The backup is read a batch (kB records) at a time: a record on either
// side of a batch's edge, the last of the database and those past its end
// are each written back as the backup holds them, and told once.
TEST_F(RestoreTest, ABackupOfSeveralBatchesIsWrittenBackRecordByRecord) {
  std::vector<Record> backup;
  for (std::size_t i = 0; i < 2 * kB + 4; ++i)
    backup.push_back(Record("Player " + std::to_string(i + 1), "P")
                         .S16(off::Strength, static_cast<int16_t>(i % 30000)));
  e2e::Sandbox::WriteFile(File("b.dat"), e2e::Concat(backup));
  std::vector<Record> db(backup.begin(), backup.begin() + 2 * kB + 1);
  for (const std::size_t n : {kB - 1, kB, 2 * kB}) db[n].S16(off::Strength, 31000);
  box.WriteDb(db);
  std::string told;
  for (const std::size_t n : {kB - 1, kB, 2 * kB})
    told += "record " + std::to_string(n + 1) + ": Strength 31000 -> " + std::to_string(n) + "\n";
  for (const std::size_t n : {2 * kB + 1, 2 * kB + 2, 2 * kB + 3})
    told += "record " + std::to_string(n + 1) + ": RealName \"\" -> \"Player " +
            std::to_string(n + 1) + "\", LordName \"\" -> \"P\", Strength 0 -> " +
            std::to_string(n) + "\n";
  const std::string past = "records " + std::to_string(2 * kB + 2) + "-" +
                           std::to_string(2 * kB + 4) + " of the backup past the database's end ";
  Result r = V({"restore", File("b.dat")});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, told + past + "would be written back\n" +
                       "restore: 6 records would change; give --yes to write them\n");
  r = V({"restore", File("b.dat"), "--yes"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, told + past + "written back\nrestore: 6 records written\n");
  EXPECT_EQ(box.ReadDb(), e2e::Concat(backup));
  EXPECT_EQ(JournalLines().size(), 6u);
}

// The game plays on a record the cut left while the rest is written back:
// every record past the cut is the backup's, and each has its line.
TEST_F(RestoreTest, ACutDatabaseIsRestoredWhileTheGamePlays) {
  std::vector<Record> players;
  for (int i = 0; i < 5000; ++i)
    players.push_back(Record("Player " + std::to_string(i), "P")
                          .S16(off::Strength, static_cast<int16_t>(10 + i))
                          .S32(off::GemsTraded, 1000));
  box.WriteDb(players);
  ASSERT_EQ(V({"backup", File("b.dat")}).code, 0);
  box.WriteDb(std::vector<Record>(players.begin(), players.begin() + 100));
  e2e::Process game({FAKEGAME_BINARY, box.Db(), "50", "2000", "0"}, box.root() + "/game.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Result r = V({"restore", File("b.dat"), "--yes"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("records 101-5000 of the backup past the database's end written back"),
            std::string::npos);
  ASSERT_TRUE(game.Wait(60000));
  const Bytes file = box.ReadDb();
  ASSERT_EQ(file.size(), players.size() * e2e::kRecordSize);
  for (std::size_t n = 0; n < players.size(); ++n) {
    Record want = players[n];
    if (n == 50) {
      // The game's two fields go on from wherever they were when the
      // record was written back (if it was).
      const Record got = Record::FromBytes(file, n);
      want.U8(off::Visits, got.GetU8(off::Visits))
          .S32(off::GemsTraded, got.GetS32(off::GemsTraded));
    }
    ASSERT_EQ(Record::FromBytes(file, n), want) << "record " << n + 1;
  }
  // One line for each record written back past the cut; before it, at
  // most the game's record, put back to the backup's values.
  std::vector<int> lines_of(players.size() + 1);
  const std::regex record(R"("record":(\d+),)");
  for (const std::string& line : JournalLines()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, record)) << line;
    const std::size_t n = std::stoul(m[1]);
    ASSERT_LT(n, lines_of.size()) << line;
    ++lines_of[n];
  }
  for (std::size_t n = 1; n <= players.size(); ++n)
    EXPECT_EQ(lines_of[n], n > 100 ? 1 : n == 51 ? lines_of[51] : 0) << "record " << n;
  EXPECT_LE(lines_of[51], 1);
  EXPECT_TRUE(box.LockFiles().empty());
}

// The records written back past the database's end are told batch by
// batch, before the next batch is written: a restore whose report waits on
// its reader between two batches, while the game adds a player, has told
// every record of the first batch and no other, and writes no more.
TEST_F(RestoreTest, TheRecordsPastTheEndAreToldBatchByBatchAsTheyAreWritten) {
  std::vector<Record> backup;
  for (int i = 0; i < 5000; ++i)
    backup.push_back(Record(std::string(50, 'r'), std::string(20, 'l'))
                         .S16(off::Strength, static_cast<int16_t>(i)));
  e2e::Sandbox::WriteFile(File("b.dat"), e2e::Concat(backup));
  box.WriteDb(std::vector<Record>(backup.begin(), backup.begin() + 100));
  // The first batch's report is some 270 kB: more than the output keeps
  // and the pipe holds, so the restore waits for the test to read it.
  RunOptions in_run;
  in_run.cwd = box.run();
  Child restore({"restore", File("b.dat"), "--yes"}, in_run);
  const uint64_t first_batch = (100 + kB) * e2e::kRecordSize;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::file_size(box.Db()) < first_batch &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Given time to go on, it does not: the report comes first.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(std::filesystem::file_size(box.Db()), first_batch);
  const Record added("Newcomer", "N");
  {
    std::ofstream db(box.Db(), std::ios::binary | std::ios::app);
    const Bytes bytes = e2e::Concat({added});
    db.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  }
  const Result r = restore.Finish();
  EXPECT_EQ(r.code, 1) << r.err;
  std::string told;
  for (std::size_t n = 100; n < 100 + kB; ++n)
    told += "record " + std::to_string(n + 1) + ": RealName \"\" -> \"" + std::string(50, 'r') +
            "\", LordName \"\" -> \"" + std::string(20, 'l') + "\", Strength 0 -> " +
            std::to_string(n) + "\n";
  const std::string end = std::to_string(100 + kB);
  EXPECT_EQ(r.out, told + "records 101-" + end +
                       " of the backup past the database's end written back\n"
                       "records " +
                       std::to_string(101 + kB) +
                       "-5000 of the backup past the database's end not written: the "
                       "database's end moved meanwhile; restore again\n"
                       "restore: " +
                       std::to_string(kB) + " records written\n");
  std::vector<Record> now(backup.begin(), backup.begin() + 100 + kB);
  now.push_back(added);
  EXPECT_EQ(box.ReadDb(), e2e::Concat(now));
  EXPECT_EQ(JournalLines().size(), kB);
}

}  // namespace
}  // namespace vaskdb_test
