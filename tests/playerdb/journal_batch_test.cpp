// The lines of one write as one value: added in record order, amended in
// the hold where the file changed since, and numbered on from whatever the
// journal holds when it is committed.
#include "playerdb/journal_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "playerdb_test.h"
#include "test_support/cases.h"

namespace playerdb::testing {
namespace {

const LineHead kHead{7, "2026-12-22T09:33:01.123Z", "vaskdb", "sysop", "bbs"};

// Record `n` as the file held it, and changed: Charm `charm`, or not at all
// for charm 0.
Potions_Info Before(uint64_t n) {
  return Numbered(n);
}
Potions_Info After(uint64_t n, int32_t charm) {
  Potions_Info r = Numbered(n);
  if (charm != 0) r.SetNum(Fld::Charm, charm);
  return r;
}

struct Step {
  bool amend;  // in the hold; else added ahead of it
  uint64_t n;
  int32_t charm;  // 0: no value changes
};
struct Written {
  uint64_t seq, record;  // record 1-based
  int64_t charm;
  bool operator==(const Written&) const = default;
};
void PrintTo(const Written& w, std::ostream* os) {
  *os << "#" << w.seq << " record " << w.record << " Charm " << w.charm;
}
struct Commit {
  std::vector<Step> steps;
  uint64_t first;  // the number the journal gives next
  bool torn;       // the journal ends inside a line
};
void PrintTo(const Commit& c, std::ostream* os) {
  for (const Step& s : c.steps) *os << (s.amend ? " amend " : " add ") << s.n << "=" << s.charm;
  *os << ", from #" << c.first << (c.torn ? " after a torn line" : "");
}

// What the committed text says, line by line; a leading line end, which
// closes a torn line, as a line of seq 0.
std::vector<Written> Read(std::string_view text) {
  std::vector<Written> out;
  if (!text.empty() && text.front() == '\n') {
    out.push_back({0, 0, 0});
    text.remove_prefix(1);
  }
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      out.push_back({0, 0, -1});  // no line end
      break;
    }
    const std::optional<Entry> e = ParseEntry(text.substr(0, end));
    if (!e || e->changes.size() != 1 || e->program != "vaskdb" || e->user != "sysop") {
      out.push_back({0, 0, -2});  // not the line it should be
    } else {
      out.push_back({e->seq, e->record, e->changes[0].new_value.num});
    }
    text.remove_prefix(end + 1);
  }
  return out;
}

// GCC 12 at -O2 (the Windows Release build) takes the clean-up of this
// table's vectors, on the way out of an exception thrown while it is made,
// for a use of uninitialised pointers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(JournalBatchTest, TheLinesCommittedAreThoseOfTheBytesToBeWritten) {
  const test_support::TestCase<Commit, std::vector<Written>> cases[] = {
      // As added, numbered as guessed, or on from another number.
      {{{{false, 0, 1}, {false, 2, 3}, {false, 5, 6}}, 7, false},
       {{7, 1, 1}, {8, 3, 3}, {9, 6, 6}}},
      {{{{false, 0, 1}, {false, 2, 3}, {false, 5, 6}}, 12, false},
       {{12, 1, 1}, {13, 3, 3}, {14, 6, 6}}},
      {{{{false, 0, 1}, {false, 2, 3}}, 7, true}, {{0, 0, 0}, {7, 1, 1}, {8, 3, 3}}},
      // A change of no value makes no line.
      {{{{false, 0, 0}, {false, 1, 2}}, 7, false}, {{7, 2, 2}}},
      // The hold found other bytes: the line made again, dropped, or made
      // where none was added, each in record order.
      {{{{false, 0, 1}, {false, 2, 3}, {false, 5, 6}, {true, 2, 50}}, 7, false},
       {{7, 1, 1}, {8, 3, 50}, {9, 6, 6}}},
      {{{{false, 0, 1}, {false, 2, 3}, {false, 5, 6}, {true, 2, 0}}, 7, false},
       {{7, 1, 1}, {8, 6, 6}}},
      {{{{false, 0, 1}, {false, 5, 6}, {true, 2, 50}}, 9, false},
       {{9, 1, 1}, {10, 3, 50}, {11, 6, 6}}},
      {{{{false, 0, 1}, {true, 7, 50}, {true, 3, 0}}, 7, false}, {{7, 1, 1}, {8, 8, 50}}},
      {{{{true, 4, 50}}, 7, true}, {{0, 0, 0}, {7, 5, 50}}},
  };
  JournalBatch lines;  // one value for every case: each starts afresh
  for (const auto& c : cases) {
    lines.Start(kHead, std::nullopt);
    for (const Step& s : c.input.steps) {
      if (s.amend)
        lines.Amend(s.n, Before(s.n), After(s.n, s.charm));
      else
        lines.Add(s.n, Before(s.n), After(s.n, s.charm));
    }
    EXPECT_EQ(lines.lines(), c.expected.size() - (c.input.torn ? 1 : 0));
    EXPECT_CASE(Read(lines.Numbered(c.input.first, c.input.torn)), c);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(JournalBatchTest, ALineMadeAgainInTheHoldIsToldAsSuch) {
  JournalBatch lines;
  lines.Start(kHead, std::nullopt);
  lines.Add(0, Before(0), After(0, 1));
  lines.Add(1, Before(1), After(1, 2));
  lines.Amend(1, Before(1), After(1, 5));
  lines.Amend(3, Before(3), After(3, 5));
  ASSERT_EQ(lines.lines(), 3u);
  const bool remade[] = {false, true, true};
  const uint64_t n[] = {0, 1, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines.line(i).n, n[i]) << i;
    EXPECT_EQ(lines.line(i).remade, remade[i]) << i;
  }
}

TEST(JournalBatchTest, EveryLineOfAnUndoSaysWhatItUndoes) {
  JournalBatch lines;
  lines.Start(kHead, 4);
  lines.Add(0, Before(0), After(0, 1));
  lines.Amend(2, Before(2), After(2, 3));
  const std::string_view text = lines.Numbered(7, false);
  const std::size_t end = text.find('\n');
  ASSERT_NE(end, std::string_view::npos);
  for (const std::string_view line : {text.substr(0, end), text.substr(end + 1)}) {
    const std::optional<Entry> e = ParseEntry(line.substr(0, line.find('\n')));
    ASSERT_TRUE(e) << line;
    EXPECT_EQ(e->undoes, 4u);
    EXPECT_EQ(e->time, kHead.time);
    EXPECT_EQ(e->host, "bbs");
  }
}

}  // namespace
}  // namespace playerdb::testing
