// One module directory shared at once by the Linux build, the Windows build
// under Wine and a game node that is no code of ours, as on a board with
// nodes on both systems. `make windows-test` runs it with both builds made:
// VASKDB_EXE names vaskdb.exe, WINE the emulator by its path, and
// WINEPREFIX the Windows build's prefix. Wine maps / as drive Z:, so the
// Windows build reaches the sandbox as Z:\tmp\....
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/editor_fixture.h"
#include "e2e_support/game_node.h"
#include "runtime/files.h"
#include "test_support/program.h"
#include "test_support/test_support.h"
#include "vaskdb_support/run.h"

namespace e2e {
namespace {

// The Windows build, as the environment names it.
struct WindowsBuild {
  std::string wine, vaskdb;
};

std::optional<WindowsBuild> FromEnvironment() {
  const char* wine = std::getenv("WINE");
  const char* vaskdb = std::getenv("VASKDB_EXE");
  if (wine == nullptr || vaskdb == nullptr) return std::nullopt;
  return WindowsBuild{wine, vaskdb};
}

// A Unix path as Wine names it.
std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// vaskdb.exe under Wine, to its end (at most two minutes).
vaskdb_test::Result RunWindows(const WindowsBuild& w, const std::vector<std::string>& args) {
  test_support::ProgramStart start;
  start.argv = {w.wine, w.vaskdb};
  start.argv.insert(start.argv.end(), args.begin(), args.end());
  start.stdin_devnull = true;
  start.capture = true;
  test_support::Program program(start);
  vaskdb_test::Result r;
  r.start_error = program.start_error();
  test_support::Captured output;
  if (!program.Collect(output, 120'000)) {
    r.start_error = "vaskdb.exe hangs";
    return r;
  }
  const test_support::ExitStatus st = program.Reap(true).value_or(test_support::ExitStatus{});
  r.code = st.exited ? st.code : 128 + st.signal;
  r.out = std::move(output.out);
  r.err = std::move(output.err);
  return r;
}

std::string Described(const vaskdb_test::Result& r) {
  return r.start_error + " exit code " + std::to_string(r.code) + ": " + r.out + r.err;
}

// The journal's lines' numbers, in file order.
std::vector<long long> Numbers(const std::string& journal) {
  std::vector<long long> seqs;
  const std::regex seq(R"(^\{"seq":(\d+),)");
  std::smatch m;
  std::istringstream lines(journal);
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, seq)) seqs.push_back(std::stoll(m[1]));
  return seqs;
}

class MixedSystemsTest : public EditorTest {
 protected:
  void SetUp() override {
    const std::optional<WindowsBuild> w = FromEnvironment();
    ASSERT_TRUE(w) << "WINE and VASKDB_EXE name the Windows build";
    windows_ = *w;
  }
  std::string Igm(const std::string& name) const { return box.igm() + "/" + name; }
  std::string Journal() const { return Igm("EXPTRADE.JNL"); }
  std::string JournalText() const {
    return Sandbox::Exists(Journal()) ? test_support::ReadFile(Journal()) : std::string();
  }
  std::size_t JournalLines() const { return Numbers(JournalText()).size(); }
  // The spellings of the journal in the module directory.
  std::vector<std::string> Journals() const {
    return runtime::EntriesInAnyCase(box.igm(), "EXPTRADE.JNL");
  }
  vaskdb_test::Result WindowsSet(const std::vector<std::string>& fields) const {
    std::vector<std::string> args = {"--dir", WinePath(Igm("")), "set"};
    args.insert(args.end(), fields.begin(), fields.end());
    return RunWindows(windows_, args);
  }

