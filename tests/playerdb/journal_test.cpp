// The journal of changes: one line per changed record in the write's hold,
// its format, its sequence across processes and rotations, a torn line, and
// a journal that cannot be written.
#include "playerdb/journal.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <random>
#include <regex>

#include "playerdb/journal_identity.h"
#include "playerdb/json.h"
#include "playerdb_test.h"
#include "runtime/files.h"
#include "runtime/signals.h"
#include "test_support/children.h"

namespace playerdb::testing {
namespace {

// The journal's notices: the trouble told, or what the holds pushed out,
// summed up.
std::function<void(const JournalNotice&)> Told(std::vector<std::string>& told) {
  return [&told](const JournalNotice& n) {
    if (!n.trouble.empty()) told.push_back(n.trouble);
  };
}
std::function<void(const JournalNotice&)> Dropping(std::optional<Dropped>& dropped) {
  return [&dropped](const JournalNotice& n) {
    if (n.dropped) AddDropped(dropped ? *dropped : dropped.emplace(), *n.dropped);
  };
}

class JournalTest : public DatabaseFixture {
 protected:
  JournalTest() { WriteRecords(300); }

  Database Db(Journal& j) { return Database(clock_, DbPath(), j); }
  std::string Jnl() const { return Dir() + "EXPTRADE.JNL"; }
  std::string Jn1() const { return Dir() + "EXPTRADE.JN1"; }
  std::vector<std::string> Lines(const std::string& path) const {
    std::vector<std::string> out;
    const std::string text = test_support::ReadFile(path);
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  static void SetStrength(Database& db, uint64_t n, int32_t v) {
    ASSERT_TRUE(db.Update(n, [&](Potions_Info& r) { r.SetNum(Fld::Strength, v); }));
  }
};

TEST_F(JournalTest, OneLineForAChangeWithItsChangedFieldsOnly) {
  Journal j("vaskdb");
  Database db = Db(j);
  ASSERT_TRUE(db.Update(4, [](Potions_Info& r) {
    r.SetNum(Fld::Strength, 250);
    r.SetStr(Fld::LordName, "`%B\x82\"b\\");  // é, a quote and a backslash
    r.SetNum(Fld::Naughty, 7);
  }));
  const std::vector<std::string> lines = Lines(Jnl());
  ASSERT_EQ(lines.size(), 1u);
  const std::regex head(
      R"(\{"seq":1,"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","program":"vaskdb","user":"[^"]+","host":"[^"]*","record":5,)");
  EXPECT_TRUE(std::regex_search(lines[0], head)) << lines[0];
  EXPECT_NE(lines[0].find(R"("old":{"LordName":"","Strength":4,"Naughty":0},)"
                          R"("new":{"LordName":"`%Bé\"b\\","Strength":250,"Naughty":7}})"),
            std::string::npos)
      << lines[0];
  // The line reads back as it was meant.
  const std::optional<Entry> e = ParseEntry(lines[0]);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->record, 5u);
  ASSERT_EQ(e->changes.size(), 3u);
  EXPECT_EQ(e->changes[0].new_value.str, "`%B\x82\"b\\");
  EXPECT_EQ(e->changes[1].old_value.num, 4);
  EXPECT_FALSE(e->undoes);
}

TEST_F(JournalTest, TheUserIsTheEffectiveUsersNameInThePasswordFile) {
  Journal j("vaskdb");
  Database db = Db(j);
  SetStrength(db, 0, 9);
  const std::optional<Entry> e = ParseEntry(Lines(Jnl()).at(0));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->user, UserNameIn("/etc/passwd", geteuid()));
  // Where the C library finds the user in that file too, the two agree.
  std::vector<char> buf(65536);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      ("\n" + test_support::ReadFile("/etc/passwd"))
              .find("\n" + std::string(found->pw_name) + ":") != std::string::npos) {
    EXPECT_EQ(e->user, found->pw_name);
  }
}

TEST_F(JournalTest, UserNamesFromAPasswordFile) {
  const std::string passwd = Dir() + "passwd";
  // A line long enough that a reader of 1,023-byte pieces would take its
  // second piece, "evil:x:1001:...", for a line of user 1001.
  const std::string long_gecos = std::string(1023 - 14, 'g') + "evil:x:1001:1001::/:/bin/sh";
  test_support::WriteFile(passwd,
                          "root:x:0:0:root:/root:/bin/bash\n"
                          ":x:7:7::/:/bin/sh\n"
                          "mallory:x:5:5:" +
                              long_gecos +
                              "\n"
                              "sysop:x:1001:1001:Sysop:/home/sysop:/bin/sh\n"
                              "bbs:x:10010:10010::/:/bin/sh");
  const struct {
    uint32_t uid;
    const char* want;
  } cases[] = {
      {0, "root"},    {1001, "sysop"}, {10010, "bbs"},  // the last line has no line end
      {5, "mallory"}, {7, "7"},                         // a line with no name
      {100, "100"},   {10, "10"},                       // no such user
  };
  for (const auto& c : cases) EXPECT_EQ(UserNameIn(passwd, c.uid), c.want) << c.uid;
  EXPECT_EQ(UserNameIn(Dir() + "none", 1001), "1001");
}

TEST_F(JournalTest, NoLineForAWriteThatChangesNoValue) {
  Journal j("korvalin");
  Database db = Db(j);
  ASSERT_TRUE(db.Update(2, [](Potions_Info&) {}));
  // Bytes past a name's length are no part of its value.
  ASSERT_TRUE(db.Update(2, [](Potions_Info& r) { r.raw[40] = 'Z'; }));
  EXPECT_FALSE(runtime::EntryExists(Jnl()) && !test_support::ReadFile(Jnl()).empty());
}

TEST_F(JournalTest, SequenceGoesOnFromTheLastLineWhoeverWroteIt) {
  {
    Journal a("vaskdb");
    Database db = Db(a);
    SetStrength(db, 1, 10);
    SetStrength(db, 2, 20);
  }
  // Another process, later: it reads the last line, not a count of its own.
  Journal b("korvalin");
  Database db = Db(b);
  SetStrength(db, 3, 30);
  EXPECT_EQ(b.last_seq(), 3u);
  const JournalRead read = ReadJournal(clock_, DbPath());
  ASSERT_EQ(read.entries.size(), 3u);
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(read.entries[i].seq, i + 1);
  EXPECT_EQ(read.entries[2].program, "korvalin");
}

// One journal kept open in a long-lived process (the editor) while
// others write: each hold finds what they did since its own last line.
TEST_F(JournalTest, SequenceGoesOnPastWhatOthersDidBetweenTwoHolds) {
  Journal a("korvalin");
  Database da = Db(a);
  SetStrength(da, 1, 10);
  EXPECT_EQ(a.last_seq(), 1u);
  {
    // Another process appends.
    Journal b("vaskdb");
    Database db = Db(b);
    SetStrength(db, 2, 20);
  }
  SetStrength(da, 3, 30);
  EXPECT_EQ(a.last_seq(), 3u);
  {
    // Another process rotates the journal: a new file of that name.
    Journal b("vaskdb");
    b.SetLimit(10);
    Database db = Db(b);
    SetStrength(db, 4, 40);
    SetStrength(db, 5, 50);
  }
  ASSERT_TRUE(runtime::EntryExists(Jn1()));
  SetStrength(da, 6, 60);
  EXPECT_EQ(a.last_seq(), 6u);
  {
    // Someone puts a journal of the same size in its place.
    std::string text = test_support::ReadFile(Jnl());
    const std::size_t size = text.size();
    const std::string was = "{\"seq\":6,", now = "{\"seq\":9,";
    const std::size_t at = text.rfind(was);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, was.size(), now);
    ASSERT_EQ(text.size(), size);
    test_support::WriteFile(Dir() + "other", text);
    ASSERT_EQ(::rename((Dir() + "other").c_str(), Jnl().c_str()), 0);
  }
  SetStrength(da, 7, 70);
  EXPECT_EQ(a.last_seq(), 10u);
  {
    // ... or rewrites it in place, keeping its size. The status change
    // time is what tells: apart by more than any file system's tick.
    usleep(20000);
    std::string text = test_support::ReadFile(Jnl());
    const std::size_t size = text.size();
    const std::string was = "{\"seq\":10,", now = "{\"seq\":20,";
    const std::size_t at = text.rfind(was);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, was.size(), now);
    ASSERT_EQ(text.size(), size);
    {
      std::fstream f(Jnl(), std::ios::binary | std::ios::in | std::ios::out);
      f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ASSERT_EQ(test_support::ReadFile(Jnl()), text);
  }
  SetStrength(da, 8, 80);
  EXPECT_EQ(a.last_seq(), 21u);
}

TEST_F(JournalTest, SequenceFoundBehindALongTail) {
  // A last line far from the start: only the end of the file is read.
  std::string text(100000, ' ');
  text +=
      "\n{\"seq\":41,\"time\":\"2026-01-01T00:00:00.000Z\",\"record\":1,\"old\":{},\"new\":{}}\n";
  test_support::WriteFile(Jnl(), text);
  Journal j("vaskdb");
  Database db = Db(j);
  SetStrength(db, 0, 99);
  EXPECT_EQ(j.last_seq(), 42u);
}

TEST_F(JournalTest, EveryRecordOfAnUpdatingWalkInFileOrder) {
  Journal j("vaskdb");
  Database db = Db(j);
  db.UpdateWalk(0, [](uint64_t n, Potions_Info& r) {
    if (n % 7 != 0) return false;
    r.SetNum(Fld::Charm, 1);
    return true;
  });
  const JournalRead read = ReadJournal(clock_, DbPath());
  ASSERT_EQ(read.entries.size(), (300u + 6) / 7);
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    EXPECT_EQ(read.entries[i].seq, i + 1);
    EXPECT_EQ(read.entries[i].record, i * 7 + 1);
  }
}

