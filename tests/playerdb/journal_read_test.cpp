// Reading as much of the journal as a command needs: back from the end for
// the newest entries, a line passed over on a look at its bytes for a
// record, a time or numbers, and a line in the writer's form read flat. Each
// read is held to what the whole journal, read and parsed line by line,
// tells.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "playerdb/journal.h"
#include "playerdb_test.h"

namespace playerdb::testing {
namespace {

// The reader's block: lines are cut where one block ends and the next
// begins.
constexpr std::size_t kBlock = 64 * 1024;

// A line as the writer puts it: record `record`'s Strength from `seq` to
// seq + 1, on day `day` of January.
std::string Line(uint64_t seq, uint64_t record, int day, std::optional<uint64_t> undoes = {},
                 const std::string& program = "vaskdb") {
  char time[32];
  std::snprintf(time, sizeof time, "2026-01-%02dT00:00:00.000Z", day);
  return "{\"seq\":" + std::to_string(seq) + ",\"time\":\"" + time + "\",\"program\":\"" + program +
         "\",\"user\":\"u\",\"host\":\"h\",\"record\":" + std::to_string(record) +
         ",\"old\":{\"Strength\":" + std::to_string(seq) +
         "},\"new\":{\"Strength\":" + std::to_string(seq + 1) + "}" +
         (undoes ? ",\"undoes\":" + std::to_string(*undoes) : "") + "}";
}

// Lines from `seq` on, the records turning over 1 to 4, the days 1 to 28,
// every fifth an undo of the one before it and every seventh an undo of
// that undo, until the text is at least `bytes` long.
std::string Lines(uint64_t& seq, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    std::optional<uint64_t> undoes;
    if (seq % 5 == 0) undoes = seq - 1;
    if (seq % 35 == 6) undoes = seq - 1;  // the undo #(seq - 1) = 35k + 5 undid
    out += Line(seq, 1 + seq % 4, static_cast<int>(1 + seq / 20 % 28), undoes) + "\n";
    ++seq;
  }
  return out;
}

// Lines onto `text` until it is about `bytes` long, the last an entry whose
// line end is byte `bytes` - 1 (its program's name made as long as that
// takes).
void LinesTo(std::string& text, uint64_t& seq, std::size_t bytes) {
  while (text.size() + 600 < bytes) text += Line(seq, 1 + seq % 4, 3) + "\n", ++seq;
  const std::size_t room = bytes - 1 - text.size() - Line(seq, 1, 3).size();
  text += Line(seq, 1, 3, std::nullopt, "vaskdb" + std::string(room, 'p')) + "\n";
  ++seq;
}

struct Layout {
  const char* name;
  // The parts from the oldest on (.JN9 first, the journal last); "" for none.
  std::function<std::vector<std::string>()> parts;
  uint64_t skipped;  // by the whole read
  bool torn_end;
};

std::vector<std::string> Parts(std::initializer_list<std::string> newest_last) {
  std::vector<std::string> out(static_cast<std::size_t>(kJournalParts) + 1 - newest_last.size());
  out.insert(out.end(), newest_last);
  return out;
}

const Layout kLayouts[] = {
    {"InOrder",
     [] {
       uint64_t seq = 1;
       std::string a = Lines(seq, 3000), b = Lines(seq, 3000), c = Lines(seq, 3000);
       // An undo of record 2's #13 made by hand: its members in another
       // order, so that the line ends as any other entry does.
       c +=
           "{\"seq\":" + std::to_string(seq) +
           ",\"time\":\"2026-01-28T00:00:00Z\",\"record\":3,\"undoes\":13,\"old\":{\"Strength\":1},"
           "\"new\":{\"Strength\":2}}\n";
       return Parts({a, b, c});
     },
     0, false},
    // The journal's lines run across several blocks, one cut at each
    // boundary.
    {"LinesAcrossBlocks",
     [] {
       uint64_t seq = 1;
       return Parts({Lines(seq, 1000), Lines(seq, 3 * kBlock + 500)});
     },
     0, false},
    // Three blocks exactly, so that the blocks read back from the end meet
    // where those read from the start do: one line ends with a block, the
    // next one's line end is a block's first byte.
    {"LineEndsAtBlockBoundaries",
     [] {
       uint64_t seq = 1;
       const std::string older = Lines(seq, 1000);
       std::string text;
       LinesTo(text, seq, kBlock);
       LinesTo(text, seq, 2 * kBlock + 1);
       LinesTo(text, seq, 3 * kBlock);
       return Parts({older, text});
     },
     0, false},
    // An older part without its final line end: that line is torn, though
    // not the journal's end.
    {"PartWithoutFinalLineEnd",
     [] {
       uint64_t seq = 1;
       std::string old = Lines(seq, 2000);
       old.pop_back();
       return Parts({old, Lines(seq, 2000)});
     },
     1, false},
    {"TornEnd",
     [] {
       uint64_t seq = 1;
       const std::string old = Lines(seq, 2000), text = Lines(seq, 2000);
       return Parts({old, text + Line(seq, 1, 1).substr(0, 40)});
     },
     1, true},
    // Torn short of its last brace, and the next line after it: it ends
    // with one, but is no entry.
    {"TornBeforeItsLastBrace",
     [] {
       uint64_t seq = 1;
       std::string text = Lines(seq, 2000);
       const std::string torn = Line(seq++, 2, 9);
       text += torn.substr(0, torn.size() - 1) + "\n" + Lines(seq, 2000);
       return Parts({text});
     },
     1, false},
    // A damaged line longer than a block, across three of them.
    {"LineLongerThanABlock",
     [] {
       uint64_t seq = 1;
       std::string text = Lines(seq, 5000) + std::string(2 * kBlock + 100, 'x') + "\n";
       return Parts({text + Lines(seq, 5000)});
     },
     1, false},
    // Longer than any line is looked at: counted, never held whole.
    {"LineOfMoreThanAMegabyte",
     [] {
       uint64_t seq = 1;
       std::string text = Lines(seq, 5000) + "{\"seq\":" + std::string(3 << 20, '7') + "\n";
       return Parts({text + Lines(seq, 5000)});
     },
     1, false},
    // NUL bytes from before a block's end to after it, as a crash leaves a
    // hole, between an entry's start and another's end: the line starts and
    // ends as an entry would.
    {"NulsAcrossABlockBoundary",
     [] {
       uint64_t seq = 1;
       std::string text = Lines(seq, kBlock - 3000);
       const std::string cut = Line(seq++, 2, 9), end = Line(seq++, 3, 9);
       text += cut.substr(0, 100);
       text += std::string(kBlock + 2000 - text.size(), '\0') + end.substr(end.size() - 60) + "\n";
       return Parts({text + Lines(seq, 4000)});
     },
     1, false},
    // Parts renamed by hand: the newest numbers in .JN1, older ones in the
    // journal, and the first entry of .JN1 the undo of the journal's last.
    {"PartsOutOfOrder",
     [] {
       uint64_t seq = 100;
       std::string older = Lines(seq, 4000);
       std::string newer = Line(seq, 1, 20, seq - 1) + "\n";
       ++seq;
       newer += Lines(seq, 4000);
       return Parts({newer, older});
     },
     0, false},
    // Lines put back out of their order within a part: #900, the undo of
    // #50, then #61 to #70, record 7's #65 among them, then #50 of record 7
    // and #51 to #55. Read back for record 7's two newest, #50's undo lies
    // before them.
    {"LinesOutOfOrderInAPart",
     [] {
       uint64_t seq = 1;
       std::string text = Lines(seq, 3000) + Line(900, 1, 5, 50) + "\n";
       for (uint64_t n = 61; n <= 70; ++n) text += Line(n, n == 65 ? 7 : 1, 6) + "\n";
       text += Line(50, 7, 7) + "\n";
       for (uint64_t n = 51; n <= 55; ++n) text += Line(n, 2, 8) + "\n";
       return Parts({text});
     },
     0, false},
    // Damage and blank lines before the journal's first entry.
    {"NoEntryAtTheStart",
     [] {
       uint64_t seq = 1;
       return Parts({"garbage\n\n", std::string(3000, '\0') + "\n" + Lines(seq, 5000)});
     },
     2, false},
};

// What a command derives from a read: for history, the entries it shows
// and the undo that undid each; for undo --last, the entries it takes.
struct Derived {
  std::vector<uint64_t> shown;
  std::map<uint64_t, uint64_t> undone_by;
  bool operator==(const Derived&) const = default;
};

std::map<uint64_t, uint64_t> UndoneBy(const std::vector<Entry>& entries) {
  std::map<uint64_t, uint64_t> by;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e)
    if (e->undoes && !by.contains(e->seq)) by.emplace(*e->undoes, e->seq);
  return by;
}

