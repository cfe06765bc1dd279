// history, undo, backup, restore, import and --records, on the binary:
// what each prints, its exit code, and the database and journal after it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "playerdb/database.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// Runs the vaskdb binary on a sandboxed database whose contents are known, and compares output,
// exit code, database bytes and journal lines with values worked out by hand. Each test first
// writes its records, then issues commands through V, or through Ok where success is a mere
// precondition. Entries are numbered from 1 in the order the changes are made, so the order of
// commands in a test fixes the numbers it later passes to undo or expects from history. Where no
// command could produce an entry, the test plants a journal line instead. Two parameterised suites
// extend the same fixture with tables of refused undos and refused imports.
class SafetyTest : public VaskdbTest {
 protected:
  // ASSERT_EQ needs a function returning void, and its failure ends only this helper: the calling
  // test carries on with its next statement.
  void Ok(const std::vector<std::string>& args) {
    const Result r = V(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // The expected texts below are derived from these values: record 1 has Strength 5 and Visits 3,
  // record 2 Charm 9, record 3 Wisdom -7. Fields not set here are expected to read 0. The commands
  // count records from 1, whereas Record::FromBytes takes an index from 0, so record 1 is index 0.
  static std::vector<Record> Three() {
    return {Record("Ada", "`%Ace").S16(off::Strength, 5).U8(off::Visits, 3),
            Record("Bo", "Bo").S16(off::Charm, 9), Record("Cy", "Cy").S32(off::Wisdom, -7)};
  }
};

TEST_F(SafetyTest, SetAndNewDayAreJournalledAndHistoryShowsThem) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=250", "RealName=Jérôme"});
  Ok({"newday", "2"});
  // Record 2 had its new day one step earlier, so --all finds nothing to change in it and journals
  // just the other two.
  Ok({"newday", "--all"});
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 4u);  // set 1; newday 2; newday --all on 1 and 3
  EXPECT_NE(lines[0].find(R"("program":"vaskdb")"), std::string::npos);
  // RealName comes before Strength although the command gave them the other way round: an entry
  // has its own field order. The second closing brace ends the entry, so a plain change carries no
  // "undoes" key.
  EXPECT_NE(lines[0].find(R"("record":1,"old":{"RealName":"Ada","Strength":5},)"
                          R"("new":{"RealName":"Jérôme","Strength":250}})"),
            std::string::npos)
      << lines[0];