TEST_F(JournalTest, RotatesPastItsLimitKeepingNineOlderPartsAndTellsWhatLeft) {
  std::optional<Dropped> dropped;
  Journal j("vaskdb", Dropping(dropped));
  j.SetLimit(2000);
  Database db = Db(j);
  // Some 8 lines a part: 150 lines fill the journal and its nine parts and
  // push the oldest out, more than once.
  for (int i = 0; i < 150; ++i) SetStrength(db, static_cast<uint64_t>(i), 1000 + i);
  for (int part = 1; part <= kJournalParts; ++part) {
    SCOPED_TRACE("part " + std::to_string(part));
    const std::string path = JournalPartPath(DbPath(), part);
    EXPECT_EQ(path, Dir() + "EXPTRADE.JN" + std::to_string(part));
    // Each part is at most the limit and one line past it.
    EXPECT_LT(test_support::ReadFile(path).size(), 2000u + 400u);
  }
  EXPECT_LT(test_support::ReadFile(Jnl()).size(), 2000u + 400u);
  // The part pushed out, moved aside in the hold, is gone after it.
  EXPECT_FALSE(runtime::EntryExists(JournalPartPath(DbPath(), kJournalParts) + "~"));
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_GE(read.entries.size(), 80u);
  // Oldest first, and what is left runs on without a gap to 150.
  for (std::size_t i = 1; i < read.entries.size(); ++i)
    EXPECT_EQ(read.entries[i].seq, read.entries[i - 1].seq + 1);
  EXPECT_EQ(read.entries.back().seq, 150u);
  const uint64_t oldest = read.entries.front().seq;
  ASSERT_GT(oldest, 1u);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->first, 1u);
  EXPECT_EQ(dropped->entries, oldest - 1);
  EXPECT_EQ(dropped->oldest_kept, oldest);
  EXPECT_EQ(dropped->oldest_time, read.entries.front().time);
}

