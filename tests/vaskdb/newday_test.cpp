// newday: the New Day rules of key *, and what they reset; every number
// checked first, and a change that a closed output, a signal or a short
// write cannot leave half done.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "vaskdb_support/fixture.h"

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

// The walk's report, made apart from the records it changed, says what
// the named records' reports say, line for line: values at each width's
// extremes, a rule on either side of 0, flags of any byte, nothing to reset.
TEST_F(NewDayTest, TheWalksReportIsThatOfEachRecordNamed) {
  std::vector<Record> records = {
      Record("Pat Player", "`4Pat")
          .U8(off::PlayNum, 255)
          .U8(off::Visits, 9)
          .U8(off::Love, 10)
          .U8(off::Spartan, 100)
          .S16(off::Adoptions, -32768)
          .S16(off::HitMax, 32767)
          .S32(off::GemsTraded, std::numeric_limits<int32_t>::min())
          .S32(off::ExpLimit, std::numeric_limits<int32_t>::max())
          .S32(off::Wisdom, -1)
          .U8(off::Naughty, 255),
      Record("Rita Rest", "Rita").U8(off::PlayNum, 160),
      Record("Cap", "Cap").U8(off::PlayNum, 161).U8(off::PotionsBan, 2).S32(off::ExpTraded, 99),
      Record("", "").S16(off::Strength, -2).S16(off::Defense, 1).S32(off::Elixirs, 1000000000),
  };
  // And a sample of every kind of player, through several batches.
  ASSERT_EQ(
      std::system((std::string(MKPLAYERS_BINARY) + " " + box.Db() + " 300 9 >/dev/null").c_str()),
      0);
  const Bytes sample = box.ReadDb();
  for (int i = 0; i < 300; ++i) records.push_back(Record::FromBytes(sample, i));
  std::vector<std::string> numbers = {"newday"};
  for (std::size_t i = 1; i <= records.size(); ++i) numbers.push_back(std::to_string(i));

  box.WriteDb(records);
  const Result named = V(numbers);
  ASSERT_EQ(named.code, 0) << named.err;
  const Bytes after = box.ReadDb();
  box.WriteDb(records);
  const Result all = V({"newday", "--all"});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(box.ReadDb(), after);
  // The named report tells the records it left alone; the walk counts them.
  std::string want;
  for (std::size_t at = 0; at < named.out.size();) {
    const std::size_t end = named.out.find('\n', at) + 1;
    const std::string line = named.out.substr(at, end - at);
    if (line.find(": nothing to reset") == std::string::npos) want += line;
    at = end;
  }
  want += "newday: " + std::to_string(records.size()) + " records, ";
  EXPECT_EQ(all.out.substr(0, want.size()), want);
}

// Every record number is checked before anything is written: one that is
// not in the file leaves the whole file as it was, each such number told.
struct MissingCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

