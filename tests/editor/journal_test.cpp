// The editor's changes in the journal: a field edit, a flag flip and New
// Day each leave one line; a journal that cannot be written stops no edit
// and is told once a session on row 25.
#include "playerdb/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor_support/editor_harness.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::RecordBuilder;
using testing::Row;

class EditorJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.StartUnits();
    h.LoadDatabase({RecordBuilder().Real("Ada").Set(Fld::Strength, 5).Set(Fld::Visits, 3),
                    RecordBuilder().Real("Bo").Set(Fld::Charm, 9)});
  }
  std::string Jnl() const { return h.ModuleDir() + "ExpTrade.JNL"; }
  EditorHarness h;
};

TEST_F(EditorJournalTest, EditFlagAndNewDayEachLeaveOneLine) {
  // Strength to 250 and Naughty on, on record 1; New Day on record 2.
  h.kbd.Type("I250\rO]*\r\rQ");
  RunEditor(h.e);
  const playerdb::JournalRead read = playerdb::ReadJournal(h.clock, h.DatabaseFile());
  EXPECT_EQ(read.skipped, 0u);
  ASSERT_EQ(read.entries.size(), 3u);
  struct Want {
    uint64_t record;
    const char* old_part;
    const char* new_part;
  };
  const Want want[] = {
      {1, R"("old":{"Strength":5})", R"("new":{"Strength":250})"},
      {1, R"("old":{"Naughty":0})", R"("new":{"Naughty":1})"},
      {2, R"("old":{"Charm":9})", R"("new":{"Charm":0})"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const playerdb::Entry& e = read.entries[i];
    EXPECT_EQ(e.seq, i + 1);
    EXPECT_EQ(e.program, "korvalin");
    EXPECT_EQ(e.record, want[i].record);
    EXPECT_NE(e.line.find(want[i].old_part), std::string::npos) << e.line;
    EXPECT_NE(e.line.find(want[i].new_part), std::string::npos) << e.line;
  }
}

TEST_F(EditorJournalTest, AJournalThatCannotBeWrittenIsToldOnceAndTheEditsAreMade) {
  ASSERT_EQ(::mkdir(Jnl().c_str(), 0755), 0);
  h.RecordScreensDuringWaits();
  h.kbd.Type("I250\rJ77\rQ");
  RunEditor(h.e);
  h.clock.on_wait = nullptr;
  const Potions_Info r = testing::RecordAt(h.DatabaseFile(), 0);
  EXPECT_EQ(r.Num(Fld::Strength), 250);
  EXPECT_EQ(r.Num(Fld::Defense), 77);

  int told = 0;
  for (const ui::TextScreen& s : h.screens_during_waits)
    if (Row(s, 25).find("Change made, not journalled: Is a directory. 3-second delay.") !=
        std::string::npos)
      ++told;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(h.clock.DelayedMs(), 3000);
  // The row is as it was once the notice is over.
  EXPECT_EQ(Row(h.scr, 25).find("journalled"), std::string::npos);
}

// An edit whose line pushes entries out of the journal's last part says so
// on row 25: .JN9 holds #1 and #2, .JN8 #3 and so on, and the journal is
// just past its limit.
TEST_F(EditorJournalTest, AnEditThatPushesEntriesOutOfTheJournalSaysSo) {
  const auto line = [](int seq) {
    return "{\"seq\":" + std::to_string(seq) +
           ",\"time\":\"2026-01-01T00:00:00.000Z\",\"record\":2,\"old\":{},\"new\":{}}\n";
  };
  test_support::WriteFile(playerdb::JournalPartPath(h.DatabaseFile(), 9), line(1) + line(2));
  for (int part = 8; part >= 1; --part)
    test_support::WriteFile(playerdb::JournalPartPath(h.DatabaseFile(), part), line(11 - part));
  test_support::WriteFile(Jnl(), std::string(playerdb::kJournalLimit, 'x') + "\n" + line(11));
  h.RecordScreensDuringWaits();
  h.kbd.Type("I250\rJ77\rQ");
  RunEditor(h.e);
  h.clock.on_wait = nullptr;
  int told = 0;
  for (const ui::TextScreen& s : h.screens_during_waits)
    told += Row(s, 25).find(
                "Journal full: its 2 oldest entries went; oldest kept #3. 3-second "
                "delay.") != std::string::npos;
  // Once: the second edit's line pushes nothing out.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(playerdb::ReadJournal(h.clock, h.DatabaseFile()).entries.front().seq, 3u);
}

}  // namespace
}  // namespace editor