TEST_F(JournalTest, ARotationThatPushesNothingOutTellsNothing) {
  std::optional<Dropped> dropped;
  Journal j("vaskdb", Dropping(dropped));
  j.SetLimit(2000);
  Database db = Db(j);
  for (int i = 0; i < 40; ++i) SetStrength(db, static_cast<uint64_t>(i), 1000 + i);
  ASSERT_TRUE(runtime::EntryExists(Jn1()));
  EXPECT_FALSE(dropped);
  EXPECT_EQ(ReadJournal(clock_, DbPath()).entries.size(), 40u);
}

// A writer that rotates the journal while history or undo reads it: the
// reader sees the parts as they were when it took them, each line once, and
// none of the older part lost.
TEST_F(JournalTest, ARotationWhileTheJournalIsReadNeitherRepeatsNorLosesAPart) {
  Journal j("vaskdb");
  j.SetLimit(2000);
  Database db = Db(j);
  int v = 0;
  // Past one rotation, so both parts hold lines, and up to the limit again.
  while (!runtime::EntryExists(Jn1()) || test_support::ReadFile(Jnl()).size() <= 2000) {
    SetStrength(db, static_cast<uint64_t>(v % 300), 1000 + v);
    ++v;
  }
  const std::vector<std::string> older = Lines(Jn1()), newer = Lines(Jnl());
  const uint64_t first = ParseEntry(older.front())->seq, last = *j.last_seq();
  // The next write rotates (the journal becomes the older part, a new one
  // starts); 20 writes rotate twice, the older part taken replaced too.
  for (const int writes : {1, 20}) {
    SCOPED_TRACE(std::to_string(writes) + " writes between the parts");
    int made = 0;
    const JournalRead read = ReadJournalAfter(clock_, DbPath(), [&] {
      for (; made < writes; ++made) SetStrength(db, static_cast<uint64_t>(made), 7 + made);
    });
    ASSERT_EQ(made, writes);
    EXPECT_EQ(read.skipped, 0u);
    std::vector<uint64_t> seqs, want;
    for (const Entry& e : read.entries) seqs.push_back(e.seq);
    for (uint64_t seq = first; seq <= last; ++seq) want.push_back(seq);
    EXPECT_EQ(seqs, want);
    EXPECT_FALSE(LockPresent());
    // Put the parts back as they were for the next case.
    std::string o, n;
    for (const std::string& l : older) o += l + "\n";
    for (const std::string& l : newer) n += l + "\n";
    for (int part = 2; part <= kJournalParts; ++part)
      ::unlink(JournalPartPath(DbPath(), part).c_str());
    test_support::WriteFile(Jn1(), o);
    test_support::WriteFile(Jnl(), n);
  }
}

TEST_F(JournalTest, ANewJournalGoesOnFromItsOlderPart) {
  Journal j("vaskdb");
  Database db = Db(j);
  SetStrength(db, 0, 1);
  SetStrength(db, 1, 2);
  ASSERT_EQ(::rename(Jnl().c_str(), Jn1().c_str()), 0);
  SetStrength(db, 2, 3);
  EXPECT_EQ(j.last_seq(), 3u);
}

