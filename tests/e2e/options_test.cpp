// The editor's options. --help, --version and a bad command line are
// answered without a terminal and before any file is touched; --dir names
// the module directory in place of KORVALIN.CFG. KORVALIN.CFG is a FIFO
// here: a program that opened it would hang, one that wrote it would
// replace it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support/editor_fixture.h"
#include "vaskdb_support/run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Makes the pipe in the sandbox's run directory, which the tests use as the working directory.
// mkfifo fails if the name already exists, so call it once per sandbox and before the program
// starts. A failed ASSERT here returns from this helper only; the calling test goes on, marked as
// failed.
void MakeFifoConfig(const Sandbox& box) {
  ASSERT_EQ(mkfifo((box.run() + "/KORVALIN.CFG").c_str(), 0600), 0);
}

// symlink_status looks at the entry itself and does not follow a link. A regular file, a link or
// no entry at all gives false, so a program that replaced or removed the pipe is caught.
bool ConfigStillAFifo(const Sandbox& box) {
  return fs::is_fifo(fs::symlink_status(box.run() + "/KORVALIN.CFG"));
}

// One command line and its expected answer. With code 2, err is the whole first line of the
// message and the test appends kUsage to it; with any other code standard error must be empty and
// err is not looked at.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string out;  // the start of standard output
  std::string err;  // the start of standard error
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kUsage =
    "Usage: korvalin [--dir DIR] [--read-only]\n"
    "       korvalin --help | --version\n"
    "Try 'korvalin --help' for more information.\n";
const std::string kVersion = std::string("korvalin (KORVALIN) ") + KORVALIN_VERSION_TEXT + "\n";

class OptionTest : public ::testing::TestWithParam<OptionCase> {
 protected:
  Sandbox box;
};

// Standard input is /dev/null: a program that got as far as the terminal
// would end with 1.
TEST_P(OptionTest, AnsweredWithoutTerminalOrConfiguration) {
  const OptionCase& c = GetParam();
  MakeFifoConfig(box);
  vaskdb_test::RunOptions opt;
  opt.cwd = box.run();
  opt.binary = KORVALIN_BINARY;
  const vaskdb_test::Result r = vaskdb_test::Run(c.args, opt);
  EXPECT_EQ(r.code, c.code) << r.out << r.err;
  // Compares only as much as the case gives: "Usage: korvalin" checks the first 15 characters. An
  // output shorter than that fails the comparison, as substr stops at its end. An empty c.out
  // matches anything, hence the separate check for code 2 below.
  EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.out;
  if (c.code == 2) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + kUsage);
  } else {
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(ConfigStillAFifo(box));
  EXPECT_EQ(box.LockFiles(), std::vector<std::string>{});
}