class NewDayMissingTest : public VaskdbTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(NewDayMissingTest, NothingIsWritten) {
  std::vector<Record> five;
  for (int i = 0; i < 5; ++i) five.push_back(Record("A", "A").U8(off::Love, 1));
  box.WriteDb(five);
  const Bytes before = box.ReadDb();
  std::vector<std::string> args = {"newday"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Result r = V(args);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_TRUE(box.LockFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NewDayMissingTest,
    ::testing::Values(
        MissingCase{"LastMissing", {"2", "41"}, "vaskdb: no record 41 in the database\n"},
        MissingCase{"FirstMissing", {"6", "1"}, "vaskdb: no record 6 in the database\n"},
        MissingCase{"Several",
                    {"1", "7", "5", "9"},
                    "vaskdb: no record 7 in the database\n"
                    "vaskdb: no record 9 in the database\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records that New Day changes, one line of output each, over many batches.
std::vector<Record> Lovers(std::size_t n) {
  return std::vector<Record>(n, Record("Lee Lover", "Lee").U8(off::Love, 1));
}

// A reader that goes away does not stop the change: every record is reset,
// nothing more is written, and the end is quiet with 141.
TEST_F(NewDayTest, ClosedOutputFinishesTheChangeThenEnds141) {
  const std::size_t n = playerdb::kUpdateBatchRecords * 40 + 3;
  box.WriteDb(Lovers(n));
  RunOptions opt;
  opt.read_limit = 100;
  const Result r = V({"newday", "--all"}, opt);
  EXPECT_EQ(r.code, 128 + SIGPIPE);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(box.ReadDb(), e2e::Concat(std::vector<Record>(n, Record("Lee Lover", "Lee"))));
  EXPECT_TRUE(box.LockFiles().empty());
}

// Another failed output, a full disk, is told after the change is done,
// with its run-time error.
TEST_F(NewDayTest, FullOutputFinishesTheChangeThenEnds101) {
  const std::size_t n = playerdb::kUpdateBatchRecords * 10;
  box.WriteDb(Lovers(n));
  const std::string err = box.root() + "/err.txt";
  const int status = std::system(
      ("cd " + box.run() + " && " + VASKDB_BINARY + " newday --all >/dev/full 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  const Bytes said = e2e::Sandbox::ReadFile(err);
  EXPECT_EQ(std::string(said.begin(), said.end()).substr(0, 44),
            "vaskdb: Runtime error 101 at write: standard");
  EXPECT_EQ(box.ReadDb(), e2e::Concat(std::vector<Record>(n, Record("Lee Lover", "Lee"))));
  EXPECT_TRUE(box.LockFiles().empty());
}

// A signal stops the walk between two batches, with the lock free, and
// standard error says how far it got: those records are reset, the rest
// untouched. The output is never read until then, so the walk stalls on
// its full pipe long before the end and the signal comes before it.
TEST_F(NewDayTest, ASignalStopsBetweenBatchesAndSaysHowFar) {
  const std::size_t n = playerdb::kUpdateBatchRecords * 8;
  box.WriteDb(Lovers(n));
  const Bytes before = box.ReadDb();
  RunOptions opt;
  opt.cwd = box.run();
  Child c({"newday", "--all"}, opt);
  // The first batch is written before the signal.
  for (int i = 0; i < 5000 && box.ReadDb()[off::Love] != 0; ++i) usleep(1000);
  ASSERT_EQ(box.ReadDb()[off::Love], 0) << "the walk never started";
  kill(c.pid(), SIGTERM);
  const Result r = c.Finish();
  EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
  const std::string head = "vaskdb: stopped by a signal: records 1-";
  ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err;
  const std::size_t done = std::stoul(r.err.substr(head.size()));
  EXPECT_EQ(r.err, head + std::to_string(done) + " of " + std::to_string(n) + " reset\n");
  EXPECT_EQ(done % playerdb::kUpdateBatchRecords, 0u) << "stopped inside a batch";
  ASSERT_LT(done, n);
  const Bytes after = box.ReadDb();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    ASSERT_EQ(Record::FromBytes(after, i).GetU8(off::Love), i < done ? 0 : 1);
  }
  EXPECT_TRUE(box.LockFiles().empty());
}

// The same for records given by number: standard error names those reset
// and those left, in the order given.
TEST_F(NewDayTest, ASignalStopsAListAndSaysWhichWereReset) {
  const std::size_t n = 3000;  // far more output than a pipe holds
  box.WriteDb(Lovers(n));
  std::vector<std::string> args = {"newday"};
  for (std::size_t i = 1; i <= n; ++i) args.push_back(std::to_string(i));
  RunOptions opt;
  opt.cwd = box.run();
  Child c(args, opt);
  for (int i = 0; i < 5000 && box.ReadDb()[off::Love] != 0; ++i) usleep(1000);
  ASSERT_EQ(box.ReadDb()[off::Love], 0) << "newday never started";
  kill(c.pid(), SIGTERM);
  const Result r = c.Finish();
  EXPECT_EQ(r.code, 128 + SIGTERM) << r.err.substr(0, 200);
  const std::size_t semicolon = r.err.find("; ");
  ASSERT_NE(semicolon, std::string::npos) << r.err.substr(0, 200);
  const std::size_t done =
      static_cast<std::size_t>(std::count(r.err.begin(), r.err.begin() + semicolon, ',')) + 1;
  ASSERT_GT(done, 0u);
  ASSERT_LT(done, n);
  std::string reset, left;
  for (std::size_t i = 1; i <= done; ++i) reset += (i == 1 ? "" : ", ") + std::to_string(i);
  for (std::size_t i = done + 1; i <= n; ++i)
    left += (i == done + 1 ? "" : ", ") + std::to_string(i);
  EXPECT_EQ(r.err, "vaskdb: stopped by a signal: records " + reset + " reset; " + left +
                       " left as they were\n");
  const Bytes after = box.ReadDb();
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    ASSERT_EQ(Record::FromBytes(after, i).GetU8(off::Love), i < done ? 0 : 1);
  }
  EXPECT_TRUE(box.LockFiles().empty());
}

// A write cut short by the file size limit: the batches before it are
// reset, its own batch and those after are as they were, and the end is
// the disk write error with no lock left.
TEST_F(NewDayTest, AShortWriteLeavesItsBatchAsItWas) {
  const std::size_t batch = playerdb::kUpdateBatchRecords, n = batch * 4;
  box.WriteDb(Lovers(n));
  const Bytes before = box.ReadDb();
  RunOptions opt;
  opt.file_size_limit = (batch * 2 + batch / 2) * playerdb::kRecordSize + 50;
  const Result r = V({"newday", "--all"}, opt);
  EXPECT_EQ(r.code, 101) << r.err;
  // The journal, written ahead, meets the limit first and says so too.
  EXPECT_NE(r.err.find("vaskdb: Runtime error 101 at write: " + box.Db()), std::string::npos)
      << r.err;
  const Bytes after = box.ReadDb();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    ASSERT_EQ(Record::FromBytes(after, i).GetU8(off::Love), i < batch * 2 ? 0 : 1);
  }
  EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(batch * 2 * playerdb::kRecordSize),
                  after.end()),
            Bytes(before.begin() + static_cast<std::ptrdiff_t>(batch * 2 * playerdb::kRecordSize),
                  before.end()));
  EXPECT_TRUE(box.LockFiles().empty());
}

}  // namespace
}  // namespace vaskdb_test