// A new journal that holds no whole line yet (only a line torn by a full
// disk or a kill, or blank lines) still goes on from its older part: a
// number given twice would let undo take the wrong entry.
TEST_F(JournalTest, ANewJournalWithoutAWholeLineGoesOnFromItsOlderPart) {
  int v = 0;  // each write a change, so that each is journalled
  for (const char* start : {"", "\n\n", R"({"seq":3,"time":"2026-12-22T09:33)"}) {
    ::unlink(Jnl().c_str());
    ::unlink(Jn1().c_str());
    Journal j("vaskdb");
    Database db = Db(j);
    SetStrength(db, 0, ++v);
    SetStrength(db, 1, ++v);
    ASSERT_EQ(::rename(Jnl().c_str(), Jn1().c_str()), 0);
    test_support::WriteFile(Jnl(), start);
    SetStrength(db, 2, ++v);
    EXPECT_EQ(j.last_seq(), 3u) << "journal starting \"" << start << "\"";
  }
}

// The next number is greater than every number the journal holds, however
// far back its last whole line lies, and never a number past kMaxSeq.
std::string EntryLine(uint64_t seq) {
  return "{\"seq\":" + std::to_string(seq) +
         ",\"time\":\"2026-01-01T00:00:00.000Z\",\"record\":1,\"old\":{},\"new\":{}}\n";
}
std::string EntryLines(uint64_t from, uint64_t to) {
  std::string out;
  for (uint64_t seq = from; seq <= to; ++seq) out += EntryLine(seq);
  return out;
}

struct Numbering {
  const char* name;
  // The journal, and its parts from .JN1 on; "" for none.
  std::vector<std::string> files;
  // The journal is then made this long, its end a hole; 0 for not.
  uint64_t sparse_to;
  uint64_t next;
};

class NumberingTest : public JournalTest, public ::testing::WithParamInterface<Numbering> {};

