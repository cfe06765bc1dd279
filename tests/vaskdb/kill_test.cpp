// SIGKILL at random points of the commands that walk the whole database in
// batches, on a file of several batches: the journal stays readable by
// history, and every field the file holds changed is accounted for by a
// line, whenever the kill came. The lines are written ahead of their batch,
// so the only lines the file may not bear out are those of the one batch in
// flight at the kill, and the file then holds their old values.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "runtime/clock.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// Four batches of an updating walk, the last one short.
constexpr std::size_t kRecords = 3 * playerdb::kUpdateBatchRecords + 500;
// Each command's first run goes to its end and tells how long one takes;
// the later ones are killed. On a loaded machine a kill timed from the first
// run can fall before the changes or after the end; each command goes on
// until this many kills fell inside its changes, and fails only when that
// takes more than kMostRuns runs.
constexpr int kRuns = 16;
constexpr int kMostRuns = 80;
constexpr int kMidwayKills = 6;

// Record `n` of `file`; past its end, all zero bytes, as the journal tells
// of a record appended.
playerdb::Potions_Info AsRecord(const Bytes& file, std::size_t n) {
  playerdb::Potions_Info r;
  if ((n + 1) * e2e::kRecordSize > file.size()) return r;
  std::copy(file.begin() + static_cast<std::ptrdiff_t>(n * e2e::kRecordSize),
            file.begin() + static_cast<std::ptrdiff_t>((n + 1) * e2e::kRecordSize), r.raw.begin());
  return r;
}

void SetAll(Bytes& file, std::size_t at, uint8_t v) {
  for (std::size_t n = 0; n < file.size() / e2e::kRecordSize; ++n)
    file[n * e2e::kRecordSize + at] = v;
}

// A command killed again and again, and what the game plays before each run
// so that the run has changes to make: `play` changes the file as it is
// (its bytes; `run` counts the runs).
struct Killed {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the sandbox's root
  void (*play)(Bytes& file, int run, const std::string& root);
};

std::string Rooted(const std::string& arg, const std::string& root) {
  return arg[0] == '@' ? root + arg.substr(1) : arg;
}

const Killed kKilled[] = {
    {"newday",
     {"newday", "--all"},
     [](Bytes& file, int run, const std::string&) {
       SetAll(file, off::Love, static_cast<uint8_t>(1 + run % 5));
       SetAll(file, off::Visits, static_cast<uint8_t>(1 + run % 7));
     }},
    {"import",
     {"import", "@/edit.csv"},
     [](Bytes&, int run, const std::string& root) {
       std::string csv = "record,Love\n";
       for (std::size_t i = 1; i <= kRecords; ++i)
         csv += std::to_string(i) + "," + std::to_string(1 + (run + i) % 9) + "\n";
       e2e::Sandbox::WriteFile(root + "/edit.csv", csv);
     }},
    {"restore",
     {"restore", "@/backup.dat", "--yes"},
     [](Bytes& file, int run, const std::string&) {
       SetAll(file, off::Horses, static_cast<uint8_t>(1 + run % 3));
     }},
    // The file cut to a few hundred records: the restore appends the rest,
    // three batches and more.
    {"restore_cut",
     {"restore", "@/backup.dat", "--yes"},
     [](Bytes& file, int run, const std::string&) {
       file.resize((100 + static_cast<std::size_t>(run) * 37 % 400) * e2e::kRecordSize);
       SetAll(file, off::Horses, static_cast<uint8_t>(1 + run % 3));
     }},
};

class KillTest : public VaskdbTest, public ::testing::WithParamInterface<Killed> {};