// The order of arguments decides: --help before --bogus ends with 0, --bogus before --help with 2.
// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Args, OptionTest,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, "Usage: korvalin [--dir DIR] [--read-only]\n", ""},
        OptionCase{"HelpAfterReadOnly", {"--read-only", "--help"}, 0, "Usage: korvalin", ""},
        OptionCase{"HelpBeforeABadOne", {"--help", "--bogus"}, 0, "Usage: korvalin", ""},
        OptionCase{"HelpAfterDir", {"--dir", "/nowhere", "--help"}, 0, "Usage: korvalin", ""},
        OptionCase{"Version", {"--version"}, 0, kVersion, ""},
        OptionCase{"VersionBeforeAStray", {"--version", "x"}, 0, kVersion, ""},
        OptionCase{"UnknownOption", {"--bogus"}, 2, "", "korvalin: unknown option '--bogus'\n"},
        OptionCase{"UnknownAfterHelp",
                   {"--bogus", "--help"},
                   2,
                   "",
                   "korvalin: unknown option '--bogus'\n"},
        OptionCase{"ShortHelp", {"-h"}, 0, "Usage: korvalin [--dir DIR] [--read-only]\n", ""},
        OptionCase{"ShortHelpAfterDir", {"--dir", "/nowhere", "-h"}, 0, "Usage: korvalin", ""},
        OptionCase{"ShortOption", {"-x"}, 2, "", "korvalin: unknown option '-x'\n"},
        OptionCase{"ShortHelpWithMore", {"-hx"}, 2, "", "korvalin: unknown option '-hx'\n"},
        OptionCase{"StrayArgument", {"demo"}, 2, "", "korvalin: unexpected argument 'demo'\n"},
        OptionCase{"LoneDash", {"-"}, 2, "", "korvalin: unexpected argument '-'\n"},
        OptionCase{
            "AfterDoubleDash", {"--", "--help"}, 2, "", "korvalin: unexpected argument '--help'\n"},
        OptionCase{"DirWithoutValue", {"--dir"}, 2, "", "korvalin: --dir needs a value\n"},
        OptionCase{"DirEmpty", {"--dir="}, 2, "", "korvalin: --dir needs a directory\n"},
        OptionCase{"DirTwice", {"--dir", "a", "--dir=b"}, 2, "", "korvalin: --dir given twice\n"},
        OptionCase{"DirTooLong",
                   {"--dir", std::string(243, 'd')},
                   2,
                   "",
                   "korvalin: --dir: the name is too long\n"},
        OptionCase{"HelpWithValue", {"--help=yes"}, 2, "", "korvalin: --help takes no value\n"},
        OptionCase{"ReadOnlyWithValue",
                   {"--read-only=yes"},
                   2,
                   "",
                   "korvalin: --read-only takes no value\n"},
        OptionCase{"ReadOnlyAndAStray",
                   {"--read-only", "demo"},
                   2,
                   "",
                   "korvalin: unexpected argument 'demo'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F on the parameterised fixture runs once and has no parameter: GetParam() must not
// be called here.
TEST_F(OptionTest, HelpNamesEveryOption) {
  vaskdb_test::RunOptions opt;
  opt.cwd = box.run();
  opt.binary = KORVALIN_BINARY;
  const vaskdb_test::Result r = vaskdb_test::Run({"--help"}, opt);
  ASSERT_EQ(r.code, 0);
  // The newline and two spaces tie each option to the start of a help line; the space after it
  // keeps a longer name from matching.
  for (const char* option :
       {"\n  --dir DIR ", "\n  --read-only ", "\n  -h, --help ", "\n  --version "})
    EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
}

TEST_F(OptionTest, FailedWriteOfTheHelpIsAnError) {
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails with "no space left", so the program has to notice the
    // failure and report it in its exit code.
    const std::string cmd =
        std::string(KORVALIN_BINARY) + " " + option + " >/dev/full 2>/dev/null </dev/null";
    // system() returns a wait status, to be decoded before use. Expecting exactly 1 also tells the
    // program's own failure from the shell's 127 for a command it cannot find.
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
  }
}

using DirOptionTest = EditorTest;

// The directory without its separator, and with it: the database is found
// beside it in any letter case, the credits name it, and KORVALIN.CFG is
// left alone.
TEST_F(DirOptionTest, NamesTheModuleDirectoryInPlaceOfTheConfiguration) {
  box.WriteDb({Record("Alice Jones", "Queen"), Record("Bobby Smith", "Slayer")});
  MakeFifoConfig(box);
  // Covers both spellings, the value as its own argument and after "=". The credits must show a
  // single slash before the file name in both rounds.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dir", box.igm()}, {"--dir=" + box.igm() + "/"}}) {
    Launch l = Options();
    l.args = args;
    Start(l);
    ASSERT_TRUE(ShowsRecordScreen(1, 2)) << args[0];
    s->Type("Q");
    ASSERT_TRUE(s->WaitForText("EXPTRADE.DAT Path: " + box.igm() + "/EXPTRADE.DAT"));
    s->Press(Key::Enter);
    ASSERT_TRUE(ExitsWith(0));
    EXPECT_TRUE(ConfigStillAFifo(box));
  }
}

TEST_F(DirOptionTest, MissingDatabaseScreenSaysWhereTheDirectoryCameFrom) {
  MakeFifoConfig(box);
  Launch l = Options();
  l.args = {"--dir", box.root() + "/nowhere"};
  Start(l);
  ASSERT_TRUE(ExitsWith(2));
  // FindRow gives 0 when no row matches. Exit code 2 also stands for a usage error, so these rows
  // are what prove that the missing-database screen was reached.
  EXPECT_NE(s->FindRow("    " + box.root() + "/nowhere/ExpTrade.dat"), 0) << s->Dump();
  EXPECT_NE(s->FindRow("  The directory was given with --dir."), 0) << s->Dump();
  EXPECT_EQ(s->FindRow("KORVALIN.CFG"), 0) << s->Dump();
  EXPECT_TRUE(ConfigStillAFifo(box));
}

}  // namespace
}  // namespace e2e