TEST_P(NumberingTest, TheNextNumberIsGreaterThanAnyTheJournalHolds) {
  const Numbering& c = GetParam();
  for (std::size_t k = 0; k < c.files.size(); ++k) {
    const std::string path = k == 0 ? Jnl() : JournalPartPath(DbPath(), static_cast<int>(k));
    if (!c.files[k].empty()) test_support::WriteFile(path, c.files[k]);
  }
  if (c.sparse_to > 0) {
    ASSERT_EQ(::truncate(Jnl().c_str(), static_cast<off_t>(c.sparse_to)), 0);
  }
  std::vector<std::string> told;
  Journal j("vaskdb", Told(told));
  Database db = Db(j);
  SetStrength(db, 0, 77);
  EXPECT_EQ(told, std::vector<std::string>{});
  EXPECT_EQ(j.last_seq(), c.next);
  // The line itself says so, at the journal's end.
  const std::string text = test_support::ReadFile(Jnl());
  ASSERT_EQ(text.back(), '\n');
  const std::size_t end = text.size() - 1, before = text.rfind('\n', end - 1);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  const std::optional<Entry> e = ParseEntry(text.substr(start, end - start));
  ASSERT_TRUE(e) << text.substr(start, end - start);
  EXPECT_EQ(e->seq, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, NumberingTest,
    ::testing::Values(
        Numbering{"Lines", {EntryLines(1, 5)}, 0, 6},
        // A crash left the journal's end as NUL bytes, more than its last
        // 16 KB.
        Numbering{"NulTail", {EntryLines(1, 5) + std::string(100000, '\0')}, 0, 6},
        Numbering{
            "NulTailThenALineEnd", {EntryLines(1, 5) + std::string(100000, '\0') + "\n"}, 0, 6},
        // A whole line longer than any entry tells its number all the same.
        Numbering{"LongLineWithItsNumber",
                  {EntryLines(1, 5) + "{\"seq\":6," + std::string(3 << 20, 'x') + "\n"},
                  0,
                  7},
        Numbering{"LongGarbageLine",
                  {EntryLines(1, 5) + std::string(300000, 'x') + "\n" + std::string(9, 'y')},
                  0,
                  6},
        // Nothing whole in the journal: the newest part that has a line.
        Numbering{"OnlyNulsThenOlderPart",
                  {std::string(50000, '\0'), EntryLines(1, 9) + std::string(40000, '\0')},
                  0,
                  10},
        Numbering{"ThirdPart", {"garbage", "", std::string(70000, 'z'), EntryLines(1, 4)}, 0, 5},
        // A planted number that does not fit is a damaged line.
        Numbering{
            "PlantedLargest",
            {EntryLines(1, 3) + EntryLine(9223372036854775807u) + EntryLine(18446744073709551615u) +
             "{\"seq\":99999999999999999999,\"time\":\"\"}\n" + EntryLine(kMaxSeq + 1)},
            0,
            4},
        // A 2 GB sparse journal is rotated: the new part numbers on from the
        // last line before the hole.
        Numbering{"SparseTwoGigabytes", {EntryLines(1, 41)}, uint64_t{2} << 30, 42}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes this process has read through the system, as Linux counts them.
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "/proc/self/io has no rchar";
  return 0;
}

// A sparse journal: `pieces` written at their offsets, the file then
// `size` long (0: where the last piece ends); what lies between them a hole.
struct Sparse {
  const char* name;
  std::vector<std::pair<uint64_t, std::string>> pieces;
  uint64_t size;
  // What the writer's scans find, as they would reading the holes' NUL
  // bytes: the last number and a torn end, the first entry and the count.
  uint64_t last;
  bool torn_end;
  uint64_t first, entries;
};

void PrintTo(const Sparse& c, std::ostream* os) {
  *os << c.name;
}

class SparseScanTest : public JournalTest, public ::testing::WithParamInterface<Sparse> {};

// The scans meet a run of NUL bytes and pass over the hole that holds it
// unread: in the database's hold, a part's 2 GB hole once took seconds.
TEST_P(SparseScanTest, TheWritersScansPassOverAHoleUnread) {
  const Sparse& c = GetParam();
  {
    runtime::File f;
    ASSERT_EQ(runtime::CreateNew(Jnl(), runtime::Access::ReadWrite, f), 0);
    for (const auto& [at, bytes] : c.pieces) {
      int err = 0;
      ASSERT_EQ(runtime::WriteAt(f, bytes.data(), bytes.size(), at, err),
                static_cast<std::ptrdiff_t>(bytes.size()));
    }
    if (c.size > 0) {
      ASSERT_EQ(runtime::Truncate(f, c.size), 0);
    }
  }
  const uint64_t size = c.size > 0 ? c.size : c.pieces.back().first + c.pieces.back().second.size();
  runtime::File f;
  ASSERT_EQ(runtime::OpenExisting(Jnl(), runtime::Access::Read, runtime::Links::Refuse, f), 0);
  const uint64_t before = BytesRead();
  bool torn_end = false;
  EXPECT_EQ(LastSeq(f, size, &torn_end), c.last);
  EXPECT_EQ(torn_end, c.torn_end);
  const PartScan first = ScanPart(f, false), all = ScanPart(f, true);
  ASSERT_TRUE(first.first);
  EXPECT_EQ(first.first->seq, c.first);
  EXPECT_EQ(all.entries, c.entries);
  EXPECT_LT(BytesRead() - before, uint64_t{1} << 20);
}

constexpr uint64_t kGigabyte = uint64_t{1} << 30;

INSTANTIATE_TEST_SUITE_P(
    Journals, SparseScanTest,
    ::testing::Values(
        Sparse{"HoleAtTheEnd", {{0, EntryLines(1, 41)}}, 2 * kGigabyte, 41, true, 1, 41},
        // A line with a hole in it is no entry.
        Sparse{
            "HoleInALine",
            {{0, EntryLines(1, 5) + "{\"seq\":6,"}, {kGigabyte, "\"x\":1}\n" + EntryLines(7, 9)}},
            0,
            9,
            false,
            1,
            8},
        Sparse{"HoleBeforeTheFirstLine", {{kGigabyte, EntryLines(1, 3)}}, 0, 3, false, 2, 2},
        Sparse{"HoleBetweenLines",
               {{0, EntryLines(1, 5)}, {kGigabyte, EntryLines(6, 8)}},
               0,
               8,
               false,
               1,
               7},
        // Read back, only damage after the hole: the number is before it.
        Sparse{"DamageAfterAHole",
               {{0, EntryLines(1, 4)}, {kGigabyte, "garbage\n"}},
               0,
               4,
               false,
               1,
               4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, NoNumberIsGivenPastTheGreatest) {
  test_support::WriteFile(Jnl(), EntryLine(kMaxSeq));
  std::vector<std::string> told;
  Journal j("vaskdb", Told(told));
  Database db = Db(j);
  SetStrength(db, 0, 77);
  EXPECT_EQ(At(0).Num(Fld::Strength), 77);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("no sequence number is left"), std::string::npos) << told[0];
  EXPECT_EQ(test_support::ReadFile(Jnl()), EntryLine(kMaxSeq));
}

TEST_F(JournalTest, ATornLastLineIsSkippedAndNeverJoinsTheNextLine) {
  Journal j("vaskdb");
  Database db = Db(j);
  SetStrength(db, 0, 1);
  {
    std::string text = test_support::ReadFile(Jnl());
    text += R"({"seq":2,"time":"2026-12-22T09:33:01.1)";  // a kill mid-line
    test_support::WriteFile(Jnl(), text);
  }
  JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.skipped, 1u);
  EXPECT_TRUE(read.torn_end);

  Journal k("korvalin");
  Database db2 = Db(k);
  SetStrength(db2, 1, 2);
  read = ReadJournal(clock_, DbPath());
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.skipped, 1u);
  EXPECT_FALSE(read.torn_end);
  // Numbered on from the last whole line.
  EXPECT_EQ(read.entries[1].seq, 2u);
  EXPECT_EQ(read.entries[1].record, 2u);
}