  Result r = V({"history"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Where the journal begins, then one line per entry.
  const std::regex begins(R"(^the journal begins at #1 \(\d{4}-\d\d-\d\dT[0-9:.]+Z\)\n)");
  EXPECT_TRUE(std::regex_search(r.out, begins)) << r.out;
  // The first line tells where the journal begins, so entry #1 starts after the first newline.
  // Cutting out that single line lets the pattern be anchored at both ends.
  const std::size_t second = r.out.find('\n') + 1;
  const std::regex line(R"(^#1 \d{4}-\d\d-\d\dT[0-9:.]+Z vaskdb \S+@\S* record 1: )"
                        R"(RealName "Ada" -> "Jérôme", Strength 5 -> 250$)");
  EXPECT_TRUE(std::regex_search(r.out.substr(second, r.out.find('\n', second) - second), line))
      << r.out;
  // Five lines are the opening one and the four entries.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);

  r = V({"history", "1"});
  // Record 1 was changed by the set and by newday --all, which makes two entries under the opening
  // line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  r = V({"history", "--last", "1", "--format=json"});
  // In JSON form the journal line comes out unaltered and without the opening line, so the output
  // can be compared whole.
  EXPECT_EQ(r.out, lines[3] + "\n");
  r = V({"history", "--since", "2999-01-01"});
  EXPECT_EQ(r.code, 0);
  // A time later than the last entry is no error: the opening line is printed alone and the exit
  // code stays 0.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  r = V({"history", "--since", "2000-01-01T00:00"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
}

// A quote or a backslash in a name is told with a backslash before it, so
// that a name such as `Bo" -> "X` reads as one value, not as two.
TEST_F(SafetyTest, HistoryQuotesANameWithAQuoteUnambiguously) {
  box.WriteDb(Three());
  Ok({"set", "2", "RealName=Bo\" -> \"X\\"});
  const Result r = V({"history", "--last", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("record 2: RealName \"Bo\" -> \"Bo\\\" -> \\\"X\\\\\"\n"), std::string::npos)
      << r.out;
}

// A journal that is a symbolic link is neither written nor read through,
// and what stops it is told as such.
TEST_F(SafetyTest, AJournalThatIsASymbolicLinkIsToldAsOneNotFollowed) {
  box.WriteDb(Three());
  e2e::Sandbox::WriteFile(File("elsewhere"), "keep");
  // The link points to an existing file with known content, so following it on a write would alter
  // "keep", which the last check would notice.
  ASSERT_EQ(::symlink(File("elsewhere").c_str(), Jnl().c_str()), 0);
  const std::string told = Jnl() + ": a symbolic link, not followed\n";
  const Result set = V({"set", "1", "Strength=250"});
  // The set still exits with 0, because the database was changed and the journal failure is just
  // reported on stderr. History has nothing to show without the journal and exits with 2.
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_NE(set.err.find("not journalled: " + told), std::string::npos) << set.err;
  const Result history = V({"history"});
  EXPECT_EQ(history.code, 2);
  EXPECT_EQ(history.err, "vaskdb: the journal cannot be read: " + told);
  EXPECT_EQ(test_support::ReadFile(File("elsewhere")), "keep");
}

TEST_F(SafetyTest, HistorySkipsATornLastLineAndSaysSo) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=250"});
  {
    // Appending keeps entry #1 whole and adds a fragment without a newline, as a write cut short
    // would. The inner scope closes the stream, so the bytes are in the file before the binary
    // reads it.
    std::ofstream f(Jnl(), std::ios::app);
    f << R"({"seq":2,"time":"2026-)";
  }
  Result r = V({"history", "--format=json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  EXPECT_NE(r.err.find("skipped 1 line of the journal that is no entry (the last one torn"),
            std::string::npos)
      << r.err;
  // The next change starts a line of its own and numbers on.
  Ok({"set", "2", "Charm=1"});
  r = V({"history", "--format=json"});
  // The fragment also claims number 2 but is no entry, so the number is still free. The newline in
  // front shows that the new entry begins its own line after #1 and is not glued to the fragment.
  EXPECT_NE(r.out.find("\n{\"seq\":2,"), std::string::npos) << r.out;
}

TEST_F(SafetyTest, UndoPutsBackOnlyFieldsStillHoldingTheEntrysValue) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=250", "Charm=40", "LordName=Zed"});
  // Someone changes Charm since.
  Ok({"set", "1", "Charm=41"});
  Result r = V({"undo", "1"});
  // Exit code 1 tells that part of the entry was left, even though the other two fields were
  // written back.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(
      r.out.find("entry #1: undone: record 1: LordName \"Zed\" -> \"`%Ace\", Strength 250 -> 5"),
      std::string::npos)
      << r.out;
  // Entry #1 set Charm to 40 and #2 made it 41. Putting back #1's old value would wipe out the
  // later change, so the field is compared with the entry's new value first.
  EXPECT_NE(r.out.find("entry #1: left: record 1: Charm is 41, not the entry's 40: changed since"),
            std::string::npos)
      << r.out;
  const Record got = Record::FromBytes(box.ReadDb(), 0);
  EXPECT_EQ(got.GetS16(off::Strength), 5);
  EXPECT_EQ(got.GetS16(off::Charm), 41);
  EXPECT_EQ(got.GetStr(off::LordName), "`%Ace");
  // Journalled as the undo of #1.
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 3u);
  // The closing brace is part of the text, so that an undo of #10 or #12 would not match.
  EXPECT_NE(lines[2].find(R"("undoes":1})"), std::string::npos) << lines[2];
  // --last passes over the undo and the entry it undid: the newest change
  // not undone is #2's.
  r = V({"undo", "--last"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // Charm returns to 40, the value #2 found, not to what the field held before #1.
  EXPECT_EQ(r.out, "entry #2: undone: record 1: Charm 41 -> 40\n");
  EXPECT_EQ(Record::FromBytes(box.ReadDb(), 0).GetS16(off::Strength), 5);
}

TEST_F(SafetyTest, EntriesAreUndoneNewestFirstWhateverTheirOrderGiven) {
  // Two changes of one field: the older can be undone only once the newer
  // has been, so the order given must not matter. An entry given twice is
  // undone once.
  for (const std::vector<std::string>& entries :
       {std::vector<std::string>{"1", "2"}, {"2", "1"}, {"1", "2", "1"}}) {
    box.WriteDb(Three());
    // Without the journal the numbering starts at #1 again, so that each pass can name the same
    // entries and expect the same text.
    std::filesystem::remove(Jnl());
    Ok({"set", "1", "Strength=10"});
    Ok({"set", "1", "Strength=20"});
    std::vector<std::string> args = {"undo"};
    args.insert(args.end(), entries.begin(), entries.end());
    const Result r = V(args);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Were #1 tried first, the field would hold 20 where #1 wrote 10, and the entry would be left.
    // The output is therefore the same for the three argument lists.
    EXPECT_EQ(r.out,
              "entry #2: undone: record 1: Strength 20 -> 10\n"
              "entry #1: undone: record 1: Strength 10 -> 5\n");
    EXPECT_EQ(Record::FromBytes(box.ReadDb(), 0).GetS16(off::Strength), 5);
    const std::vector<std::string> lines = JournalLines();
    // Two sets and two undos. An undo repeated for the doubled 1 would show up as a fifth line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find(R"("undoes":2})"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(R"("undoes":1})"), std::string::npos) << lines[3];
  }
}

TEST_F(SafetyTest, UndoOfAnEntryNotInTheJournalWritesNothing) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=250"});
  const Bytes before = box.ReadDb();
  // Entry #1 exists and could be undone, but #7 does not. The whole list is checked before
  // anything is written, so #1 is left in force too.
  const Result r = V({"undo", "1", "7"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no entry #7 in the journal"), std::string::npos) << r.err;
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_EQ(JournalLines().size(), 1u);
}

// The journal's own lines, as a writer of this journal puts them.
std::string PlantedLine(uint64_t seq, const std::string& old_json, const std::string& new_json,
                        const std::string& undoes = "") {
  // The arguments are pasted in as they are: old_json and new_json must be complete JSON objects,
  // and undoes, if given, must bring its own leading comma. The line is for record 1 and ends in a
  // newline, so it counts as a whole entry, not a torn one.
  return R"({"seq":)" + std::to_string(seq) +
         R"(,"time":"2026-12-22T09:33:01.123Z","program":"vaskdb","user":"u","host":"h",)"
         R"("record":1,"old":)" +
         old_json + R"(,"new":)" + new_json + undoes + "}\n";
}

// An editor's undo: each step goes one change further back, and an undo is
// itself a change that can be undone (a redo), which the next step takes
// back again.
TEST_F(SafetyTest, UndoLastStepsBackAsAnEditorsUndoDoes) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=10"});  // #1
  Ok({"set", "1", "Strength=20"});  // #2
  // One command and the state expected after it. out is compared whole, while err is looked for
  // within stderr, so an empty err demands nothing there. lines is the total in the journal, not
  // the number added.
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out, err;
    int strength;  // afterwards
    std::size_t lines;
  };
  // The steps build on one another and cannot be reordered. The two sets make #1 and #2, then #3
  // undoes #2 and #4 undoes #1, which leaves nothing for the third step. #5 undoes #4 and brings
  // Strength back to 10, and #6 undoes #1 once more. Steps that write nothing leave the line count
  // as it was.
  const Step steps[] = {
      {{"undo", "--last"}, 0, "entry #2: undone: record 1: Strength 20 -> 10\n", "", 10, 3},
      {{"undo", "--last"}, 0, "entry #1: undone: record 1: Strength 10 -> 5\n", "", 5, 4},
      {{"undo", "--last"},
       2,
       "",
       "undo: nothing to undo: every change in the journal is undone",
       5,
       4},
      // #4 undid #1: undoing #4 puts #1's change back.
      {{"undo", "4"}, 0, "entry #4: undone: record 1: Strength 5 -> 10\n", "", 10, 5},
      // Past the undos #5, #4 and #3, and #2 that #3 undid: #1 is in force again.
      {{"undo", "--last"}, 0, "entry #1: undone: record 1: Strength 10 -> 5\n", "", 5, 6},
      {{"undo", "1"}, 1, "entry #1: already undone by #6\n", "", 5, 6},
      {{"undo", "2"}, 1, "entry #2: already undone by #3\n", "", 5, 6},
  };
  for (const Step& s : steps) {
    const Result r = V(s.args);
    const std::string what = s.args.back();
    EXPECT_EQ(r.code, s.code) << what << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, s.out) << what;
    EXPECT_NE(r.err.find(s.err), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(Record::FromBytes(box.ReadDb(), 0).GetS16(off::Strength), s.strength) << what;
    EXPECT_EQ(JournalLines().size(), s.lines) << what;
  }
  // An entry is marked with the undo now in force: #1 shows #6 and not #4, because #4 was itself
  // undone by #5. Entry #4 bears both marks, being an undo and undone.
  const Result r = V({"history"});
  for (const char* mark :
       {"Strength 5 -> 10 (undone by #6)\n", "Strength 10 -> 20 (undone by #3)\n",
        "Strength 20 -> 10 (undoes #2)\n", "Strength 10 -> 5 (undoes #1) (undone by #5)\n",
        "Strength 5 -> 10 (undoes #4)\n", "Strength 10 -> 5 (undoes #1)\n"})
    EXPECT_NE(r.out.find(mark), std::string::npos) << mark << "\n" << r.out;
}

TEST_F(SafetyTest, UndoLastTakesACountOfChanges) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=6"});  // #1
  Ok({"set", "2", "Charm=10"});    // #2
  Ok({"set", "3", "Wisdom=1"});    // #3
  // The count takes the two newest changes, newest first, and leaves #1 for the next call.
  Result r = V({"undo", "--last", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "entry #3: undone: record 3: Wisdom 1 -> -7\n"
            "entry #2: undone: record 2: Charm 10 -> 9\n");
  // Fewer left than asked for: those there are, and a word of it.
  r = V({"undo", "--last=3"});
  // One change is left where three were asked for. It is undone all the same, and exit code 1
  // tells that the request was not met in full.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "entry #1: undone: record 1: Strength 6 -> 5\n");
  EXPECT_NE(r.err.find("undo: the journal holds 1 change not yet undone, not 3"), std::string::npos)
      << r.err;
  // With the three changes undone the file is byte for byte what it was at the start, while the
  // journal has grown to six lines: three sets and three undos.
  EXPECT_EQ(box.ReadDb(), e2e::Concat(Three()));
  EXPECT_EQ(JournalLines().size(), 6u);

  struct Bad {
    std::vector<std::string> args;
    const char* err;
  };
  // These are wrong usage and exit with 2. Entry #5 is in the journal by now, so the last two are
  // refused for mixing the two forms, not for a missing entry.
  for (const Bad& b :
       {Bad{{"undo", "--last", "0"}, "undo: --last takes a count of 1 or more, not '0'"},
        Bad{{"undo", "--last=x"}, "undo: --last takes a count of 1 or more, not 'x'"},
        Bad{{"undo", "--last", "2", "5"}, "undo: give entry numbers or --last, not both"},
        Bad{{"undo", "5", "--last"}, "undo: give entry numbers or --last, not both"}}) {
    r = V(b.args);
    EXPECT_EQ(r.code, 2) << b.err;
    EXPECT_NE(r.err.find(b.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(JournalLines().size(), 6u);
}

// A change to what the file already holds is none: said so, and no line.
TEST_F(SafetyTest, NoChangeSaysSoAndJournalsNothing) {
  box.WriteDb(Three());
  Result r = V({"set", "1", "Strength=5", "RealName=Ada"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The lines follow the order of the arguments, unlike a journal entry, which has its own field
  // order.
  EXPECT_EQ(r.out, "record 1: Strength: 5 (unchanged)\nrecord 1: RealName: Ada (unchanged)\n");
  EXPECT_TRUE(JournalLines().empty());

  r = V({"set", "1", "Strength=10", "Visits=3"});  // #1
  EXPECT_EQ(r.out, "record 1: Strength: 5 -> 10\nrecord 1: Visits: 3 (unchanged)\n");
  ASSERT_EQ(JournalLines().size(), 1u);
  // Visits was named in the command but kept its value, so it is left out of the entry and a later
  // undo has no say over it.
  EXPECT_EQ(JournalLines()[0].find("Visits"), std::string::npos) << JournalLines()[0];

  // The game puts the old value back: the undo finds nothing to do, and
  // --last, with nothing journalled, would take the entry again.
  box.WriteDb(Three());
  // Neither form journals anything here, so the second pass meets the same state as the first,
  // with #1 still not marked as undone.
  for (const std::string which : {"1", "--last"}) {
    r = V({"undo", which});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "entry #1: nothing to undo: record 1 holds the entry's old values\n");
    // Only --last adds the hint: as #1 stays the newest change not undone, repeating the command
    // would pick it again and never reach an older one.
    EXPECT_EQ(r.err, which == "1" ? ""
                                  : "vaskdb: undo: nothing written for #1, which --last takes "
                                    "again; undo older entries by number (see vaskdb history)\n");
    EXPECT_EQ(JournalLines().size(), 1u);
    EXPECT_EQ(box.ReadDb(), e2e::Concat(Three()));
  }
}

// A line of the journal is outside input: undo writes only what the
// field's rule takes, as set does, and refuses the whole entry otherwise.
struct HostileUndo {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* old_json;
  const char* new_json;  // what the file holds, so that undo would write
  // What follows "record 1: " in the output, without the newline.
  const char* message;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's own.
class HostileUndoTest : public SafetyTest, public ::testing::WithParamInterface<HostileUndo> {};

TEST_P(HostileUndoTest, RefusesTheEntryAndWritesNothing) {
  box.WriteDb(Three());
  const Bytes before = box.ReadDb();
  // The line is planted because set refuses such values and so could not have journalled them.
  e2e::Sandbox::WriteFile(Jnl(), PlantedLine(1, GetParam().old_json, GetParam().new_json));
  const Result r = V({"undo", "1"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, std::string("entry #1: nothing undone: record 1: ") + GetParam().message + "\n");
  EXPECT_EQ(box.ReadDb(), before) << e2e::DescribeDifference(before, box.ReadDb());
  // The one line is the planted entry: a refused undo adds none of its own.
  EXPECT_EQ(JournalLines().size(), 1u);
}

// The new values agree with what Three() holds, so the entry passes the check for later changes
// and the refusal has to come from the old value. 32001 would still fit a signed 16-bit field,
// whose maximum is 32767, but is one past the limit of 32000, while 99999999999 does not fit at
// all. The long name has 21 letters, one more than allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileUndoTest,
    ::testing::Values(
        HostileUndo{"PastTheFieldsBytes", R"({"Strength":99999999999})", R"({"Strength":5})",
                    "Strength 99999999999 refused: Strength takes a whole number from 0 to 32000"},
        HostileUndo{"PastTheLimit", R"({"Strength":32001})", R"({"Strength":5})",
                    "Strength 32001 refused: Strength takes a whole number from 0 to 32000"},
        HostileUndo{"DisplayOnly", R"({"PlayNum":7})", R"({"PlayNum":0})",
                    "PlayNum is display-only"},
        HostileUndo{"Flag", R"({"Naughty":2})", R"({"Naughty":0})",
                    "Naughty 2 refused: Naughty takes 0, 1, yes, no, true or false"},
        HostileUndo{"NameTooLong", R"({"LordName":"abcdefghijklmnopqrstu"})",
                    R"({"LordName":"`%Ace"})",
                    "LordName \"abcdefghijklmnopqrstu\" refused: LordName takes a name of at most "
                    "20 characters in CP437"},
        // One bad field refuses the entry: Charm, which could go back, stays.
        HostileUndo{"OneOfTwo", R"({"Charm":1,"Strength":-1})", R"({"Charm":0,"Strength":5})",
                    "Strength -1 refused: Strength takes a whole number from 0 to 32000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries rotated out of the journal are told apart from numbers it never
// held.
TEST_F(SafetyTest, UndoOfAnEntryNoLongerKeptSaysWhereTheJournalBegins) {
  box.WriteDb(Three());
  // EXPTRADE.JN1 holds the older entries and is read along with the current journal, so the two
  // files together hold #40 and #41.
  e2e::Sandbox::WriteFile(box.igm() + "/EXPTRADE.JN1",
                          PlantedLine(40, R"({"Strength":4})", R"({"Strength":5})"));
  e2e::Sandbox::WriteFile(Jnl(), PlantedLine(41, R"({"Charm":1})", R"({"Charm":0})"));
  const Bytes before = box.ReadDb();
  const std::string kept = "the oldest kept is #40 (2026-12-22T09:33:01.123Z)";
  struct Case {
    std::vector<std::string> entries;
    std::string err;
  };
  // A number below the oldest kept, 40, is told as no longer there, and one above the newest, 41,
  // as not in the journal. Missing numbers are listed in the order given, #5 before #3. Entry #41
  // could be undone, but the missing ones beside it stop the whole command.
  for (const Case& c :
       {Case{{"3"}, "vaskdb: undo: entry #3 is no longer in the journal; " + kept + "\n"},
        Case{{"5", "3", "41"},
             "vaskdb: undo: entries #5, #3 are no longer in the journal; " + kept + "\n"},
        Case{{"99"}, "vaskdb: undo: no entry #99 in the journal\n"},
        Case{{"3", "99"},
             "vaskdb: undo: entry #3 is no longer in the journal; " + kept +
                 "; no entry #99 in the journal\n"}}) {
    std::vector<std::string> args = {"undo"};
    args.insert(args.end(), c.entries.begin(), c.entries.end());
    const Result r = V(args);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(box.ReadDb(), before);
  }
  // JournalLines reads the current journal alone: this is #41, still without an undo after it.
  EXPECT_EQ(JournalLines().size(), 1u);
  const Result r = V({"history"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "the journal begins at #40 (2026-12-22T09:33:01.123Z)\n");
  // The opening line, #40 from the older file and #41 from the current one.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
}

TEST_F(SafetyTest, SinceTakesOnlyADayTheMonthHas) {
  box.WriteDb(Three());
  Ok({"set", "1", "Strength=6"});
  // 2026 is no leap year, and neither is 1900, which divides by 100 but not by 400. 2000 divides
  // by 400, so its 29 February is accepted below.
  for (const char* day : {"2026-02-29", "2026-02-30", "2026-04-31", "1900-02-29"}) {
    const Result r = V({"history", "--since", day});
    EXPECT_EQ(r.code, 2) << day;
    EXPECT_NE(r.err.find(std::string("--since takes a UTC time as YYYY-MM-DD[THH:MM[:SS]], not '") +
                         day + "'"),
              std::string::npos)
        << r.err;
  }
  for (const char* day : {"2024-02-29", "2000-02-29", "2026-12-31"})
    EXPECT_EQ(V({"history", "--since", day}).code, 0) << day;
}

TEST_F(SafetyTest, BackupIsTheDatabaseAndRestoreBringsItBack) {
  box.WriteDb(Three());
  const Bytes saved = box.ReadDb();
  Ok({"backup", File("b.dat")});
  EXPECT_EQ(e2e::Sandbox::ReadFile(File("b.dat")), saved);
  // No temporary file stays behind.
  int entries = 0;
  // The iterator does not descend into subdirectories. It counts the files directly in the root,
  // where a leftover temporary file would raise the count above 1.
  for (const auto& e : std::filesystem::directory_iterator(box.root()))
    entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);

  Ok({"set", "2", "Charm=100", "LordName=Changed"});
  Ok({"newday", "1"});
  const Bytes changed = box.ReadDb();
  Result r = V({"restore", File("b.dat")});
  // Without --yes a restore is a preview: it lists the differences, writes nothing and exits with
  // 1 while some remain. Once there are none, the same command exits with 0, as checked at the
  // end.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("record 2: LordName \"Changed\" -> \"Bo\", Charm 100 -> 9"),
            std::string::npos)
      << r.out;
  // Record 1 differs through newday and record 2 through set.
  EXPECT_NE(r.out.find("restore: 2 records would change; give --yes"), std::string::npos) << r.out;
  EXPECT_EQ(box.ReadDb(), changed);

  r = V({"restore", File("b.dat"), "--yes"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(box.ReadDb(), saved) << e2e::DescribeDifference(saved, box.ReadDb());
  EXPECT_EQ(JournalLines().size(), 4u);  // set, newday, and a line per restored record
  r = V({"restore", File("b.dat")});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("restore: 0 records would change: the database is as the backup"),
            std::string::npos);
}

TEST_F(SafetyTest, RestoreLeavesRecordsPastTheBackupsEnd) {
  box.WriteDb({Three()[0], Three()[1]});
  Ok({"backup", File("b.dat")});
  // The database now has a changed record 1 and a third record the backup lacks. The restore
  // brings back record 1, finds record 2 equal and must not cut off record 3.
  box.WriteDb({Record("X", "X"), Three()[1], Three()[2]});
  const Result r = V({"restore", File("b.dat"), "--yes"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("record 3 past the backup's end left as they are"), std::string::npos)
      << r.out;
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Three()[0], Three()[1], Three()[2]}));
}

TEST_F(SafetyTest, BackupNeverWritesOverTheDatabaseItsLockOrItsJournal) {
  box.WriteDb(Three());
  const Bytes before = box.ReadDb();
  // The link has a name of its own but leads to the database, so comparing names would not be
  // enough to refuse it.
  ASSERT_EQ(::symlink(box.Db().c_str(), File("link.dat").c_str()), 0);
  // The database, lock and journal names are refused in other letter cases too, even where the
  // file system would treat them as separate files.
  for (const std::string& target :
       {box.Db(), box.igm() + "/exptrade.dat", box.igm() + "/EXPTRADE.DAX",
        box.igm() + "/ExpTrade.daX", box.igm() + "/exptrade.jnl", File("link.dat")}) {
    const Result r = V({"backup", target});
    EXPECT_EQ(r.code, 2) << target;
    EXPECT_NE(r.err.find("backup: "), std::string::npos) << r.err;
  }
  EXPECT_EQ(box.ReadDb(), before);
  // The refusals come before anything is created: no lock file is left, and no exptrade.dat
  // appears beside the database.
  EXPECT_TRUE(box.LockFiles().empty());
  EXPECT_FALSE(e2e::Sandbox::Exists(box.igm() + "/exptrade.dat"));
}

TEST_F(SafetyTest, ABackupLargerThanOneBatchSaysSo) {
  // 1000 records more than one batch holds, so the copy needs a second lock hold and the warning
  // is due.
  box.WriteDb(std::vector<Record>(playerdb::kBatchRecords + 1000, Record("P", "P")));
  const Result r = V({"backup", File("b.dat")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("copied in 2 lock holds, and the copy is consistent only within each batch"),
            std::string::npos)
      << r.err;
  // Nothing else writes during the test, so the copy is exact in spite of the warning.
  EXPECT_EQ(e2e::Sandbox::ReadFile(File("b.dat")), box.ReadDb());
  const Result small = V({"--dir", box.igm(), "backup", File("c.dat")});
  EXPECT_EQ(small.code, 0);
}

TEST_F(SafetyTest, ImportOfAnUneditedExportChangesNothing) {
  box.WriteDb(Three());
  const Bytes before = box.ReadDb();
  // Both formats go through the same file name without an extension, so import has to tell them
  // apart by their content.
  for (const char* format : {"json", "csv"}) {
    const Result e = V({"export", std::string("--format=") + format});
    e2e::Sandbox::WriteFile(File("x"), e.out);
    const Result r = V({"import", File("x")});
    EXPECT_EQ(r.code, 0) << r.err;
    // The whole output is this one line, without the note about rows that have no base which
    // hand-written files get below: an exported row carries its base along.
    EXPECT_EQ(r.out, "import: 0 records changed\n") << format;
  }
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_TRUE(JournalLines().empty());
}

// A spreadsheet saves CSV with a UTF-8 byte-order mark in front.
TEST_F(SafetyTest, ImportTakesAFileWithAByteOrderMark) {
  // Both texts hold the same edit, so one expected output serves for both. A hex escape takes in
  // as many hex digits as follow it: text starting with a digit or a letter from a to f would need
  // a separate literal after \xBF.
  for (const char* text :
       {"\xEF\xBB\xBFrecord,Strength\r\n1,6\r\n", "\xEF\xBB\xBF[{\"record\":1,\"Strength\":6}]"}) {
    box.WriteDb(Three());
    e2e::Sandbox::WriteFile(File("x"), text);
    const Result r = V({"import", File("x"), "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "record 1: Strength 5 -> 6\n"
              "import: 1 row has no base: each value in it that differs from the database is "
              "written\n"
              "import: 1 record would change\n")
        << text;
  }
}

TEST_F(SafetyTest, ImportWritesOnlyTheEditedFields) {
  box.WriteDb(Three());
  // In row 1 only Strength differs from the database. In row 3 the doubled quotes stand for single
  // ones, which gives Cy, "the" Third, and Strength 0 is what the record already holds.
  e2e::Sandbox::WriteFile(File("x.csv"),
                          "record,RealName,Strength,Naughty\r\n"
                          "1,Ada,6,0\r\n"
                          "3,\"Cy, \"\"the\"\" Third\",0,1\r\n");
  Result r = V({"import", File("x.csv"), "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "record 1: Strength 5 -> 6\n"
            "record 3: RealName \"Cy\" -> \"Cy, \\\"the\\\" Third\", Naughty 0 -> 1\n"
            "import: 2 rows have no base: each value in them that differs from the database is "
            "written\n"
            "import: 2 records would change\n");
  EXPECT_EQ(box.ReadDb(), e2e::Concat(Three()));

  r = V({"import", File("x.csv")});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<Record> want = Three();
  // Fields the file does not mention, such as Wisdom -7 in record 3, must come through unchanged,
  // so the expected bytes start from Three().
  want[0].S16(off::Strength, 6);
  want[2].RealName("Cy, \"the\" Third").U8(off::Naughty, 1);
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want));
  EXPECT_EQ(JournalLines().size(), 2u);

  e2e::Sandbox::WriteFile(File("x.json"), R"([{"record":2,"LordName":"`%Bö","Charm":10}])");
  r = V({"import", File("x.json")});
  EXPECT_EQ(r.code, 0) << r.err;
  // The UTF-8 ö of the JSON text is stored as the single CP437 byte 0x94.
  want[1].LordName("`%B\x94").S16(off::Charm, 10);
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want));
}

struct RefusedImport {
  const char* name;
  // A std::string rather than a char pointer, because two cases hold a NUL, at which a C string
  // would end.
  std::string text;
  // The number of texts is also the count the summary must give, so a case has to list each
  // problem its input causes.
  std::vector<std::string> problems;
};

class RefusedImportTest : public SafetyTest, public ::testing::WithParamInterface<RefusedImport> {};

TEST_P(RefusedImportTest, WritesNothingAndListsEveryProblem) {
  box.WriteDb(Three());
  const Bytes before = box.ReadDb();
  e2e::Sandbox::WriteFile(File("x"), GetParam().text);
  const Result r = V({"import", File("x")});
  EXPECT_EQ(r.code, 1) << r.err;
  for (const std::string& p : GetParam().problems)
    EXPECT_NE(r.err.find(p), std::string::npos) << p << "\n" << r.err;
  // Stopping before the plural ending lets the text match both "1 problem" and "2 problems".
  EXPECT_NE(r.err.find("import: nothing written: " + std::to_string(GetParam().problems.size()) +
                       " problem"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_TRUE(JournalLines().empty());
}

// A single bad value stops the file: in the name case the first row for record 2 is good but is
// not written either. Repeats are refused even when the rows agree, as the two for record 2 do.
// The NUL is appended as a character, since inside the literal it would cut the text short when
// converted to a string.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedImportTest,
    ::testing::Values(
        RefusedImport{
            "ValueAndUnknownFieldAndMissingRecord",
            R"([{"record":2,"Strength":40000},)"
            R"({"record":3,"Colour":1},{"record":9,"Charm":1}])",
            {"record 2: Strength=40000 refused: Strength takes a whole number from 0 to 32000",
             "record 3: no field named 'Colour'", "record 9: no record 9 in the database"}},
        RefusedImport{"DisplayOnlyAndFlag",
                      "record,PlayNum,Naughty\n1,7,2\n",
                      {"record 1: PlayNum=7 refused: PlayNum is display-only",
                       "record 1: Naughty=2 refused: Naughty takes 0, 1, yes, no, true or false"}},
        RefusedImport{
            "NameTooLongAndTwice",
            "record,LordName\n1,abcdefghijklmnopqrstu\n2,Bo\n2,Bo\n",
            {"record 1: LordName=abcdefghijklmnopqrstu refused", "record 2: given twice"}},
        RefusedImport{"NoJson", R"([{"record":1,"Strength":6})", {"the file is no JSON"}},
        // A NUL is no white space between the values.
        RefusedImport{"NulAfterAnObject",
                      std::string(R"([{"record":1,"Strength":6})") + '\0' + "]",
                      {"the file is no JSON"}},
        RefusedImport{
            "NulBetweenObjects",
            std::string(R"({"record":1,"Strength":6})") + '\0' + R"({"record":2,"Strength":6})",
            {"the file is no JSON"}},
        RefusedImport{"WrongType",
                      R"([{"record":1,"Strength":"6"}])",
                      {"record 1: Strength takes a whole number"}},
        // A flag's word that set does not take is told what a flag takes.
        RefusedImport{"FlagWord",
                      "record,Naughty\n1,maybe\n",
                      {"record 1: Naughty takes 0, 1, yes, no, true or false"}},
        // One rule for a typed number, set's: no plus sign.
        RefusedImport{
            "PlusSign", "record,Strength\n1,+7\n", {"record 1: Strength takes a whole number"}},
        RefusedImport{"FieldTwiceInTheHeader",
                      "record,Strength,Strength\n1,7,5\n",
                      {"header: Strength given twice"}},
        RefusedImport{"FieldTwiceInAnObject",
                      R"([{"record":1,"Strength":7,"Strength":5}])",
                      {"record 1: Strength given twice"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafetyTest, ListAndExportTakeARangeOfRecords) {
  box.WriteDb({Record("A", "a"), Record("B", "b"), Record("C", "c"), Record("D", "d")});
  struct Case {
    const char* range;
    const char* want;
  };
  // A range reaching past the end is cut to the records there are, so 4-9 gives record 4. One
  // lying wholly past it, 7-, gives the header alone and still exits with 0.
  for (const Case& c :
       {Case{"2-3", "2,B,b\r\n3,C,c\r\n"}, Case{"3", "3,C,c\r\n"}, Case{"3-", "3,C,c\r\n4,D,d\r\n"},
        Case{"4-9", "4,D,d\r\n"}, Case{"7-", ""}}) {
    Result r = V({"list", "--records", c.range, "--format=csv"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("record,RealName,LordName\r\n") + c.want) << c.range;
  }
  Result r = V({"export", "--records=2", "--format=json"});
  // The expected text is exactly 26 characters long, the newline counted as one. The length must
  // change along with it.
  EXPECT_EQ(r.out.substr(0, 26), "[\n{\"record\":2,\"RealName\":\"") << r.out;
  // One newline each after the opening bracket, the single record and the closing bracket.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  // Zero is refused because records count from 1, 3-2 because it runs backwards and -3 because it
  // has no start. Unlike a range past the end, these exit with 2.
  for (const char* bad : {"0", "3-2", "a-b", "-3", "", "1-2-3"}) {
    r = V({"list", "--records", bad});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("--records takes A-B, N or A-"), std::string::npos) << r.err;
  }
}

TEST_F(SafetyTest, AJournalThatCannotBeWrittenIsToldOnceAndEveryChangeMade) {
  // Love is 4 in each record so that newday has something to reset in all 300, and the change can
  // be seen afterwards as 0.
  std::vector<Record> records(300, Record("P", "P").U8(off::Love, 4));
  box.WriteDb(records);
  // A directory in the journal's place makes opening it for writing fail, even for a user whom
  // file permissions would not stop.
  ASSERT_EQ(::mkdir(Jnl().c_str(), 0755), 0);
  const Result r = V({"newday", "--all"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("newday: 300 records, 300 changed"), std::string::npos) << r.out;
  // Comparing stderr whole shows that the message comes once for the run and not once per record.
  EXPECT_EQ(r.err,
            "vaskdb: the change was made, but not journalled: " + Jnl() + ": Is a directory\n");
  // Indexes from 0: the first record, one in the middle and the last, to show that the run went on
  // to the end after the journal failed.
  for (std::size_t n : {0u, 150u, 299u})
    EXPECT_EQ(Record::FromBytes(box.ReadDb(), n).GetU8(off::Love), 0);
}

}  // namespace
}  // namespace vaskdb_test