  WindowsBuild windows_;
};

// A lock in a spelling that is not the program's own holds either build
// off: 1.5 s on (half the time after which a lock is stale) it has written
// nothing; once the lock is gone it makes its change. The spellings: a game
// node's in lower case, and the data file's name as the Windows build has it
// when it does not find the file first.
TEST_F(MixedSystemsTest, EachBuildWaitsOnALockInAnotherLetterCase) {
  box.WriteDb({Record("Alice Jones", "Queen"), Record("Bob Smith", "Knave")});
  struct Case {
    const char* lock;
    bool windows;
  };
  const Case cases[] = {{"exptrade.dax", true},
                        {"ExpTrade.daX", true},
                        {"exptrade.dax", false},
                        {"ExpTrade.daX", false}};
  int charm = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.windows ? "vaskdb.exe" : "vaskdb") + " against " + c.lock);
    const std::string lock = Igm(c.lock);
    test_support::WriteFile(lock, "");
    const std::size_t before = JournalLines();
    const std::vector<std::string> set = {"2", "Charm=" + std::to_string(++charm)};
    vaskdb_test::Result result;
    std::thread run([&] {
      result = c.windows ? WindowsSet(set)
                         : vaskdb_test::Run({"--dir", box.igm(), "set", set[0], set[1]}, {});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(JournalLines(), before) << "written past the lock";
    std::remove(lock.c_str());
    run.join();
    EXPECT_EQ(result.code, 0) << Described(result);
    EXPECT_EQ(JournalLines(), before + 1);
    EXPECT_EQ(Record::FromBytes(box.ReadDb(), 1).GetS16(off::Charm), charm);
    EXPECT_EQ(box.LockFiles(), std::vector<std::string>{});
  }
}

// A run-time error inside the hold (what stands at the database's path is
// a directory: error 5 at the open, the lock already taken) ends vaskdb.exe
// with the lock given back, as on Linux.
TEST_F(MixedSystemsTest, TheWindowsBuildGivesTheLockBackAfterARunTimeError) {
  ASSERT_TRUE(std::filesystem::create_directory(box.Db()));
  const vaskdb_test::Result r = WindowsSet({"1", "Charm=7"});
  EXPECT_NE(r.code, 0) << Described(r);
  EXPECT_NE(r.err.find("Runtime error 5"), std::string::npos) << Described(r);
  EXPECT_EQ(box.LockFiles(), std::vector<std::string>{});
}

// Runs of one build's `set` until told to stop (and at least `least`),
// each a value of its own: record 2 and 3 in turn.
struct SetRuns {
  int sets = 0;
  std::vector<std::string> failures;
};

template <typename RunSet>
void SetUntil(const std::atomic<bool>& stop, int least, SetRuns& runs, RunSet run_set) try {
  while (!stop || runs.sets < least) {
    const vaskdb_test::Result r = run_set(runs.sets);
    if (r.code != 0)
      runs.failures.push_back("set " + std::to_string(runs.sets) + ": " + Described(r));
    ++runs.sets;
  }
} catch (const std::exception& e) {
  runs.failures.push_back(e.what());
}

int RecordOfSet(int i) {
  return 2 + i % 2;
}

// The last set of `runs` that went to record `record`, or -1.
int LastSetOn(const SetRuns& runs, int record) {
  for (int i = runs.sets - 1; i >= 0; --i)
    if (RecordOfSet(i) == record) return i;
  return -1;
}