struct Unwritable {
  const char* name;
  void (*make)(const std::string& jnl, const std::string& dir);
  const char* reason;
};

class UnwritableJournalTest : public JournalTest,
                              public ::testing::WithParamInterface<Unwritable> {};

TEST_P(UnwritableJournalTest, TheChangeIsMadeAndToldOnce) {
  GetParam().make(Jnl(), Dir());
  if (IsSkipped()) return;
  std::vector<std::string> told;
  Journal j("korvalin", Told(told));
  Database db = Db(j);
  SetStrength(db, 5, 111);
  SetStrength(db, 6, 222);
  EXPECT_EQ(At(5).Num(Fld::Strength), 111);
  EXPECT_EQ(At(6).Num(Fld::Strength), 222);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(GetParam().reason), std::string::npos) << told[0];
  EXPECT_FALSE(LockPresent());
  // What the journal's name leads to is left as it was.
  if (runtime::EntryExists(Dir() + "elsewhere")) {
    EXPECT_EQ(test_support::ReadFile(Dir() + "elsewhere"), "keep");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableJournalTest,
    ::testing::Values(Unwritable{"Directory",
                                 [](const std::string& jnl, const std::string&) {
                                   ASSERT_EQ(::mkdir(jnl.c_str(), 0755), 0);
                                 },
                                 "EXPTRADE.JNL"},
                      // Never followed: the file it names is left alone.
                      Unwritable{"SymbolicLink",
                                 [](const std::string& jnl, const std::string& dir) {
                                   test_support::WriteFile(dir + "elsewhere", "keep");
                                   ASSERT_EQ(::symlink((dir + "elsewhere").c_str(), jnl.c_str()),
                                             0);
                                 },
                                 "EXPTRADE.JNL: a symbolic link, not followed"},
                      // Another name of some other file, which appending
                      // would write into: refused by its link count, whether
                      // or not the kernel protects hard links.
                      Unwritable{"HardLink",
                                 [](const std::string& jnl, const std::string& dir) {
                                   test_support::WriteFile(dir + "elsewhere", "keep");
                                   if (::link((dir + "elsewhere").c_str(), jnl.c_str()) != 0)
                                     GTEST_SKIP() << "no hard link here";
                                 },
                                 "2 links"},
                      // No wait for a reader that never comes.
                      Unwritable{"Fifo",
                                 [](const std::string& jnl, const std::string&) {
                                   ASSERT_EQ(::mkfifo(jnl.c_str(), 0644), 0);
                                 },
                                 "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, ASymbolicLinkInItsPlaceIsNeverWrittenThrough) {
  test_support::WriteFile(Dir() + "elsewhere", "keep");
  ASSERT_EQ(::symlink((Dir() + "elsewhere").c_str(), Jnl().c_str()), 0);
  Journal j("vaskdb");
  Database db = Db(j);
  SetStrength(db, 0, 5);
  EXPECT_EQ(test_support::ReadFile(Dir() + "elsewhere"), "keep");
}

// A full disk, as a file size limit: the record is written, the journal
// line is not, and the program is told once.
TEST_F(JournalTest, AFullDiskStillMakesTheChange) {
  // The database (35,700 bytes) stays within the limit; the journal, after
  // its empty lines, reaches it within a few lines.
  constexpr rlim_t kLimit = 40000;
  test_support::WriteFile(Jnl(), std::string(38000, '\n'));
  const int code = test_support::Join(test_support::Spawn([&] {
    runtime::IgnoreFileSizeSignal();
    const struct rlimit lim = {kLimit, kLimit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
    int told = 0;
    Journal j("vaskdb", [&](const JournalNotice& n) { told += n.trouble.empty() ? 0 : 1; });
    Database db = Db(j);
    for (int i = 0; i < 60; ++i)
      db.Update(static_cast<uint64_t>(i), [&](Potions_Info& r) { r.SetNum(Fld::Charm, 500 + i); });
    return told == 1 ? 0 : 10 + told;
  }));
  ASSERT_EQ(code, 0);
  for (uint64_t i = 0; i < 60; ++i) EXPECT_EQ(At(i).Num(Fld::Charm), 500 + static_cast<int>(i));
  const JournalRead read = ReadJournal(clock_, DbPath());
  EXPECT_GT(read.entries.size(), 2u);
  EXPECT_LT(read.entries.size(), 60u);
  EXPECT_LE(test_support::ReadFile(Jnl()).size(), kLimit);
}

TEST_F(JournalTest, MadeReadableByEveryUserAndNamedAfterTheDatabase) {
  const mode_t old = ::umask(077);
  Journal j("vaskdb");
  Database db = Db(j);
  SetStrength(db, 0, 5);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(Jnl().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(JournalPath("/x/igm/ExpTrade.dat"), "/x/igm/ExpTrade.JNL");
  EXPECT_EQ(OldJournalPath("/x/igm.d/PLAYERS"), "/x/igm.d/PLAYERS.JN1");
}

TEST(JournalLineTest, TextsFromOutsideBecomeValidJsonStrings) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"sysop", R"("sysop")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\x1b[2J", R"("tab\u0009here\u001b[2J")"},
      {"Jérôme", "\"Jérôme\""},
      {"bad\xff\xc3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
    std::size_t pos = 0;
    std::string why;
    EXPECT_TRUE(ParseJson(out, pos, why)) << out << ": " << why;
  }
}

TEST(JournalLineTest, LinesThatAreNoEntryAreRefused) {
  const char* bad[] = {
      "",
      "{",
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{"Strength":1}})",
      R"({"seq":0,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{},"new":{}})",
      R"({"seq":1,"time":"yesterday","record":1,"old":{},"new":{}})",
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":0,"old":{},"new":{}})",
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{"Nope":1},"new":{"Nope":2}})",
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{"Strength":"x"},"new":{"Strength":2}})",
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{},"new":{}} trailing)",
      // Numbers past the greatest a journal gives.
      R"({"seq":9007199254740993,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{},"new":{}})",
      R"({"seq":9223372036854775807,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{},"new":{}})",
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{},"new":{},"undoes":9007199254740993})",
  };
  for (const char* line : bad) EXPECT_FALSE(ParseEntry(line)) << line;
  EXPECT_TRUE(ParseEntry(
      R"({"seq":1,"time":"2026-12-22T09:33:01.000Z","record":1,"old":{"Strength":1},"new":{"Strength":2},"undoes":3})"));
}