Derived Derive(const JournalRead& read, const JournalQuery& q) {
  Derived d;
  const std::map<uint64_t, uint64_t> by = UndoneBy(read.entries);
  std::vector<const Entry*> picked;
  if (q.to_undo) {
    for (auto e = read.entries.rbegin(); e != read.entries.rend() && picked.size() < *q.last; ++e)
      if (!e->undoes && !by.contains(e->seq)) picked.push_back(&*e);
  } else {
    for (const Entry& e : read.entries)
      if ((!q.record || e.record == *q.record) && (!q.since_ms || e.time_ms >= *q.since_ms) &&
          (q.seqs.empty() || std::count(q.seqs.begin(), q.seqs.end(), e.seq) > 0))
        picked.push_back(&e);
    if (q.last && picked.size() > *q.last) picked.erase(picked.begin(), picked.end() - *q.last);
  }
  for (const Entry* e : picked) {
    d.shown.push_back(e->seq);
    if (const auto u = by.find(e->seq); u != by.end()) d.undone_by.insert(*u);
  }
  return d;
}

struct Query {
  const char* name;
  JournalQuery q;
};

// A query of the newest `last` (with `to_undo`, as undo --last asks), of
// a record, of a time on, of numbers.
JournalQuery Asking(std::optional<uint64_t> last, bool to_undo = false,
                    std::optional<uint64_t> record = {}, std::optional<int64_t> since = {},
                    std::vector<uint64_t> seqs = {}) {
  JournalQuery q;
  q.last = last;
  q.to_undo = to_undo;
  q.record = record;
  q.since_ms = since;
  q.seqs = std::move(seqs);
  return q;
}

