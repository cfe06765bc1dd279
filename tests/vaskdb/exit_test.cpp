// The exit codes, read-only use, and a reader that goes away.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// Runs the vaskdb program in a sandbox directory and checks what a caller sees afterwards: the
// exit code, standard error, the database bytes and leftover lock files. A table of command lines
// drives one parameterised body; outcomes that need their own setup, such as a database that can't
// be opened or written and a reader that stops early, have separate tests on the same fixture.
// Across the cases 0 means done, 1 a refused value or a finding of check, 2 a command line, record
// or database that can't be used, and 5 a run-time error's own number.
struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* err;  // the start of standard error ("" for none)
  bool with_config = true;
};

// The plain TEST_F tests below share this class but carry no parameter, so GetParam may be called
// only from the TEST_P body.
class ExitTest : public VaskdbTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, EndsWithItsCode) {
  // Naughty takes 0 or 1, so the 3 gives check something to find and its rows end in 1. There is a
  // single record, which makes record 2 the missing one.
  box.WriteDb({Record("A", "A").U8(off::Naughty, 3)});
  if (!GetParam().with_config) std::filesystem::remove(box.run() + "/KORVALIN.CFG");
  const Bytes before = box.ReadDb();
  const Result r = V(GetParam().args);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  // Compares just as many characters as the row gives, so a row can stop before the part of the
  // message it leaves open.
  EXPECT_EQ(r.err.substr(0, std::string(GetParam().err).size()), GetParam().err);
  // Every message is one line.
  EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // A run that fails must leave the database byte for byte as it was.
  if (GetParam().code != 0) {
    EXPECT_EQ(box.ReadDb(), before);
  }
  EXPECT_TRUE(box.LockFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ExitTest,
    ::testing::Values(
        ExitCase{"Help", {"--help"}, 0, ""}, ExitCase{"ShortHelp", {"-h"}, 0, ""},
        ExitCase{"Version", {"--version"}, 0, ""}, ExitCase{"Done", {"list"}, 0, ""},
        ExitCase{"FormatInCapitals", {"list", "--format=CSV"}, 0, ""},
        ExitCase{"DirAfterTheCommand", {"check", "--dir", "../igm"}, 1, "", false},
        ExitCase{"DirTwice",
                 {"--dir=../igm", "list", "--dir=/elsewhere"},
                 2,
                 "vaskdb: --dir given twice"},
        ExitCase{"OptionsEnded", {"list", "--", "--format=csv"}, 2, "vaskdb: list: unexpected"},
        ExitCase{"Refused", {"set", "1", "Love=101"}, 1, "vaskdb: Love=101 refused"},
        ExitCase{"CheckFound", {"check"}, 1, ""},
        ExitCase{"FormatBeforeTheCommand", {"--format=CSV", "list"}, 0, ""},
        ExitCase{"UnknownCommand", {"drop"}, 2, "vaskdb: unknown command 'drop'"},
        ExitCase{"UnknownOption", {"list", "--fast"}, 2, "vaskdb: list: unknown option"},
        ExitCase{"BadFormat", {"show", "1", "--format=csv"}, 2, "vaskdb: show: unknown format"},
        ExitCase{"RecordZero", {"show", "0"}, 2, "vaskdb: show: '0' is no record number"},
        ExitCase{"NotANumber", {"newday", "x1"}, 2, "vaskdb: newday: 'x1' is no record"},
        ExitCase{"NoRecord", {"show", "2"}, 2, "vaskdb: no record 2 in the database"},
        ExitCase{"NoConfig", {"list"}, 2, "vaskdb: no KORVALIN.CFG", false},
        // The command line is judged before the database is looked for.
        ExitCase{"UnknownFieldBeforeNoConfig",
                 {"set", "1", "Bogus=1"},
                 2,
                 "vaskdb: set: no field named 'Bogus'",
                 false},
        ExitCase{"RefusedBeforeNoConfig",
                 {"set", "1", "Strength=+5"},
                 1,
                 "vaskdb: Strength=+5 refused: Strength takes a whole number from 0 to 32000",
                 false},
        ExitCase{"RefusedBeforeNoDatabase",
                 {"--dir", "/nonexistent", "set", "1", "Naughty=maybe"},
                 1,
                 "vaskdb: Naughty=maybe refused"},
        ExitCase{"RefusedBeforeNoRecord", {"set", "2", "Love=101"}, 1, "vaskdb: Love=101 refused"},
        ExitCase{"NoDatabase", {"--dir", "/nonexistent", "list"}, 2, "vaskdb: no database"},
        ExitCase{"DirIsGiven", {"--dir=../igm", "check"}, 1, "", false},
        ExitCase{"NewDayBoth", {"newday", "1", "--all"}, 2, "vaskdb: newday: give record"}),
    [](const auto& info) { return std::string(info.param.name); });

// --version and -h answer on standard output, as --help does.
TEST_F(ExitTest, VersionAndShortHelpPrint) {
  const Result v = V({"--version"});
  // Without a line end, find gives npos, npos + 1 wraps to 0, and the empty string fails the
  // comparison.
  EXPECT_EQ(v.out.substr(0, v.out.find('\n') + 1),
            std::string("vaskdb (KORVALIN) ") + KORVALIN_VERSION_TEXT + "\n");
  EXPECT_EQ(V({"-h"}).out, V({"--help"}).out);
  EXPECT_EQ(V({"-h"}).out.substr(0, 29), "Usage: vaskdb [--dir DIR] COM");
}

// Without a command the usage goes to standard error, after the word why
// when the line held something.
TEST_F(ExitTest, NoCommandShowsTheUsage) {
  const std::string usage = V({"--help"}).out;
  ASSERT_EQ(usage.substr(0, 13), "Usage: vaskdb");
  const Result bare = V({});
  EXPECT_EQ(bare.code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, usage);
  const Result options = V({"--dir=../igm"});
  EXPECT_EQ(options.code, 2);
  EXPECT_EQ(options.out, "");
  EXPECT_EQ(options.err, "vaskdb: no command given\n" + usage);
}

TEST_F(ExitTest, RunTimeErrorGivesTheEditorsNumber) {
  // A directory where the database should be: open fails, access denied.
  std::filesystem::create_directory(box.Db());
  const Result r = V({"list"});
  EXPECT_EQ(r.code, 5) << r.err;
  // The 24 characters include the blank after the 5, so an error number such as 53 would not
  // match.
  EXPECT_EQ(r.err.substr(0, 24), "vaskdb: Runtime error 5 ");
  EXPECT_TRUE(box.LockFiles().empty());
}

// A user who may read the database but not write it: the reading commands
// work, a change is access denied, and no lock is left either way.
TEST_F(ExitTest, ReadingCommandsWorkWithoutWriteAccess) {
  box.WriteDb({Record("A", "A")});
  RunOptions opt;
  opt.cwd = box.run();
  // Root passes over permission bits, so mode 0444 would deny it nothing and the set below would
  // succeed.
  if (geteuid() == 0) {
    // nobody must reach the database; the runner starts a copy of the
    // program that nobody may run.
    box.OpenToAll();
    opt.as_other_user = true;
  }
  chmod(box.Db().c_str(), 0444);
  for (const char* cmd : {"list", "export", "check"}) {
    const Result r = V({cmd}, opt);
    ASSERT_EQ(r.start_error, "") << cmd;
    EXPECT_EQ(r.code, 0) << cmd << ": " << r.err;
  }
  EXPECT_EQ(V({"show", "1"}, opt).code, 0);
  // Love=1 is a value the field takes, so the 5 comes from the denied write and not from a
  // refusal, which would be 1.
  const Result w = V({"set", "1", "Love=1"}, opt);
  EXPECT_EQ(w.code, 5) << w.err;
  EXPECT_TRUE(box.LockFiles().empty());
}

// Out of memory is run-time error 8, the old run time's "insufficient
// memory", reported as the other run-time errors are, with no lock left.
// With 256 MB of address space, a KORVALIN.CFG whose first line is 1 GB (a
// sparse file: holes, no line end) cannot be read.
TEST_F(ExitTest, OutOfMemoryIsRunTimeError8) {
  if (test_support::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  box.WriteDb({Record("A", "A")});
  const Bytes before = box.ReadDb();
  const std::string cfg = box.run() + "/KORVALIN.CFG";
  e2e::Sandbox::WriteFile(cfg, "");
  ASSERT_EQ(truncate(cfg.c_str(), test_support::kHugeFileBytes), 0);
  RunOptions opt;
  opt.address_space_limit = test_support::kSmallAddressSpace;
  for (const char* cmd : {"list", "check"}) {
    SCOPED_TRACE(cmd);
    const Result r = V({cmd}, opt);
    ASSERT_EQ(r.start_error, "");
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_EQ(r.err, "vaskdb: Runtime error 8 at allocate: insufficient memory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(box.LockFiles().empty());
  }
  EXPECT_EQ(box.ReadDb(), before);
  // In the same address space, the usual configuration is read.
  box.WriteConfig();
  const Result r = V({"list"}, opt);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(ExitTest, ClosedPipeEndsQuietly) {
  ASSERT_EQ(
      std::system((std::string(MKPLAYERS_BINARY) + " " + box.Db() + " 20000 >/dev/null").c_str()),
      0);
  RunOptions opt;
  // The export of 20000 records is far larger than a pipe holds, so the program is still writing
  // when its reader stops after 100 bytes. With a small database the output could fit and the run
  // end in 0.
  opt.read_limit = 100;
  for (const char* format : {"--format=json", "--format=csv"}) {
    const Result r = V({"export", format}, opt);
    EXPECT_EQ(r.code, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(box.LockFiles().empty());
}

TEST_F(ExitTest, OutputToAPipeIsComplete) {
  ASSERT_EQ(
      std::system((std::string(MKPLAYERS_BINARY) + " " + box.Db() + " 3000 >/dev/null").c_str()),
      0);
  const Result r = V({"list", "--format=csv"});
  EXPECT_EQ(r.code, 0);
  // One header line and 3000 records make 3001 line ends; output lost at exit would lower the
  // count or cut the final CR LF.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3001);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
}

}  // namespace
}  // namespace vaskdb_test