TEST(JournalLineTest, AnyTwoRecordsReadBackAsTheirChanges) {
  // Records of random bytes, names of every byte value at full capacity
  // and beyond it (a damaged length), and every number's extremes: the
  // line is valid JSON and reads back as exactly the changes it was made of,
  // byte for byte, a NUL inside a name too.
  std::mt19937 rng(17);
  auto random_record = [&] {
    Potions_Info r;
    for (uint8_t& b : r.raw) b = static_cast<uint8_t>(rng());
    return r;
  };
  auto extreme_record = [](uint8_t fill) {
    Potions_Info r;
    r.raw.fill(fill);
    return r;
  };
  std::vector<std::pair<Potions_Info, Potions_Info>> pairs = {
      {extreme_record(0x00), extreme_record(0xFF)},
      {extreme_record(0x7F), extreme_record(0x80)},
      {extreme_record(0x22), extreme_record(0x5C)},  // quotes and backslashes
      {extreme_record(0x00), extreme_record(0x00)},  // no change: no line
  };
  pairs.back().second.raw[5] = 'Z';  // past the name's end: no value changed
  for (int i = 0; i < 300; ++i) pairs.emplace_back(random_record(), random_record());
  const LineHead head{4294967297, "2026-12-22T09:33:01.123Z", "vaskdb", "sys\"op", "bbs"};
  for (const auto& [before, after] : pairs) {
    const std::vector<FieldChange> changes = Changes(before, after);
    const std::string line = JournalLine(head, 300000, before, after, 12);
    if (changes.empty()) {
      EXPECT_EQ(line, "");
      continue;
    }
    const std::optional<Entry> e = ParseEntry(line);
    ASSERT_TRUE(e) << line;
    EXPECT_EQ(e->seq, 4294967297u);
    EXPECT_EQ(e->user, "sys\"op");
    EXPECT_EQ(e->record, 300000u);
    EXPECT_EQ(e->undoes, 12u);
    ASSERT_EQ(e->changes.size(), changes.size()) << line;
    for (std::size_t k = 0; k < changes.size(); ++k) {
      EXPECT_EQ(e->changes[k].layout, changes[k].layout) << line;
      EXPECT_EQ(e->changes[k].old_value, changes[k].old_value) << changes[k].layout->name;
      EXPECT_EQ(e->changes[k].new_value, changes[k].new_value) << changes[k].layout->name;
    }
  }
}

