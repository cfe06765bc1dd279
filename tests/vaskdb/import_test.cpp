// import on the binary: an export carries its base, so an import writes only
// what was edited, whatever the records' bytes; the CSV is safe in a
// spreadsheet; the file's size and the messages are bounded; a name comes
// back byte for byte, through the journal and undo too.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "e2e_support/game_node.h"
#include "e2e_support/process.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

class ImportTest : public VaskdbTest {
 protected:
  // The export in `format`, written to FILE.
  std::string Export(const std::string& format, const std::string& name,
                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"export", "--format=" + format};
    args.insert(args.end(), more.begin(), more.end());
    const Result e = V(args);
    EXPECT_EQ(e.code, 0) << e.err;
    e2e::Sandbox::WriteFile(File(name), e.out);
    return e.out;
  }
  static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

// Records whose bytes no editor would write, each beside a plain one.
struct DamagedCase {
  const char* name;
  Record record;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

Record WithBytes(Record r, std::size_t at, const std::string& bytes) {
  std::copy(bytes.begin(), bytes.end(), r.b.begin() + static_cast<std::ptrdiff_t>(at));
  return r;
}

const DamagedCase kDamaged[] = {
    {"NulInAName", WithBytes(Record("Ann", "Bo"), off::RealName,
                             std::string("\x03"
                                         "A\0n",
                                         4))},
    {"ControlByteInAName", Record("A\x01\x1b[2J",
                                  "\x07"
                                  "Bo")},
    {"ByteFF", WithBytes(Record("\xff\xff", "Bo"), off::Visits, "\xff")},
    {"StaleBytesPastTheLength", WithBytes(Record("Ann", "Bo"), off::LordName + 3, "garbage")},
    {"DamagedLengthByte", WithBytes(Record("Ann", "Bo"), off::LordName, "\xC8")},
    {"FlagByte2", Record("Ann", "Bo").U8(off::Naughty, 2).U8(off::PotionsBan, 200)},
    {"NumbersOutOfLimits",
     Record("Ann", "Bo").S16(off::Strength, 32767).S32(off::Wisdom, INT32_MIN).U8(off::Visits, 99)},
    {"FormulaNames", Record("=1+1", "'+1+cmd|calc!A0")},
};

class DamagedExportTest
    : public ImportTest,
      public ::testing::WithParamInterface<std::tuple<DamagedCase, const char*>> {};

TEST_P(DamagedExportTest, ImportsAsNoChange) {
  const auto& [c, format] = GetParam();
  box.WriteDb({Record("Plain", "P").S16(off::Strength, 5), c.record});
  const Bytes before = box.ReadDb();
  const std::string text = Export(format, "x");
  Result r = V({"import", File("x"), "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "import: 0 records would change\n");
  r = V({"import", File("x")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "import: 0 records changed\n");
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_TRUE(JournalLines().empty());

  // An edit of the plain record beside it writes that edit alone.
  e2e::Sandbox::WriteFile(File("x"),
                          std::string(format) == "json"
                              ? Replaced(text, "\"Strength\":5,", "\"Strength\":6,")
                              : Replaced(text, ",5,0,0,0,0,0,0,0,0,0,x", ",6,0,0,0,0,0,0,0,0,0,x"));
  r = V({"import", File("x")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "record 1: Strength 5 -> 6\nimport: 1 record changed\n");
  std::vector<Record> want = {Record("Plain", "P").S16(off::Strength, 6), c.record};
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want));
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedExportTest,
                         ::testing::Combine(::testing::ValuesIn(kDamaged),
                                            ::testing::Values("json", "csv")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param);
                         });

// The game's progress since the export is kept: only the cells edited are
// written, even where the game left a value outside its field's limits.
TEST_F(ImportTest, WritesOnlyTheCellsEditedSinceTheExport) {
  for (const char* format : {"json", "csv"}) {
    box.WriteDb({Record("Ann", "A").S16(off::Strength, 5).U8(off::Visits, 3),
                 Record("Bo", "B").S16(off::Charm, 9)});
    const std::string text = Export(format, "x");
    // The game meanwhile: a visit, and a Strength past its limit.
    Record ann = Record("Ann", "A").S16(off::Strength, 32500).U8(off::Visits, 4);
    box.WriteDb({ann, Record("Bo", "B").S16(off::Charm, 9)});
    const bool json = std::string(format) == "json";
    e2e::Sandbox::WriteFile(
        File("x"), json ? Replaced(text, "\"Charm\":0,", "\"Charm\":7,")
                        : Replaced(text, ",5,0,0,0,0,0,0,0,0,0,x", ",5,0,7,0,0,0,0,0,0,0,x"));
    Result r = V({"import", File("x"), "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "record 1: Charm 0 -> 7\nimport: 1 record would change\n") << format;
    r = V({"import", File("x")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(box.ReadDb(),
              e2e::Concat({ann.S16(off::Charm, 7), Record("Bo", "B").S16(off::Charm, 9)}))
        << format;
    EXPECT_EQ(JournalLines().size(), 1u);
    std::remove((box.igm() + "/EXPTRADE.JNL").c_str());
  }
}

// An edited cell whose field the game changed too: both told, with the three
// values, and nothing written. The same change on both sides is none.
TEST_F(ImportTest, AConflictIsListedAndNothingWritten) {
  box.WriteDb({Record("Ann", "A").U8(off::Visits, 3), Record("Bo", "B").S16(off::Charm, 9)});
  const std::string text = Export("csv", "x.csv");
  box.WriteDb({Record("Ann", "A").U8(off::Visits, 8), Record("Bo", "B").S16(off::Charm, 10)});
  std::string edited = Replaced(text, "1,Ann,A,0,3,", "1,Ann,A,0,4,");
  edited = Replaced(edited, ",0,9,0,0,0,0,0,0,0,x", ",0,10,0,0,0,0,0,0,0,x");
  edited = Replaced(edited, "2,Bo,B,", "2,Bob,B,");
  e2e::Sandbox::WriteFile(File("x.csv"), edited);
  const Bytes before = box.ReadDb();
  for (const char* dry : {"--dry-run", ""}) {
    std::vector<std::string> args = {"import", File("x.csv")};
    if (*dry != '\0') args.push_back(dry);
    const Result r = V(args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "vaskdb: import: record 1: Visits conflicts: 3 when exported, 4 in the import file, 8 "
        "in the database now\n"
        "vaskdb: import: nothing written: 1 problem\n");
  }
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_TRUE(JournalLines().empty());
}

// The base travels through a jq filter that keeps it, and is lost, as it
// must be, with the columns a spreadsheet user deleted: a file without a base
// writes each value given that differs from the file, and the dry run says
// so.
TEST_F(ImportTest, AFileWithoutItsBaseIsTakenAsMadeByHand) {
  box.WriteDb({Record("Ann", "A").S16(off::Strength, 5).U8(off::Visits, 3)});
  std::string json = Export("json", "x.json");
  // jq '.[0].Strength = 6' keeps every other key, the base among them.
  e2e::Sandbox::WriteFile(File("x.json"), Replaced(json, "\"Strength\":5,", "\"Strength\":6,"));
  box.WriteDb({Record("Ann", "A").S16(off::Strength, 5).U8(off::Visits, 4)});
  Result r = V({"import", File("x.json"), "--dry-run"});
  EXPECT_EQ(r.out, "record 1: Strength 5 -> 6\nimport: 1 record would change\n");
  // The columns but record and two deleted: Visits, without its base, is
  // written back as the file has it.
  e2e::Sandbox::WriteFile(File("x.csv"), "record,Strength,Visits\r\n1,6,3\r\n");
  r = V({"import", File("x.csv"), "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "record 1: Visits 4 -> 3, Strength 5 -> 6\n"
            "import: 1 row has no base: each value in it that differs from the database is "
            "written\n"
            "import: 1 record would change\n");
  // With the base kept beside them, the others deleted: the edit alone.
  const std::string csv = Export("csv", "y.csv");
  const std::string base = csv.substr(csv.rfind(",x") + 1, 239);
  e2e::Sandbox::WriteFile(File("x.csv"), "record,Strength,Visits,base\r\n1,7,4," + base + "\r\n");
  box.WriteDb({Record("Ann", "A").S16(off::Strength, 5).U8(off::Visits, 9)});
  r = V({"import", File("x.csv")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "record 1: Strength 5 -> 7\nimport: 1 record changed\n");
  // A base that is not an export's is refused.
  e2e::Sandbox::WriteFile(File("x.csv"), "record,Strength,base\r\n1,7,x00\r\n");
  r = V({"import", File("x.csv")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("record 1: \"base\" is not the base an export gives"), std::string::npos)
      << r.err;
}

// A name a spreadsheet would evaluate reaches the CSV with an apostrophe in
// front; the import takes it off, so an edited name means what was typed,
// and a name that begins with an apostrophe keeps it.
TEST_F(ImportTest, TheCsvEscapeComesBackAsTheExactName) {
  box.WriteDb({Record("+1+cmd|calc!A0", "'Tis"), Record("@x", "-=Bob=-")});
  const std::string csv = Export("csv", "x.csv");
  EXPECT_NE(csv.find("\r\n1,'+1+cmd|calc!A0,''Tis,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n2,'@x,'-=Bob=-,"), std::string::npos) << csv;
  // Without the base, so the names are compared as the import reads them.
  e2e::Sandbox::WriteFile(File("y.csv"),
                          "record,RealName,LordName\r\n1,'+1+cmd|calc!A0,''Tis\r\n"
                          "2,'=2,'-=Bob=-\r\n");
  const Result r = V({"import", File("y.csv")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "record 2: RealName \"@x\" -> \"=2\"\nimport: 1 record changed\n");
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("+1+cmd|calc!A0", "'Tis"), Record("=2", "-=Bob=-")}));
}

// The flags take set's spellings in both formats.
TEST_F(ImportTest, FlagsTakeSetsSpellings) {
  struct Case {
    std::string json, csv;
    int want;
  };
  for (const Case& c :
       {Case{"true", "TRUE", 1}, Case{"false", "false", 0}, Case{"\"yes\"", "Yes", 1},
        Case{"\"no\"", "no", 0}, Case{"1", "1", 1}, Case{"0", "0", 0}}) {
    for (const bool json : {true, false}) {
      box.WriteDb({Record("Ann", "A").U8(off::Naughty, c.want == 1 ? 0 : 1)});
      e2e::Sandbox::WriteFile(File("x"), json ? "[{\"record\":1,\"Naughty\":" + c.json + "}]"
                                              : "record,Naughty\r\n1," + c.csv + "\r\n");
      const Result r = V({"import", File("x")});
      EXPECT_EQ(r.code, 0) << r.err << c.json;
      EXPECT_EQ(Record::FromBytes(box.ReadDb(), 0).GetU8(off::Naughty), c.want) << c.json;
    }
  }
  box.WriteDb({Record("Ann", "A")});
  e2e::Sandbox::WriteFile(File("x"), "[{\"record\":1,\"Naughty\":\"maybe\"}]");
  const Result r = V({"import", File("x")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("record 1: Naughty takes 0, 1, yes, no, true or false"), std::string::npos)
      << r.err;
}

struct RefusedCase {
  const char* name;
  std::string text;
  std::string says;
};

class RefusedNameTest : public ImportTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refusal says why, as set's does; a text quoted is cut to 80 characters.
TEST_P(RefusedNameTest, SaysWhy) {
  box.WriteDb({Record("Ann", "A"), Record("Bo", "B")});
  e2e::Sandbox::WriteFile(File("x"), GetParam().text);
  const Result r = V({"import", File("x")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("Ann", "A"), Record("Bo", "B")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedNameTest,
    ::testing::Values(
        RefusedCase{"CharacterCp437Lacks", "record,LordName\r\n1,B\xE4\xB8\xAD\r\n",
                    "record 1: LordName=B\xE4\xB8\xAD refused: LordName takes a name of at most 20 "
                    "characters in CP437; CP437 has no U+4E2D in a name\n"},
        RefusedCase{"ControlGlyph", R"([{"record":1,"RealName":"A☺"}])",
                    "record 1: RealName=A☺ refused: RealName takes a name of at most 50 characters "
                    "in CP437; U+263A, CP437's control byte 0x01, in a name\n"},
        RefusedCase{"Nul", "[{\"record\":1,\"RealName\":\"A\\u0000\"}]",
                    "refused: RealName takes a name of at most 50 characters in CP437; a NUL in a "
                    "name\n"},
        RefusedCase{"Length", "record,LordName\r\n2,abcdefghijklmnopqrstu\r\n",
                    "record 2: LordName=abcdefghijklmnopqrstu refused: LordName takes a name of at "
                    "most 20 characters in CP437; it has 21 characters\n"},
        RefusedCase{"LongNameCut", "record,RealName\r\n1," + std::string(200, 'n') + "\r\n",
                    "RealName=" + std::string(80, 'n') + "... refused"},
        RefusedCase{"LongFieldNameCut", "record," + std::string(100, 'F') + "\r\n1,2\r\n",
                    "header: no field named '" + std::string(80, 'F') + "...'\n"},
        RefusedCase{"RecordTwiceInAnObject", R"([{"record":1,"Strength":7,"record":2}])",
                    "object 1: \"record\" given twice\n"},
        // A spreadsheet may save a CSV in its own code page: told once, at
        // the first line that is not UTF-8, however the rows run.
        RefusedCase{"CsvNotUtf8", "record,RealName\r\n1,Caf\xE9\r\n2,Caf\xE9\r\n",
                    "import: the file is not UTF-8 (line 2)\nvaskdb: import: nothing written: 1 "
                    "problem\n"},
        RefusedCase{"CsvHeaderNotUtf8", "record,Real\x9BName\r\n1,A\r\n",
                    "import: the file is not UTF-8 (line 1)\nvaskdb: import: nothing written"},
        RefusedCase{"CsvNotUtf8AfterALineEndInQuotes",
                    "record,RealName,LordName\n1,\"a\nb\",x\n\n2,B,\"\xE4\"\n",
                    "import: the file is not UTF-8 (line 5)\n"},
        RefusedCase{"CsvQuoteLeftOpen", "record,RealName\r\n1,\"Ann\r\n",
                    "import: the file is no CSV: a quoted field without its closing quote\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// At most 20 problems are listed, then how many more there are.
TEST_F(ImportTest, ListsTwentyProblemsThenCountsTheRest) {
  std::vector<Record> records(30, Record("P", "P"));
  box.WriteDb(records);
  std::string csv = "record,Strength\r\n";
  for (int i = 1; i <= 25; ++i) csv += std::to_string(i) + ",40000\r\n";
  e2e::Sandbox::WriteFile(File("x.csv"), csv);
  const Result r = V({"import", File("x.csv")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;
  EXPECT_NE(r.err.find("import: record 20: Strength=40000 refused"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("record 21:"), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find("\nvaskdb: import: and 5 more\nvaskdb: import: nothing written: 25 problems\n"),
      std::string::npos)
      << r.err;
}

// A file larger than the database could need, or with more rows than it has
// records, is refused before a row is read, with the reason.
TEST_F(ImportTest, AFileBeyondTheDatabasesMeasureIsRefused) {
  box.WriteDb({Record("Ann", "A"), Record("Bo", "B")});
  e2e::Sandbox::WriteFile(File("x.csv"), "record,Strength\r\n1,1\r\n2,\"2\r\n\"\r\n1,1\r\n");
  Result r = V({"import", File("x.csv")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vaskdb: import: " + File("x.csv") +
                       " holds 3 rows, more than the 2 records of the database: nothing read\n");
  // Objects in an array, a brace inside a name counting for nothing.
  e2e::Sandbox::WriteFile(File("x.json"),
                          R"([{"record":1,"RealName":"{{"},{"record":2},{"record":1}])");
  r = V({"import", File("x.json")});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("holds 3 rows, more than the 2 records"), std::string::npos) << r.err;
  e2e::Sandbox::WriteFile(File("x.json"), R"([{"record":1,"RealName":"{{"},{"record":2}])");
  EXPECT_EQ(V({"import", File("x.json"), "--dry-run"}).code, 0);

  const uint64_t most = 2 * 4096 + (1u << 20);
  e2e::Sandbox::WriteFile(File("big.csv"), "record,Strength\r\n" + std::string(most, ' '));
  r = V({"import", File("big.csv")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "vaskdb: import: " + File("big.csv") + " is " + std::to_string(most + 17) +
                " bytes, more than the " + std::to_string(most) +
                " taken for a database of 2 records (4 KB a record and 1 MB): nothing read\n");
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("Ann", "A"), Record("Bo", "B")}));
}

// The rows are counted over the whole file, whatever stops their reading
// and whichever way each is read: past a syntax error, a character beyond
// CP437 or text that is not UTF-8; a quote inside a CSV cell counts as one
// that opens, and a byte-order mark fills the first line.
TEST_F(ImportTest, TheRowsAreCountedOverTheWholeFile) {
  struct Case {
    const char* name;
    std::string text;
    std::string err;  // after "vaskdb: import: "
  };
  const std::string more = " rows, more than the 2 records of the database: nothing read\n";
  const Case cases[] = {
      {"PastASyntaxError", R"([{"record":1},{"record":2} {"record":1},{}])", "holds 4" + more},
      {"PastAControlCharacter", "[{\"record\":1,\"RealName\":\"a\x01\"},{},{}]", "holds 3" + more},
      {"PastTextThatIsNotUtf8", "record,Strength\r\n1,\xff\r\n2,1\r\n1,1\r\n", "holds 3" + more},
      {"AQuoteInsideACellOpens", "record,RealName\r\n1,a\"b\r\n2,c\r\n2,c\r\n3,d\"\r\n",
       "record 2: given twice\nvaskdb: import: record 3: no record 3 in the database\n"
       "vaskdb: import: nothing written: 2 problems\n"},
      {"TheMarkFillsTheFirstLine", "\xEF\xBB\xBF\r\n1,1\r\n1,1\r\n1,1\r\n", "holds 3" + more},
      {"LinesOfCarriageReturnsAreNone", "record,Strength\r\n\r\r\n\r\n2,1\r\n\r\r\n",
       "row 2: 1 cells, the header has 2\nvaskdb: import: row 4: 1 cells, the header has 2\n"
       "vaskdb: import: nothing written: 2 problems\n"},
  };
  for (const Case& c : cases) {
    box.WriteDb({Record("Ann", "A"), Record("Bo", "B")});
    e2e::Sandbox::WriteFile(File("x"), c.text);
    const Result r = V({"import", File("x")});
    const std::string where = c.err.starts_with("holds") ? File("x") + " " : "";
    EXPECT_EQ(r.err, "vaskdb: import: " + where + c.err) << c.name;
    EXPECT_EQ(r.code, where.empty() ? 1 : 2) << c.name;
    EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("Ann", "A"), Record("Bo", "B")})) << c.name;
  }
}

// A NUL in a name goes into the journal as itself: the line gives the bytes
// back, so undo finds the file holding the entry's new name and puts the old
// one back.
TEST_F(ImportTest, TheJournalGivesANamesBytesBack) {
  const Record nul = WithBytes(Record("Ann", "Bo"), off::RealName,
                               std::string("\x03"
                                           "A\0n",
                                           4));
  box.WriteDb({Record("Bob", "Bo")});
  e2e::Sandbox::WriteFile(File("b.dat"), e2e::Concat({nul}));
  Result r = V({"restore", File("b.dat"), "--yes"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_EQ(box.ReadDb(), e2e::Concat({nul}));
  ASSERT_EQ(V({"set", "1", "LordName=Cy"}).code, 0);
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("old":{"RealName":"Bob"},"new":{"RealName":"A\u0000n"})"),
            std::string::npos)
      << lines[0];
  r = V({"undo", "1"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("Bob", "Cy")}));

  // And the other way: a change away from the name with its NUL is undone
  // to those very bytes.
  box.WriteDb({nul});
  ASSERT_EQ(V({"set", "1", "RealName=Ann"}).code, 0);
  ASSERT_EQ(box.ReadDb(), e2e::Concat({Record("Ann", "Bo")}));
  r = V({"undo", "--last"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(box.ReadDb(), e2e::Concat({nul}));
}

// The game played by either stand-in: ours, on the project's own lock code,
// or a node of its own code, run as another user when the tests run as root.
enum class StandIn { FakeGame, ForeignNode };

void PrintTo(StandIn who, std::ostream* os) {
  *os << (who == StandIn::FakeGame ? "fakegame" : "gamenode");
}

class RoundTripTest : public ImportTest, public ::testing::WithParamInterface<StandIn> {
 protected:
  // Plays `rounds` on record `n` (0-based), each a visit and a gem; whether
  // it played them all and ended well.
  ::testing::AssertionResult Play(int n, int rounds, const std::function<void()>& meanwhile) {
    std::optional<e2e::ExitStatus> st;
    if (GetParam() == StandIn::FakeGame) {
      e2e::Process game({FAKEGAME_BINARY, box.Db(), std::to_string(n), std::to_string(rounds), "0"},
                        box.root() + "/game.txt");
      meanwhile();
      st = game.Wait(60000);
    } else {
      box.OpenToAll();
      e2e::GameNode node({box.Db(), static_cast<uint64_t>(n), rounds, 0}, box.root() + "/game.txt");
      meanwhile();
      st = node.Wait(60000);
    }
    if (!st || !st->exited || st->code != 0)
      return ::testing::AssertionFailure() << "the game did not end well";
    return ::testing::AssertionSuccess();
  }
  e2e::ScopedUmask umask_{022};
};

// The README's round trip beside the game: the export, the game plays on
// record 5, the operator edits record 12's Strength in the CSV, and the
// game plays on during the import too. Only that Strength is written; every
// round the game played is kept.
TEST_P(RoundTripTest, TheSpreadsheetRoundTripKeepsTheGamesProgress) {
  std::vector<Record> players;
  for (int i = 0; i < 300; ++i)
    players.push_back(Record("Player " + std::to_string(i + 1), "P")
                          .S16(off::Strength, static_cast<int16_t>(10 + i))
                          .S32(off::GemsTraded, 1000)
                          .U8(off::Visits, 3));
  box.WriteDb(players);
  const Result e = V({"export", "--records", "1-300", "--format=csv"});
  ASSERT_EQ(e.code, 0) << e.err;
  ASSERT_TRUE(Play(4, 5, [] {}));
  e2e::Sandbox::WriteFile(
      File("players.csv"),
      Replaced(e.out, "\r\n12,Player 12,P,0,3,0,0,0,0,0,0,0,0,0,0,0,0,1000,0,21,",
               "\r\n12,Player 12,P,0,3,0,0,0,0,0,0,0,0,0,0,0,0,1000,0,250,"));
  Result r;
  ASSERT_TRUE(Play(4, 500, [&] { r = V({"import", File("players.csv")}); }));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "record 12: Strength 21 -> 250\nimport: 1 record changed\n");
  std::vector<Record> want = players;
  want[11].S16(off::Strength, 250);
  want[4].U8(off::Visits, (3 + 505) % 256).S32(off::GemsTraded, 1000 + 505);
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want))
      << e2e::DescribeDifference(e2e::Concat(want), box.ReadDb());
  EXPECT_EQ(JournalLines().size(), 1u);
  EXPECT_TRUE(box.LockFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(StandIns, RoundTripTest,
                         ::testing::Values(StandIn::FakeGame, StandIn::ForeignNode),
                         [](const auto& info) {
                           return std::string(info.param == StandIn::FakeGame ? "FakeGame"
                                                                              : "ForeignNode");
                         });

// The operator's edit of a counter the game played on since the export is a
// conflict, told with the game's value; the edit beside it waits with it.
TEST_F(ImportTest, AnEditOfAFieldTheGamePlayedOnIsAConflict) {
  box.WriteDb({Record("A", "A"), Record("B", "B").U8(off::Visits, 3).S32(off::GemsTraded, 1000)});
  const Result e = V({"export", "--format=json"});
  ASSERT_EQ(e.code, 0) << e.err;
  e2e::Process game({FAKEGAME_BINARY, box.Db(), "1", "7", "0"}, box.root() + "/game.txt");
  ASSERT_TRUE(game.Wait(60000));
  std::string edited = Replaced(e.out, "\"Visits\":3,", "\"Visits\":0,");
  edited = Replaced(edited, "\"Charm\":0,", "\"Charm\":5,");
  e2e::Sandbox::WriteFile(File("x.json"), edited);
  const Bytes played = box.ReadDb();
  const Result r = V({"import", File("x.json")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.err,
      "vaskdb: import: record 2: Visits conflicts: 3 when exported, 0 in the import file, 10 in "
      "the database now\n"
      "vaskdb: import: nothing written: 1 problem\n");
  EXPECT_EQ(box.ReadDb(), played);
  EXPECT_EQ(Record::FromBytes(played, 1).GetS32(off::GemsTraded), 1007);
  EXPECT_TRUE(JournalLines().empty());
}

// The file is read a piece at a time, the first piece 1 MB: a row cut by
// the piece's end at any place, a quote or a line end among them, is read
// whole. White space before the row puts the cut where each case wants it.
TEST_F(ImportTest, ARowCutByThePieceReadIsReadWhole) {
  constexpr std::size_t kPiece = 1u << 20;
  struct Case {
    std::string head, row;  // the file's text before the padding, and the row
    char pad;
    std::vector<std::size_t> cuts;  // places in `row` where the first piece ends
  };
  const std::string csv_row = "3,\"Cy, \"\"the\"\" Third\",true\r\n2,Bo,0\r\n";
  const std::string json_row = R"({"record":3,"RealName":"Cy, \"the\" Third","Naughty":true})"
                               "\n,{\"record\":2,\"RealName\":\"Bo\",\"Naughty\":0}]";
  const Case cases[] = {
      // the record number, the opening quote, a doubled quote, the closing
      // quote, the flag's word, between CR and LF, the next row
      {"record,RealName,Naughty\r\n", csv_row, '\n', {1, 3, 8, 13, 21, 24, 27, 28, 30}},
      // a key, a backslash's escape, the string's end, a word, the
      // object's end, the comma after it
      {"[", json_row, ' ', {3, 29, 30, 42, 55, 57, 58, 59, 60, 61}},
  };
  for (const Case& c : cases) {
    for (const std::size_t cut : c.cuts) {
      box.WriteDb({Record("Ann", "A"), Record("Bo", "B"), Record("Cy", "C")});
      e2e::Sandbox::WriteFile(File("x"),
                              c.head + std::string(kPiece - c.head.size() - cut, c.pad) + c.row);
      const Result r = V({"import", File("x"), "--dry-run"});
      EXPECT_EQ(r.code, 0) << r.err << c.row.substr(0, cut);
      EXPECT_EQ(r.out,
                "record 3: RealName \"Cy\" -> \"Cy, \\\"the\\\" Third\", Naughty 0 -> 1\n"
                "import: 2 rows have no base: each value in them that differs from the database "
                "is written\n"
                "import: 1 record would change\n")
          << c.row.substr(0, cut);
    }
  }
}

}  // namespace
}  // namespace vaskdb_test