TEST_P(KillTest, EveryChangedFieldIsAccountedForByALine) {
  const Killed& cmd = GetParam();
  box.WriteDb(std::vector<Record>(kRecords, Record("P", "P")));
  // The backup a restore goes back to: the records as they started.
  ASSERT_EQ(V({"backup", box.root() + "/backup.dat"}).code, 0);
  std::vector<std::string> args;
  for (const std::string& a : cmd.args) args.push_back(Rooted(a, box.root()));

  std::mt19937 rng(20261231);
  int killed_midway = 0;  // kills after some changes and before the last
  int64_t took_us = 0;
  int k = 0;
  for (; k < kRuns || (killed_midway < kMidwayKills && k < kMostRuns); ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    // The game plays, with no command running.
    Bytes before = box.ReadDb();
    cmd.play(before, k, box.root());
    box.WriteFile(box.Db(), before);

    RunOptions opt;
    opt.cwd = box.run();
    const auto started = std::chrono::steady_clock::now();
    Child c(args, opt);
    if (took_us > 0) {
      // Past the first quarter, where start-up gives way to the changes.
      const int64_t span = took_us * 3 / 4 + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(
          took_us / 4 + static_cast<int64_t>(rng() % static_cast<uint64_t>(span))));
      c.Kill(SIGKILL);
    }
    const Result r = c.Finish();
    const int64_t ran_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    if (took_us == 0) {
      ASSERT_EQ(r.code, 0) << r.err;
    }
    // A run that ended before its kill tells a shorter time for the next.
    if (took_us == 0 || (r.code == 0 && ran_us < took_us)) took_us = ran_us;
    // A kill leaves the lock behind, as it would for the game: this test
    // plays the sysop who removes it, rather than wait three seconds.
    for (const std::string& lock : box.LockFiles()) ::unlink(lock.c_str());

    const Result h = V({"history", "--format=json"});
    ASSERT_EQ(h.code, 0) << h.err;
    runtime::SystemClock clock;  // read in a hold of the lock, beside holders
    const playerdb::JournalRead read = playerdb::ReadJournal(clock, box.Db());
    // A kill inside the journal's write leaves a torn line, which is no
    // entry, and its batch unwritten.
    ASSERT_LE(read.skipped, 1u);

    // The lines this run wrote, by record and field.
    std::vector<const playerdb::Entry*> lines;
    std::map<std::pair<uint64_t, std::string>, const playerdb::FieldChange*> told;
    for (const playerdb::Entry& e : read.entries) {
      lines.push_back(&e);
      for (const playerdb::FieldChange& ch : e.changes) {
        const bool once = told.emplace(std::pair{e.record, ch.layout->name}, &ch).second;
        ASSERT_TRUE(once) << "record " << e.record << " " << ch.layout->name << " told twice";
      }
    }
    const Bytes now = box.ReadDb();
    // Records are only ever appended, from the backup.
    ASSERT_GE(now.size(), before.size());
    ASSERT_LE(now.size(), kRecords * e2e::kRecordSize);
    if (r.code == 0) {
      EXPECT_EQ(now.size(), kRecords * e2e::kRecordSize) << "a restore that ended left a cut file";
    }
    // Every field the file holds changed has its line, from what it was to
    // what it is.
    for (std::size_t n = 0; n < now.size() / e2e::kRecordSize; ++n)
      for (const playerdb::FieldChange& ch :
           playerdb::Changes(AsRecord(before, n), AsRecord(now, n))) {
        const auto it = told.find({n + 1, ch.layout->name});
        ASSERT_NE(it, told.end()) << "record " << n + 1 << " " << ch.layout->name
                                  << " changed without a line, after " << r.code;
        EXPECT_EQ(it->second->old_value, ch.old_value) << "record " << n + 1;
        EXPECT_EQ(it->second->new_value, ch.new_value) << "record " << n + 1;
      }
    // Lines the file does not bear out: the last ones, of one batch, whose
    // records still hold their old values.
    std::size_t borne = lines.size();
    while (borne > 0) {
      const playerdb::Entry& e = *lines[borne - 1];
      const playerdb::Potions_Info at = AsRecord(now, e.record - 1);
      if (playerdb::ValueOf(at, *e.changes.front().layout) == e.changes.front().new_value) break;
      for (const playerdb::FieldChange& ch : e.changes)
        EXPECT_EQ(playerdb::ValueOf(at, *ch.layout), ch.old_value) << "entry #" << e.seq;
      --borne;
    }
    for (std::size_t i = 0; i < borne; ++i)
      for (const playerdb::FieldChange& ch : lines[i]->changes)
        EXPECT_EQ(playerdb::ValueOf(AsRecord(now, lines[i]->record - 1), *ch.layout), ch.new_value)
            << "entry #" << lines[i]->seq << " is not borne out, nor one of the last batch";
    if (borne < lines.size()) {
      EXPECT_NE(r.code, 0) << "a run that ended has lines the file does not bear out";
      EXPECT_LT(lines.back()->record - lines[borne]->record, playerdb::kUpdateBatchRecords);
    }
    if (::testing::Test::HasFailure()) return;
    killed_midway += r.code == 128 + SIGKILL && !lines.empty();
    // The next run starts a journal afresh: each look reads only its own.
    for (int part = 0; part <= playerdb::kJournalParts; ++part)
      ::unlink(
          (part == 0 ? playerdb::JournalPath(box.Db()) : playerdb::JournalPartPath(box.Db(), part))
              .c_str());
  }
  EXPECT_GE(killed_midway, kMidwayKills) << "in " << k << " runs";
}

INSTANTIATE_TEST_SUITE_P(Commands, KillTest, ::testing::ValuesIn(kKilled),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaskdb_test