std::vector<Query> Queries() {
  const int64_t day9 = *ParseTime("2026-01-09");
  return {
      {"last 1", Asking(1)},
      {"last 3", Asking(3)},
      {"last more than the journal holds", Asking(100000)},
      {"undo last 1", Asking(1, true)},
      {"undo last 4", Asking(4, true)},
      {"undo more than the journal holds", Asking(100000, true)},
      {"record 2", Asking({}, false, 2)},
      {"record 2, last 2", Asking(2, false, 2)},
      {"record 9, none", Asking({}, false, 9)},
      {"record 7, last 2", Asking(2, false, 7)},
      {"since", Asking({}, false, {}, day9)},
      {"since, record 3, last 5", Asking(5, false, 3, day9)},
      {"numbers", Asking({}, false, {}, {}, {3, 40, 41, 119, 100000, 1})},
      // Looked for by number, past the first blocks.
      {"numbers further on", Asking({}, false, {}, {}, {1100, 700, 701, 300})},
      {"numbers near the end", Asking({}, false, {}, {}, {1301, 1300})},
  };
}

class JournalReadTest : public DatabaseFixture, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    const std::vector<std::string> parts = GetParam().parts();
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const int part = kJournalParts - static_cast<int>(k);
      const std::string path = part == 0 ? JournalPath(DbPath()) : JournalPartPath(DbPath(), part);
      if (!parts[k].empty()) test_support::WriteFile(path, parts[k]);
    }
  }
};