// The line's bytes as the journal's readers have always been given them:
// each number's digits, its sign, and the punctuation, for numbers at
// every width's extremes and the fields at both ends of the record.
TEST(JournalLineTest, EachValueIsWrittenAsItsDecimalDigits) {
  struct Case {
    std::vector<std::pair<Fld, int32_t>> after;  // set on a record of zeros
    uint64_t record;
    std::optional<uint64_t> undoes;
    std::string want;  // after the time
  };
  const Case cases[] = {
      {{{Fld::Visits, 9}}, 1, {}, R"(,"record":1,"old":{"Visits":0},"new":{"Visits":9}})"},
      {{{Fld::PlayNum, 255}, {Fld::Love, 10}, {Fld::Shredder, 99}, {Fld::Spartan, 100}},
       9999999,
       {},
       R"(,"record":9999999,"old":{"PlayNum":0,"Love":0,"Shredder":0,"Spartan":0},)"
       R"("new":{"PlayNum":255,"Love":10,"Shredder":99,"Spartan":100}})"},
      {{{Fld::Adoptions, -32768}, {Fld::HitMax, 32767}, {Fld::Charm, -1}, {Fld::BadBrews, 1000}},
       10,
       4294967296,
       R"(,"record":10,"old":{"Adoptions":0,"HitMax":0,"Charm":0,"BadBrews":0},)"
       R"("new":{"Adoptions":-32768,"HitMax":32767,"Charm":-1,"BadBrews":1000},)"
       R"("undoes":4294967296})"},
      {{{Fld::GemsTraded, std::numeric_limits<int32_t>::min()},
        {Fld::ExpLimit, std::numeric_limits<int32_t>::max()},
        {Fld::ExpTraded, 1000000000},
        {Fld::Wisdom, -999999999}},
       100000,
       {},
       R"(,"record":100000,"old":{"GemsTraded":0,"ExpLimit":0,"ExpTraded":0,"Wisdom":0},)"
       R"("new":{"GemsTraded":-2147483648,"ExpLimit":2147483647,"ExpTraded":1000000000,)"
       R"("Wisdom":-999999999}})"},
      // A flag is its raw byte; the last field of the record.
      {{{Fld::Naughty, 200}, {Fld::PotionsBan, 1}},
       12345,
       7,
       R"(,"record":12345,"old":{"Naughty":0,"PotionsBan":0},"new":{"Naughty":200,"PotionsBan":1},)"
       R"("undoes":7})"},
  };
  const LineHead head{123456789012, "2026-12-22T09:33:01.123Z", "vaskdb", "sysop", "bbs"};
  const std::string start =
      R"({"seq":123456789012,"time":"2026-12-22T09:33:01.123Z","program":"vaskdb",)"
      R"("user":"sysop","host":"bbs")";
  for (const Case& c : cases) {
    Potions_Info before, after;
    for (const auto& [f, v] : c.after) after.SetNum(f, v);
    EXPECT_EQ(JournalLine(head, c.record, before, after, c.undoes), start + c.want);
    // Old and new change places.
    const std::string line = JournalLine(head, c.record, after, before, c.undoes);
    const std::optional<Entry> e = ParseEntry(line);
    ASSERT_TRUE(e) << line;
    ASSERT_EQ(e->changes.size(), c.after.size()) << line;
    for (std::size_t k = 0; k < c.after.size(); ++k)
      EXPECT_EQ(e->changes[k].old_value.num, c.after[k].second) << line;
  }
}

// The changed fields are found from the bytes: a name by its characters up
// to its length, whatever lies past it; a number by any of its bytes.
TEST(JournalLineTest, TheFieldsChangedAreThoseWhoseValuesDiffer) {
  std::mt19937 rng(5);
  std::vector<std::pair<Potions_Info, Potions_Info>> pairs;
  Potions_Info base;
  for (uint8_t& b : base.raw) b = static_cast<uint8_t>(rng());
  base.raw[0] = 20;  // RealName's length, inside its capacity
  base.raw[51] = 5;  // LordName's
  // One byte changed, at every offset of the record.
  for (std::size_t at = 0; at < kRecordSize; ++at) {
    Potions_Info other = base;
    other.raw[at] ^= 0x41;
    pairs.emplace_back(base, other);
  }
  // A length past the capacity reads as the whole capacity.
  Potions_Info damaged = base, full = base;
  damaged.raw[0] = 200;
  full.raw[0] = 50;
  pairs.emplace_back(damaged, full);
  for (int i = 0; i < 500; ++i) {
    Potions_Info a, b;
    for (std::size_t k = 0; k < kRecordSize; ++k) {
      a.raw[k] = static_cast<uint8_t>(rng());
      // Most bytes alike, as in a change of a few fields.
      b.raw[k] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : a.raw[k];
    }
    pairs.emplace_back(a, b);
  }
  for (const auto& [a, b] : pairs) {
    FieldSet want;
    for (const FieldLayout& d : kFields)
      want.set(static_cast<std::size_t>(d.fld), !(ValueOf(a, d) == ValueOf(b, d)));
    EXPECT_EQ(ChangedFields(a, b), want);
    EXPECT_EQ(AnyChange(a, b), want.any());
  }
}

TEST(JournalLineTest, TimesInUtc) {
  EXPECT_EQ(ParseTime("1970-01-01"), 0);
  EXPECT_EQ(ParseTime("1970-01-01T00:01"), 60000);
  EXPECT_EQ(ParseTime("1970-01-02T00:00:01Z"), 86401000);
  EXPECT_EQ(ParseTime("1970-01-01T00:00:00.250Z"), 250);
  EXPECT_FALSE(ParseTime("1970-13-01"));
  EXPECT_FALSE(ParseTime("1970-01-01T25:00"));
  EXPECT_FALSE(ParseTime("1970-01-01x"));
  // Only a day the month has.
  for (const char* no : {"2026-02-29", "2026-02-30", "2026-04-31", "1900-02-29", "2026-01-00"})
    EXPECT_FALSE(ParseTime(no)) << no;
  for (const char* yes : {"2024-02-29", "2000-02-29", "2026-04-30", "2026-12-31"})
    EXPECT_TRUE(ParseTime(yes)) << yes;
}

}  // namespace
}  // namespace playerdb::testing
