// The journal's parts as vaskdb sees them: history reads all ten, oldest
// first, and a command whose lines push entries out of the last part says
// how many and which is the oldest kept.
#include <string>

#include "playerdb/journal.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

std::string EntryLine(int seq) {
  return "{\"seq\":" + std::to_string(seq) + ",\"time\":\"2026-01-0" + std::to_string(1 + seq % 9) +
         "T00:00:00.000Z\",\"record\":2,\"old\":{\"Charm\":1},\"new\":{\"Charm\":2}}\n";
}

class JournalPartsTest : public VaskdbTest {
 protected:
  std::string Part(int part) const { return playerdb::JournalPartPath(box.Db(), part); }
  std::string Jnl() const { return playerdb::JournalPath(box.Db()); }
};

TEST_F(JournalPartsTest, ACommandThatPushesEntriesOutSaysHowManyAndTheOldestKept) {
  box.WriteDb(std::vector<Record>(3, Record("P", "P")));
  // .JN9 holds #1 and #2, .JN8 #3, ... .JN1 #10; the journal, just past its
  // limit (a long damaged line), #11.
  box.WriteFile(Part(9), EntryLine(1) + EntryLine(2));
  for (int part = 8; part >= 1; --part) box.WriteFile(Part(part), EntryLine(11 - part));
  box.WriteFile(Jnl(), std::string(playerdb::kJournalLimit, 'x') + "\n" + EntryLine(11));

  const Result before = V({"history", "--format=json"});
  ASSERT_EQ(before.code, 0) << before.err;
  EXPECT_EQ(before.out.substr(0, EntryLine(1).size()), EntryLine(1));

  const Result r = V({"set", "1", "Strength=5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("vaskdb: the journal keeps EXPTRADE.JNL and 9 older parts of 8 MB: this "
                       "command's lines pushed out the 2 oldest entries (#1 to #2); the oldest "
                       "kept is #3 (2026-01-04T00:00:00.000Z)\n"),
            std::string::npos)
      << r.err;
  // Its own line numbers on.
  const std::string jnl = test_support::ReadFile(Jnl());
  EXPECT_EQ(jnl.substr(0, 10), "{\"seq\":12,") << jnl.substr(0, 200);

  // history reads every part, oldest first: #3 to #12.
  const Result h = V({"history", "--format=json"});
  ASSERT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(h.out.substr(0, EntryLine(3).size()), EntryLine(3));
  EXPECT_NE(h.out.find(EntryLine(10) + EntryLine(11) + "{\"seq\":12,"), std::string::npos) << h.out;

  // A command that pushes nothing out says nothing of it.
  const Result quiet = V({"set", "1", "Strength=6"});
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("pushed out"), std::string::npos) << quiet.err;
}

}  // namespace
}  // namespace vaskdb_test