TEST_P(JournalReadTest, EachReadTellsWhatTheWholeJournalTells) {
  const JournalRead all = ReadJournal(clock_, DbPath());
  ASSERT_EQ(all.error, "");
  EXPECT_EQ(all.skipped, GetParam().skipped);
  EXPECT_EQ(all.torn_end, GetParam().torn_end);
  ASSERT_GT(all.entries.size(), 20u);
  ASSERT_TRUE(all.first);
  EXPECT_EQ(all.first->seq, all.entries.front().seq);
  EXPECT_EQ(all.first->line, all.entries.front().line);
  // The numbers grow line by line, as the writer leaves them, unless the
  // case is of lines out of their order: read back, such a journal is read
  // whole instead.
  bool in_order = true;
  for (std::size_t k = 1; k < all.entries.size(); ++k)
    in_order = in_order && all.entries[k].seq > all.entries[k - 1].seq;
  EXPECT_EQ(in_order, std::string(GetParam().name).find("OutOfOrder") == std::string::npos);
  for (const auto& [name, q] : Queries()) {
    SCOPED_TRACE(name);
    const JournalRead read = ReadJournal(clock_, DbPath(), q);
    EXPECT_EQ(read.error, "");
    ASSERT_TRUE(read.first);
    EXPECT_EQ(read.first->seq, all.first->seq);
    EXPECT_EQ(read.torn_end, all.torn_end);
    // Read from the start, every line is counted that the whole read
    // counts; read back from the end, or from where a search by number put
    // the read, the lines read.
    if (!q.last && (q.seqs.empty() || q.record || q.since_ms)) {
      EXPECT_EQ(read.skipped, all.skipped);
    }
    EXPECT_LE(read.skipped, all.skipped);
    const Derived want = Derive(all, q), got = Derive(read, q);
    EXPECT_EQ(got.shown, want.shown);
    EXPECT_EQ(got.undone_by, want.undone_by);
    // Each entry kept is the whole read's, line for line.
    for (const Entry& e : read.entries) {
      const auto same = std::find_if(all.entries.begin(), all.entries.end(),
                                     [&](const Entry& a) { return a.line == e.line; });
      EXPECT_NE(same, all.entries.end()) << e.line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalReadTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The newest entries are read from the end: the journal's older parts,
// however large, are not read, and a part in the middle may be a 2 GB hole.
TEST_F(DatabaseFixture, TheNewestEntriesAreReadFromTheEndOnly) {
  uint64_t seq = 1;
  test_support::WriteFile(JournalPartPath(DbPath(), 2), Lines(seq, 3000));
  test_support::WriteFile(JournalPartPath(DbPath(), 1), Lines(seq, 3000));
  const uint64_t last_old = seq - 1;
  test_support::WriteFile(JournalPath(DbPath()), Lines(seq, 3000));
  // Past its first block, .JN1 becomes NUL bytes, and 2 GB long: a read of
  // it would count a line of them.
  std::filesystem::resize_file(JournalPartPath(DbPath(), 1), uint64_t{2} << 30);
  const JournalRead read = ReadJournal(clock_, DbPath(), Asking(3));
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_FALSE(read.entries.empty());
  EXPECT_GT(read.entries.front().seq, last_old);
  EXPECT_EQ(read.entries.back().seq, seq - 1);
  ASSERT_TRUE(read.first);
  EXPECT_EQ(read.first->seq, 1u);
}

// Entries equal field for field, or both none.
void ExpectSameEntry(const std::optional<Entry>& a, const std::optional<Entry>& b,
                     const std::string& line) {
  ASSERT_EQ(a.has_value(), b.has_value()) << line;
  if (!a) return;
  EXPECT_EQ(a->seq, b->seq) << line;
  EXPECT_EQ(a->time, b->time) << line;
  EXPECT_EQ(a->time_ms, b->time_ms) << line;
  EXPECT_EQ(a->program, b->program) << line;
  EXPECT_EQ(a->user, b->user) << line;
  EXPECT_EQ(a->host, b->host) << line;
  EXPECT_EQ(a->record, b->record) << line;
  EXPECT_EQ(a->undoes, b->undoes) << line;
  EXPECT_EQ(a->line, b->line) << line;
  ASSERT_EQ(a->changes.size(), b->changes.size()) << line;
  for (std::size_t k = 0; k < a->changes.size(); ++k) {
    EXPECT_EQ(a->changes[k].layout, b->changes[k].layout) << line;
    EXPECT_EQ(a->changes[k].old_value, b->changes[k].old_value) << line;
    EXPECT_EQ(a->changes[k].new_value, b->changes[k].new_value) << line;
  }
}

// The flat reading of a line takes what the JSON reading takes, as it
// takes it: the writer's lines of random records (names of any byte), each
// torn at every length, and each with a byte put in, taken out or changed
// at every place.
TEST(FlatLineTest, ReadsEveryLineAsTheJsonReadingDoes) {
  std::mt19937 rng(29);
  std::vector<std::string> lines = {
      Line(7, 3, 2),
      Line(9007199254740992, 1, 3, 4),
      R"({"seq":1,"time":"2026-01-01","record":1,"old":{},"new":{}})",
      R"({"seq":2,"time":"2026-01-01T00:00:00Z","program":"p","record":1,"old":{"Strength":-0,"Charm":01},"new":{"Strength":1,"Charm":2}})",
      R"({"seq":3,"time":"2026-01-01T00:00:00Z","record":2,"old":{"RealName":"Jérôme ␀"},"new":{"RealName":"Bo"}}  )",
  };
  for (int i = 0; i < 9; ++i) {
    Potions_Info a, b;
    for (uint8_t& c : a.raw) c = static_cast<uint8_t>(rng());
    for (uint8_t& c : b.raw) c = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 'a');
    const LineHead head{1 + rng() % 100000, "2026-12-22T09:33:01.123Z", "vaskdb", "u", "h"};
    const std::string line = JournalLine(head, 1 + rng() % 300, a, b,
                                         i % 3 == 0 ? std::optional<uint64_t>(7) : std::nullopt);
    if (!line.empty()) lines.push_back(line);
  }
  const std::string bytes = std::string("\"\\ }{,:0-9e.x\r\t") + '\0' + "\xC3\xA9";
  std::size_t read = 0;
  for (const std::string& line : lines) {
    std::vector<std::string> variants;
    for (std::size_t n = 0; n <= line.size(); ++n) variants.push_back(line.substr(0, n));
    for (std::size_t at = 0; at < line.size(); ++at) {
      const char c = bytes[rng() % bytes.size()];
      switch (at % 3) {
        case 0:
          variants.push_back(line.substr(0, at) + line.substr(at + 1));
          break;
        case 1:
          variants.push_back(line.substr(0, at) + c + line.substr(at));
          break;
        default:
          variants.push_back(line.substr(0, at) + c + line.substr(at + 1));
      }
    }
    for (const std::string& v : variants) {
      const std::optional<Entry> flat = ParseEntry(v), json = ParseEntryAsJson(v);
      read += json.has_value();
      ExpectSameEntry(flat, json, v);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Most variants are no entry; enough are, to have been compared.
  EXPECT_GT(read, 200u);
}

}  // namespace
}  // namespace playerdb::testing