// The editor edits Strength, Defense and Charm of record 2; the Linux
// vaskdb sets HitMax and Elixirs, vaskdb.exe Wisdom and ExpLimit of records
// 2 and 3 in turn; the game node counts its visits and gems on record 2,
// its lock in lower case. Nothing may be lost, no lock be left, and the one
// journal numbers every change of both builds without a gap.
TEST_F(MixedSystemsTest, BothBuildsTheEditorAndAForeignNodeLoseNothing) {
  const ScopedUmask umask_022(022);
  const Record first("Alice Jones", "Queen"), last("Carl Brewer", "Crow");
  const Record shared = Record("Gina Gamer", "`5Gem").S32(off::ExpLimit, 5).U8(off::Naughty, 1);
  const Record third = Record("Nick Newday", "Dawn").S16(off::HitMax, 7);
  StartEditor({first, shared, third, last});
  box.OpenToAll();  // the node's user must reach and write the database
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 4));

  GameNode::Turns turns{box.Db(), 1};
  turns.lock = Igm("exptrade.dax");
  GameNode node(turns, box.root() + "/node.txt");
  ASSERT_TRUE(node.Running()) << node.Output();

  std::atomic<bool> stop{false};
  SetRuns linux_runs, windows_runs;
  std::thread linux_sets([&] {
    SetUntil(stop, 10, linux_runs, [&](int i) {
      return vaskdb_test::Run(
          {"--dir", box.igm(), "set", std::to_string(RecordOfSet(i)),
           "HitMax=" + std::to_string(100 + i), "Elixirs=" + std::to_string(200 + i)},
          {});
    });
  });
  std::thread windows_sets([&] {
    SetUntil(stop, 12, windows_runs, [&](int i) {
      return WindowsSet({std::to_string(RecordOfSet(i)), "Wisdom=" + std::to_string(300 + i),
                         "ExpLimit=" + std::to_string(400 + i)});
    });
  });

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
  constexpr int kEdits = 30;
  int16_t edited[3] = {0, 0, 0};
  for (int i = 0; i < kEdits; ++i) {
    const Edited& e = kEdited[i % 3];
    const std::string value = std::to_string(500 + i);
    SCOPED_TRACE("edit " + std::to_string(i) + ": " + e.title + value);
    s->Type(e.key);
    if (!s->WaitForText(e.title, 30'000)) break;
    s->Type(value + "\r");
    if (!s->WaitFor(
            [&] {
              return !s->ScreenContains(e.title) && s->Text(e.col, e.row, 6) == value + "   ";
            },
            value + " on the screen", 30'000)) {
      ADD_FAILURE() << s->Dump();
      break;
    }
    edited[i % 3] = static_cast<int16_t>(500 + i);
  }
  stop = true;
  linux_sets.join();
  windows_sets.join();
  const bool node_ran_throughout = node.Running();
  node.Stop();
  const auto st = node.Wait(30'000);
  ASSERT_TRUE(st && st->exited && st->code == 128 + SIGTERM)
      << (st ? st->ToString() : "still running") << ": " << node.Output();
  EXPECT_TRUE(node_ran_throughout) << node.Output();
  EXPECT_EQ(linux_runs.failures, std::vector<std::string>{});
  EXPECT_EQ(windows_runs.failures, std::vector<std::string>{});
  const auto report = node.Report();
  ASSERT_TRUE(report) << node.Output();
  EXPECT_GT(report->turns, 100) << "too few turns to overlap the others";

  QuitNormally();

  // Every side's last value of its own fields stands.
  const Bytes file = box.ReadDb();
  ASSERT_EQ(file.size(), 4 * kRecordSize);
  EXPECT_EQ(Record::FromBytes(file, 0), first);
  EXPECT_EQ(Record::FromBytes(file, 3), last);
  const Record two = Record::FromBytes(file, 1), three = Record::FromBytes(file, 2);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(two.GetS16(kEdited[k].offset), edited[k]) << k;
  EXPECT_EQ(two.GetS32(off::GemsTraded), report->turns) << "a turn of the node was lost";
  EXPECT_EQ(two.GetU8(off::Visits), report->turns % 256);
  for (const auto& [record, got] : {std::pair{2, two}, std::pair{3, three}}) {
    SCOPED_TRACE("record " + std::to_string(record));
    const int l = LastSetOn(linux_runs, record), w = LastSetOn(windows_runs, record);
    ASSERT_GE(l, 0);
    ASSERT_GE(w, 0);
    EXPECT_EQ(got.GetS16(off::HitMax), 100 + l);
    EXPECT_EQ(got.GetS32(off::Elixirs), 200 + l);
    EXPECT_EQ(got.GetS32(off::Wisdom), 300 + w);
    EXPECT_EQ(got.GetS32(off::ExpLimit), 400 + w);
  }

  // No lock in any letter case, and one journal numbering every change of
  // both builds from 1 without a gap.
  EXPECT_EQ(box.LockFiles(), std::vector<std::string>{});
  EXPECT_EQ(Journals(), std::vector<std::string>{"EXPTRADE.JNL"});
  const std::string journal = JournalText();
  const std::vector<long long> seqs = Numbers(journal);
  EXPECT_EQ(seqs.size(), static_cast<std::size_t>(kEdits + linux_runs.sets + windows_runs.sets));
  for (std::size_t i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], static_cast<long long>(i + 1));
  const auto count = [&](const std::string& text) {
    long long n = 0;
    for (std::size_t at = journal.find(text); at != std::string::npos;
         at = journal.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(R"("new":{"HitMax")"), linux_runs.sets);
  EXPECT_EQ(count(R"("new":{"ExpLimit")") + count(R"("new":{"Wisdom")"), windows_runs.sets);
  EXPECT_EQ(count(R"("program":"korvalin")"), kEdits);
}

}  // namespace
}  // namespace e2e
