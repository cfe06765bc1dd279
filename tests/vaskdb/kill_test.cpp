// SIGKILL at random points of set, newday --all and import: the journal
// stays readable by history, and every record the file holds is what the
// journal says, apart from the one change in flight at the kill: one write
// of the database, a record or a batch, whose lines had not gone out yet.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "runtime/clock.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

constexpr int kRecords = 600;
constexpr int kRuns = 39;  // three to measure, the rest killed
// On a loaded machine a kill timed from the first runs can fall before the
// changes or after the end; the test goes on until three kills fell inside
// the changes, and fails only when that takes more than this many runs.
constexpr int kMostRuns = 240;
constexpr int kMidwayKills = 3;

playerdb::Potions_Info AsRecord(const Bytes& file, std::size_t n) {
  playerdb::Potions_Info r;
  std::copy(file.begin() + static_cast<std::ptrdiff_t>(n * e2e::kRecordSize),
            file.begin() + static_cast<std::ptrdiff_t>((n + 1) * e2e::kRecordSize), r.raw.begin());
  return r;
}

class KillTest : public VaskdbTest {};

TEST_F(KillTest, AKillNeverLeavesAChangeTheJournalDoesNotAccountFor) {
  box.WriteDb(std::vector<Record>(kRecords, Record("P", "P").U8(off::Love, 1)));
  std::string csv = "record,Love,Charm\n";
  for (int i = 1; i <= kRecords; ++i)
    csv += std::to_string(i) + ",7," + std::to_string(i % 100) + "\n";
  const std::string import_file = box.root() + "/edit.csv";
  e2e::Sandbox::WriteFile(import_file, csv);

  std::mt19937 rng(20261222);
  Bytes before = box.ReadDb();
  std::size_t journalled = 0;  // entries the last check accounted for
  int killed_midway = 0;       // kills after a change was made
  int64_t took_us[3] = {0, 0, 0};
  int k = 0;
  for (; k < kRuns || (killed_midway < kMidwayKills && k < kMostRuns); ++k) {
    std::vector<std::string> args;
    switch (k % 3) {
      case 0:
        args = {"set", std::to_string(1 + rng() % kRecords),
                "Strength=" + std::to_string(rng() % 32000)};
        break;
      case 1:
        args = {"newday", "--all"};
        break;
      default:
        args = {"import", import_file};
        break;
    }
    RunOptions opt;
    opt.cwd = box.run();
    // Each command's first run goes to its end and tells how long one takes
    // here (a sanitizer build starts far slower); the later ones are killed
    // at a random point of that time, past the first quarter, where start-up
    // gives way to the changes.
    const auto started = std::chrono::steady_clock::now();
    Child c(args, opt);
    const int kind = k % 3;
    if (took_us[kind] > 0) {
      const int64_t span = took_us[kind] * 3 / 4 + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(
          took_us[kind] / 4 + static_cast<int64_t>(rng() % static_cast<uint64_t>(span))));
      c.Kill(SIGKILL);
    }
    const Result r = c.Finish();
    const int64_t ran_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    // A run that ended before its kill tells a shorter time for the next.
    if (took_us[kind] == 0 || (r.code == 0 && ran_us < took_us[kind])) took_us[kind] = ran_us;
    // A kill leaves the lock behind, as it would for the game: this test
    // plays the sysop who removes it, rather than wait three seconds.
    for (const std::string& lock : box.LockFiles()) ::unlink(lock.c_str());

    const Result h = V({"history", "--format=json"});
    ASSERT_EQ(h.code, 0) << h.err;

    // Replay the lines written since the last look onto the file as it was.
    runtime::SystemClock clock;  // read in a hold of the lock, beside holders
    const playerdb::JournalRead read = playerdb::ReadJournal(clock, box.Db());
    ASSERT_GE(read.entries.size(), journalled);
    std::vector<playerdb::Potions_Info> replay;
    for (std::size_t n = 0; n < kRecords; ++n) replay.push_back(AsRecord(before, n));
    for (std::size_t i = journalled; i < read.entries.size(); ++i) {
      const playerdb::Entry& e = read.entries[i];
      ASSERT_LE(e.record, static_cast<uint64_t>(kRecords));
      for (const playerdb::FieldChange& ch : e.changes) {
        ASSERT_EQ(playerdb::ValueOf(replay[e.record - 1], *ch.layout), ch.old_value)
            << "entry #" << e.seq << " " << ch.layout->name;
        playerdb::SetValue(replay[e.record - 1], *ch.layout, ch.new_value);
      }
    }
    const Bytes now = box.ReadDb();
    ASSERT_EQ(now.size(), before.size());
    // The change in flight is one write of the database: one record, or
    // one batch of an updating walk written in one call.
    std::vector<std::size_t> unaccounted;
    for (std::size_t n = 0; n < kRecords; ++n)
      if (!playerdb::Changes(replay[n], AsRecord(now, n)).empty()) unaccounted.push_back(n);
    if (!unaccounted.empty()) {
      EXPECT_LT(unaccounted.back() - unaccounted.front(), playerdb::kUpdateBatchRecords)
          << unaccounted.size() << " records unaccounted for after killing " << args[0] << " (run "
          << k << ")";
      if (args[0] == "set") {
        EXPECT_EQ(unaccounted.size(), 1u);
      }
    }
    killed_midway += r.code == 128 + SIGKILL && read.entries.size() > journalled;
    journalled = read.entries.size();
    before = now;
  }
  // Kills fell inside the runs, after some changes and before the last.
  EXPECT_GE(killed_midway, kMidwayKills) << "in " << k << " runs";
  runtime::SystemClock clock;  // read in a hold of the lock, beside holders
  const playerdb::JournalRead read = playerdb::ReadJournal(clock, box.Db());
  EXPECT_GT(read.entries.size(), 100u);
}

}  // namespace
}  // namespace vaskdb_test
