// What others put in a name or a path cannot act on the operator's
// terminal or move what vaskdb shows: a name's codes only colour it, and
// paths and arguments reach standard error as the editor shows them.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "playerdb/json.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// A player's names that would move the cursor or clear the screen.
const char* const kMovingReal = "~Y13~X5699,999";
const char* const kClearingLord = "~W~Y05~X01FAKE";

// Whether `s` holds a byte a terminal acts on: a control byte other than
// the line end, or DEL.
bool HasControlBytes(const std::string& s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

// Whether `s` holds a C1 control written in UTF-8 (U+0080 to U+009F),
// which a terminal in UTF-8 acts on: U+009B is CSI.
bool HasC1Controls(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xC2 && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
  return false;
}

class HostileTextTest : public VaskdbTest {};

TEST_F(HostileTextTest, ShowKeepsEveryLabelAndValueInItsPlace) {
  box.WriteDb({Record(kMovingReal, kClearingLord).U8(off::PlayNum, 7).S16(off::Strength, 12)});
  const Result r = V({"show", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string want =
      "EXPTRADE.DAT Record Number: 1 of 1\n\n" + At({{3, "(1) Real Name       : Y13X5699,999"}}) +
      "\n" + At({{3, "(2) LORD Name       : WY05X01FAKE"}, {48, "(3) Player #: 7"}}) + "\n";
  EXPECT_EQ(r.out.substr(0, want.size()), want);
  EXPECT_NE(
      r.out.find(At({{3, "(H) Max Hit-Points  : None"}, {35, "(I) Strength Points: 12"}}) + "\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(HostileTextTest, ListShowsTheCodesThatWouldMoveAsText) {
  box.WriteDb({Record(kMovingReal, kClearingLord), Record("`%Bob~Z", "~x 7A")});
  const Result text = V({"list"});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out, "    1  Y13X5699,999" + std::string(38, ' ') + " WY05X01FAKE\n" +
                          "    2  BobZ" + std::string(46, ' ') + " x 7A\n");

  const Result ansi = V({"list", "--format=ansi", "--no-sauce"});
  ASSERT_EQ(ansi.code, 0) << ansi.err;
  const std::string reset = "\x1b[0m", cyan = "\x1b[1;36m", white = "\x1b[1m", yellow = "\x1b[33m";
  EXPECT_EQ(ansi.out, reset + "    1  " + cyan + "Y13X5699,999" + std::string(39, ' ') + yellow +
                          "WY05X01FAKE\r\n" + "    " + reset + "2  " + white + "BobZ" +
                          std::string(47, ' ') + yellow + "x 7A\r\n" + reset);
}

TEST_F(HostileTextTest, AnsiListWritesDelAsAQuestionMark) {
  box.WriteDb(
      {Record("Del\x7F"
              "ete",
              "\x7F")});
  const Result r = V({"list", "--format=ansi", "--no-sauce"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find('\x7F'), std::string::npos);
  EXPECT_NE(r.out.find("Del?ete"), std::string::npos) << r.out;
  // The only control byte left is the ESC of each colour, and CR LF.
  for (std::size_t i = 0; i < r.out.size(); ++i) {
    const auto c = static_cast<unsigned char>(r.out[i]);
    if (c == 0x1B) {
      ASSERT_EQ(r.out[i + 1], '[') << i;
    } else if (c < 0x20) {
      ASSERT_TRUE(c == '\r' || c == '\n') << "byte " << static_cast<int>(c) << " at " << i;
    }
  }
  // The text listing shows DEL as the PC does, the house glyph.
  EXPECT_NE(V({"list"}).out.find("Del\u2302ete"), std::string::npos);
}

// A module directory whose name would set the terminal's title and clear
// its screen, and the same with a NUL inside (possible in KORVALIN.CFG).
const std::string kHostileDir = "\x1b]0;OWNED\x07\x1b[2J";
const std::string kHostileShown = "\u2190]0;OWNED\u2022\u2190[2J";

TEST_F(HostileTextTest, PathsInMessagesShowAsTheEditorShowsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string config;  // the line of KORVALIN.CFG, when not empty
    std::string shown;   // what the message must hold
  };
  const Case cases[] = {
      {"--dir",
       {"--dir", "/nonexistent/" + kHostileDir, "list"},
       "",
       "no database: /nonexistent/" + kHostileShown + "/ExpTrade.dat was not found"},
      {"config",
       {"list"},
       "/nonexistent/" + kHostileDir + "/",
       "no database: /nonexistent/" + kHostileShown + "/ExpTrade.dat was not found"},
      {"config with a NUL",
       {"check"},
       std::string("/nonexistent/a\0b", 16) + kHostileDir + "/",
       "no database: /nonexistent/a b" + kHostileShown + "/ExpTrade.dat was not found"},
      {"argument", {"\x1b[2J\x7F"}, "", "unknown command '\u2190[2J\u2302'"},
      {"option", {"list", "--\x1b[2J"}, "", "list: unknown option '--\u2190[2J'"},
      {"record", {"show", "1\x1b[2J"}, "", "show: '1\u2190[2J' is no record number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.config.empty()) box.WriteConfigLine(c.config + "\r\n");
    const Result r = V(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_TRUE(box.LockFiles().empty());
  }
}

TEST_F(HostileTextTest, ARunTimeErrorShowsItsPathAsTheEditorShowsIt) {
  // The database is a directory inside a module directory with a hostile
  // name: opening it fails, and the report names the path.
  const std::string dir = box.root() + "/" + kHostileDir;
  std::filesystem::create_directories(dir + "/EXPTRADE.DAT");
  const Result r = V({"--dir", dir, "list"});
  EXPECT_EQ(r.code, 5) << r.err;
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
  EXPECT_NE(r.err.find(kHostileShown + "/EXPTRADE.DAT"), std::string::npos) << r.err;
  EXPECT_TRUE(box.LockFiles().empty());
}

TEST_F(HostileTextTest, ARefusedValueOrFieldShowsItsControlCharactersAsGlyphs) {
  box.WriteDb({Record("A", "B")});
  const Result r = V({"set", "1", "Love=\x1b[2J", "RealName=x\x1b"});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
  EXPECT_NE(r.err.find("Love=\u2190[2J refused"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("RealName=x\u2190 refused"), std::string::npos) << r.err;

  for (const char* arg : {"\x1b[2J=1", "\x1b[2J"}) {
    const Result f = V({"set", "1", arg});
    EXPECT_EQ(f.code, 2);
    EXPECT_FALSE(HasControlBytes(f.err)) << f.err;
    EXPECT_NE(f.err.find("\u2190[2J"), std::string::npos) << f.err;
  }
  EXPECT_EQ(box.ReadDb(), e2e::Concat({Record("A", "B")}));
}

// The journal is a file in the module directory: who wrote an entry, on
// which host and with which program are its text, not the operator's.
TEST_F(HostileTextTest, HistoryShowsAnEntrysControlCharactersAsQuestionMarks) {
  box.WriteDb({Record("A", "B")});
  ASSERT_EQ(V({"set", "1", "Love=5"}).code, 0);
  const std::string jnl = box.igm() + "/EXPTRADE.JNL";
  const Bytes bytes = e2e::Sandbox::ReadFile(jnl);
  std::string line(bytes.begin(), bytes.end());
  line = std::regex_replace(line, std::regex(R"("user":"[^"]*")"),
                            R"("user":"ev\u001b[2Jil\u0007\u007f\u009b2J\u0085")");
  line = std::regex_replace(line, std::regex(R"("host":"[^"]*")"), R"("host":"h\u009d0;x\u009c")");
  e2e::Sandbox::WriteFile(jnl, line);
  const Result r = V({"history"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
  EXPECT_FALSE(HasC1Controls(r.out)) << r.out;
  EXPECT_NE(r.out.find(" ev?[2Jil???2J?@h?0;x? record 1: Love"), std::string::npos) << r.out;
}

// One hostile text: an OSC title ended by BEL, CSI as U+009B and as the
// byte 0x9B, DEL, NUL and a byte that is no UTF-8, given as far
// as each way in can carry it: a file name or an argument holds no NUL, a
// JSON string only UTF-8 (its controls as \u escapes).
constexpr char kHostileChars[] =
    "\x1b]0;pwn\x07<\xC2\x9B"
    "2J\x9B"
    "2J\x7F\0\xFF>";
const std::string kHostile(kHostileChars, sizeof kHostileChars - 1);
std::string WithoutNul(std::string s) {
  std::erase(s, '\0');
  return s;
}
const std::string kHostileJson = R"(\u001b]0;pwn\u0007<\u009b2J\u009b2J\u007f\u0000\u00ff>)";

// Whether a terminal would act on anything in `s`: a control byte other
// than the line end, DEL, a C1 control in UTF-8, or a C1 control's byte
// alone (CSI to a terminal in an 8-bit code).
bool ActsOnTheTerminal(const std::string& s) {
  if (HasControlBytes(s) || HasC1Controls(s)) return true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xC2)
      i += b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;  // a character's continuation
    else if (b >= 0x80 && b <= 0x9F)
      return true;
  }
  return false;
}

TEST_F(HostileTextTest, EveryMessageShowsWhatItQuotesWithNothingThatActs) {
  const std::string plain = WithoutNul(kHostile);
  // The journal line of one change, its user replaced.
  const auto hostile_journal = [&] {
    ASSERT_EQ(V({"set", "1", "Love=5"}).code, 0);
    const std::string jnl = box.igm() + "/EXPTRADE.JNL";
    const Bytes bytes = e2e::Sandbox::ReadFile(jnl);
    e2e::Sandbox::WriteFile(jnl, std::regex_replace(std::string(bytes.begin(), bytes.end()),
                                                    std::regex(R"("user":"[^"]*")"),
                                                    "\"user\":\"" + kHostileJson + "\""));
  };
  // A file's name as a run-time error shows it: CP437's glyphs.
  const std::string glyphs =
      "\u2190]0;pwn\u2022<\u252C\u00A2"
      "2J\u00A2"
      "2J\u2302\u00A0>";
  const std::string import_file = box.root() + "/in.json";
  struct Case {
    const char* producer;
    std::function<void()> setup;
    std::vector<std::string> args;
    bool on_stdout;
    std::string shown;  // a part of what it must say
  };
  const Case cases[] = {
      {"a path",
       [] {},
       {"--dir", "/nonexistent/" + plain, "list"},
       false,
       "no database: /nonexistent/" + glyphs + "/"},
      {"a link target",
       [&] {
         ASSERT_EQ(::unlink(box.Db().c_str()), 0);
         ASSERT_EQ(::symlink(plain.c_str(), box.Db().c_str()), 0);
       },
       {"show", "1"},
       false,
       "a symbolic link to ?]0;pwn?<?2J?2J?"
       "?>, which is not there"},
      {"an argument", [] {}, {plain}, false, "unknown command '\u2190]0;pwn\u2022<"},
      {"backup's FILE",
       [] {},
       {"backup", box.root() + "/x" + plain},
       true,
       " records copied to " + box.root() + "/x" + glyphs + "\n"},
      {"import's FILE",
       [] {},
       {"import", box.root() + "/y" + plain},
       false,
       "import: " + box.root() + "/y" + glyphs + ": No such file"},
      {"restore's FILE",
       [] {},
       {"restore", box.root() + "/z" + plain},
       false,
       "restore: " + box.root() + "/z" + glyphs + ": No such file"},
      {"a field name from the file",
       [&] {
         e2e::Sandbox::WriteFile(import_file, R"([{"record":1,")" + kHostileJson + R"(":1}])");
       },
       {"import", import_file},
       false,
       "no field named '?]0;pwn?<?2J?2J??\u00FF>'"},
      {"a value from the file",
       [&] {
         e2e::Sandbox::WriteFile(import_file,
                                 R"([{"record":1,"RealName":")" + kHostileJson + R"("}])");
       },
       {"import", import_file},
       false,
       "RealName=?]0;pwn?<?2J?2J?"
       "?\u00FF> refused"},
      {"a name in the database",
       [&] {
         e2e::Sandbox::WriteFile(box.root() + "/old.dat", e2e::Concat({Record(kHostile, "B")}));
       },
       {"restore", box.root() + "/old.dat"},
       true,
       "record 1: RealName \"A\" -> \""},
      {"a journal value",
       hostile_journal,
       {"history"},
       true,
       " ?]0;pwn?<?2J?2J?"
       "?\u00FF>@"},
      {"a journal value as JSON",
       hostile_journal,
       {"history", "--format=json"},
       true,
       R"("user":"\u001b]0;pwn\u0007<\u009b2J\u009b2J\u007f\u0000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.producer);
    box.WriteDb({Record("A", "B")});
    std::filesystem::remove(box.igm() + "/EXPTRADE.JNL");
    c.setup();
    const Result r = V(c.args);
    const std::string& said = c.on_stdout ? r.out : r.err;
    EXPECT_NE(said.find(c.shown), std::string::npos) << said;
    EXPECT_FALSE(ActsOnTheTerminal(r.out)) << r.out;
    EXPECT_FALSE(ActsOnTheTerminal(r.err)) << r.err;
    EXPECT_TRUE(box.LockFiles().empty());
  }
}

// What history prints as JSON says what the journal says.
TEST_F(HostileTextTest, HistoryAsJsonGivesAJournalValueBackWhole) {
  box.WriteDb({Record("A", "B")});
  ASSERT_EQ(V({"set", "1", "Love=5"}).code, 0);
  const std::string jnl = box.igm() + "/EXPTRADE.JNL";
  const Bytes bytes = e2e::Sandbox::ReadFile(jnl);
  // DEL and the C1 controls raw in the line: the reader takes them.
  const std::string raw =
      "ev\x7F\xC2\x9B"
      "2J\xC2\x9D"
      "0;x\xC2\x9C";
  e2e::Sandbox::WriteFile(
      jnl, std::regex_replace(std::string(bytes.begin(), bytes.end()),
                              std::regex(R"("user":"[^"]*")"), "\"user\":\"" + raw + "\""));
  const Result r = V({"history", "--format=json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(ActsOnTheTerminal(r.out)) << r.out;
  std::size_t pos = 0;
  std::string why;
  const std::optional<playerdb::Json> j = playerdb::ParseJson(r.out, pos, why);
  ASSERT_TRUE(j) << why << ": " << r.out;
  ASSERT_NE(j->Member("user"), nullptr);
  EXPECT_EQ(j->Member("user")->text, raw);
  EXPECT_EQ(r.out.substr(pos), "\n");
}

}  // namespace
}  // namespace vaskdb_test
