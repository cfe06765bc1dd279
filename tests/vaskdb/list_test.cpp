// list: one line per record in each format, against lines written here.
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// Runs list through the fixture's V over one four-record database and compares the whole of
// standard output with the case's want, so a stray blank or line ending fails. A ListCase gives
// the arguments, the expected text and the locale, which is C.UTF-8 when left out. The records are
// the same for each case; only the rendering differs.
struct ListCase {
  const char* name;
  std::vector<std::string> args;
  std::string want;
  std::string locale = "C.UTF-8";
};

// The ANSI-BBS codes: a reset, bright as bold, and only what changes.
const std::string kReset = "\x1b[0m", kBrightCyan = "\x1b[1;36m", kWhite = "\x1b[37m",
                  kYellow = "\x1b[33m", kRed = "\x1b[31m", kGreen = "\x1b[32m";

std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

class ListTest : public VaskdbTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, PrintsEveryRecordInTheFormat) {
  // Record 1 starts its LORD name with a colour code and record 2 has codes between letters,
  // besides the quotes and comma that CSV has to quote.
  box.WriteDb({Record("Alice Jones", "`%Queen"), Record("Bob \"Bo\", Smith", "B`@o`0b"),
               // Jérôme in CP437, without a LORD name; \x1b: a byte terminals act on
               Record("J\x82r\x93me", ""), Record("Esc\x1b", "x")});
  RunOptions opt;
  opt.locale = GetParam().locale;
  const Result r = V(GetParam().args, opt);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().want);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(box.LockFiles().empty());
}

// The real name is padded to 50 columns and a space follows: 11 characters of Alice Jones plus 39
// blanks, 15 of record 2 plus 35, 4 of Esc← plus 46. Without a LORD name the line ends unpadded.
const std::string kText = "    1  Alice Jones" + Blanks(39) + " Queen\n" +
                          "    2  Bob \"Bo\", Smith" + Blanks(35) + " Bob\n" + "    3  Jérôme\n" +
                          "    4  Esc←" + Blanks(46) + " x\n";

// JSON and CSV keep the colour codes that text drops. In ANSI a colour change waits for the next
// visible character, so the resets of records 2 to 4 come after the four leading blanks. Bold
// stays on from bright cyan, so the LORD name's colours need no 1 of their own.
INSTANTIATE_TEST_SUITE_P(
    Formats, ListTest,
    ::testing::Values(
        ListCase{"Default", {"list"}, kText}, ListCase{"Text", {"list", "--format=text"}, kText},
        // Under the C locale the terminal has ASCII only.
        ListCase{"TextInAscii",
                 {"list", "--format", "text"},
                 "    1  Alice Jones" + Blanks(39) + " Queen\n" + "    2  Bob \"Bo\", Smith" +
                     Blanks(35) + " Bob\n" + "    3  J?r?me\n" + "    4  Esc?" + Blanks(46) +
                     " x\n",
                 "C"},
        ListCase{"Json",
                 {"list", "--format=json"},
                 "[\n"
                 "{\"record\":1,\"RealName\":\"Alice Jones\",\"LordName\":\"`%Queen\"},\n"
                 "{\"record\":2,\"RealName\":\"Bob \\\"Bo\\\", Smith\",\"LordName\":\"B`@o`0b\"},\n"
                 "{\"record\":3,\"RealName\":\"Jérôme\",\"LordName\":\"\"},\n"
                 "{\"record\":4,\"RealName\":\"Esc←\",\"LordName\":\"x\"}\n"
                 "]\n"},
        ListCase{"Csv",
                 {"list", "--format=csv"},
                 "record,RealName,LordName\r\n"
                 "1,Alice Jones,`%Queen\r\n"
                 "2,\"Bob \"\"Bo\"\", Smith\",B`@o`0b\r\n"
                 "3,Jérôme,\r\n"
                 "4,Esc←,x\r\n"},
        ListCase{"Ansi",
                 {"--dir", "../igm", "list", "--format=ansi", "--no-sauce"},
                 kReset + "    1  " + kBrightCyan + "Alice Jones" + Blanks(40) + kWhite +
                     "Queen\r\n" + "    " + kReset + "2  " + kBrightCyan + "Bob \"Bo\", Smith" +
                     Blanks(36) + kYellow + "B" + kRed + "o" + kGreen + "b\r\n" + "    " + kReset +
                     "3  " + kBrightCyan + "J\x82r\x93me\r\n" + "    " + kReset + "4  " +
                     kBrightCyan + "Esc?" + Blanks(47) + kYellow + "x\r\n" + kReset}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaskdb_test
