// Start-up and the ways out: the first run's installation dialog, the
// missing-database screen, the credits, and the start-up faults that must
// end in a clean message instead of a broken terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e_support/editor_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::vector<Record> TwoPlayers() {
  return {Record("Alice Jones", "Queen"), Record("Bobby Smith", "Slayer")};
}

using StartupTest = EditorTest;

TEST_F(StartupTest, FirstRunAsksForTheModuleDirectoryAndStoresIt) {
  box.WriteDb(TwoPlayers());
  Start(Options());
  ASSERT_TRUE(s->WaitForText(" Installation "));
  ASSERT_TRUE(s->WaitForText("Enter directory path to VaskShop IGM"));
  // The dialog stands on a cleared screen.
  EXPECT_EQ(s->Row(1), "");
  EXPECT_EQ(s->Row(25), "");
  EXPECT_FALSE(Sandbox::Exists(box.run() + "/KORVALIN.CFG"));

  s->Type(box.igm() + "\r");
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  EXPECT_EQ(Sandbox::ReadFile(box.run() + "/KORVALIN.CFG"), ToBytes(box.igm() + "/\r\n"));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

// The path field holds 60 characters: those typed beyond them are cut, and
// the terminal hears of it.
TEST_F(StartupTest, APathLongerThanTheInstallationFieldBeeps) {
  Start(Options());
  ASSERT_TRUE(s->WaitForText(" Installation "));
  const std::string path = "/srv/bbs/" + std::string(69, 'd') + "/vask/igm";
  ASSERT_EQ(path.size(), 87u);
  const int bells = s->Bells();
  s->Type(path.substr(0, 60));
  ASSERT_TRUE(s->WaitForText(std::string(29, 'd')));
  s->Settle(200);
  EXPECT_EQ(s->Bells(), bells) << "60 characters fit";
  s->Type(path.substr(60) + "\r");
  ASSERT_TRUE(ExitsWith(2));  // no database there
  EXPECT_GT(s->Bells(), bells) << "the characters cut beep";
  EXPECT_EQ(Sandbox::ReadFile(box.run() + "/KORVALIN.CFG"), ToBytes(path.substr(0, 60) + "/\r\n"));
}

TEST_F(StartupTest, CancelledInstallationLooksInTheCurrentDirectory) {
  // An empty answer stores an empty line: the database is then the one in
  // the working directory.
  Sandbox::WriteFile(box.run() + "/ExpTrade.dat", Concat(TwoPlayers()));
  Start(Options());
  ASSERT_TRUE(s->WaitForText(" Installation "));
  s->Press(Key::Escape);
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  EXPECT_EQ(Sandbox::ReadFile(box.run() + "/KORVALIN.CFG"), ToBytes("\r\n"));
  QuitNormally();
}

TEST_F(StartupTest, MissingDatabaseLeavesTheErrorScreenReadableAndExitsWith2) {
  box.WriteConfig();
  Start(Options());
  ASSERT_TRUE(ExitsWith(2));
  EXPECT_TRUE(TerminalGivenBack());
  // After the program has ended the nine lines stand on the normal screen,
  // one below the other.
  const std::string path = box.igm() + "/ExpTrade.dat";
  const std::vector<std::string> lines = {
      "  ERROR:  KORVALIN could not locate The Vask Shop's",
      "  Exptrade.dat file, which is REQUIRED for you to edit",
      "  the IGM's player database records.",
      "  KORVALIN looked for this file, which was not found:",
      "    " + path,
      "  Terminating KORVALIN immediately.",
  };
  int first = s->FindRow(lines[0]);
  ASSERT_NE(first, 0) << s->Dump();
  EXPECT_EQ(s->Row(first - 1), "");
  const int offsets[] = {0, 1, 2, 4, 5, 7};
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(s->Row(first + offsets[i]), lines[i]) << s->Dump();
  EXPECT_EQ(s->Row(first + 3), "");
  EXPECT_EQ(s->Row(first + 6), "");
  // In colour: "ERROR:" light red, "KORVALIN" light green, the rest light
  // cyan, the path yellow.
  EXPECT_EQ(s->Cell(3, first).fg, 12);
  EXPECT_EQ(s->Cell(11, first).fg, 10);
  EXPECT_EQ(s->Cell(20, first).fg, 11);
  EXPECT_EQ(s->Cell(5, first + 5).fg, 14);
  EXPECT_FALSE(Sandbox::Exists(box.igm() + "/ExpTrade.dat"));
}

// The directory as the file system names it, typed in the installation
// dialog: stored in UTF-8, found, and shown in the credits as typed.
TEST_F(StartupTest, DirectoryWithAnUmlautIsStoredInUtf8AndFound) {
  const std::string dir = box.root() + "/Str\xC3\xB6m dir/igm";
  fs::create_directories(dir);
  Sandbox::WriteFile(dir + "/ExpTrade.dat", Concat(TwoPlayers()));
  Start(Options());
  ASSERT_TRUE(s->WaitForText(" Installation "));
  s->Type(dir + "\r");
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  EXPECT_EQ(Sandbox::ReadFile(box.run() + "/KORVALIN.CFG"), ToBytes(dir + "/\r\n"));
  s->Type("Q");
  ASSERT_TRUE(s->WaitForText("EXPTRADE.DAT Path: " + dir + "/ExpTrade.dat"));
  s->Press(Key::Enter);
  ASSERT_TRUE(ExitsWith(0));
}

// A hand-written configuration in UTF-8 naming a missing directory, with a
// tilde and a backtick: the path is shown as it is named.
TEST_F(StartupTest, ErrorScreenShowsAUtf8PathAsPlainText) {
  const std::string dir = box.root() + "/~Str\xC3\xB6m `4dir/";
  box.WriteConfigLine(dir + "\r\n");
  Start(Options());
  ASSERT_TRUE(ExitsWith(2));
  const int row = s->FindRow("KORVALIN looked for this file, which was not found:");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Row(row + 1), "    " + dir + "ExpTrade.dat") << s->Dump();
  EXPECT_EQ(s->Cell(5, row + 1).fg, 14);
  EXPECT_EQ(s->Cell(4 + static_cast<int>(dir.size()) + 10, row + 1).fg, 14) << "yellow to the end";
}

// A NUL byte in the configuration names no file: the missing-database
// screen, not a wait on the module directory as a lock and a failed erase.
TEST_F(StartupTest, NulByteInTheConfigurationIsAMissingDatabase) {
  box.WriteDb(TwoPlayers(), "ExpTrade.dat");
  box.WriteConfigLine(box.igm() + "/" + std::string("\0", 1) + "\r\n");
  Start(Options());
  ASSERT_TRUE(ExitsWith(2, 2000));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_NE(s->FindRow("KORVALIN looked for this file, which was not found:"), 0) << s->Dump();
  EXPECT_EQ(s->FindRow("Runtime error"), 0) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers()), "ExpTrade.dat"));
}

// A database path that is no database file (a named pipe used to block the
// open for ever, with the lock held; another user's link would lead a root
// editor to a root-only file): the run-time error names the path and what it
// is after the terminal is given back, and no lock is left.
struct EntryCase {
  const char* name;
  bool needs_root;  // lchown
  std::function<bool(const Sandbox&)> make;
  std::string says;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class DatabaseEntryTest : public EditorTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(DatabaseEntryTest, IsARunTimeErrorSayingWhatItIs) {
  const EntryCase& c = GetParam();
  if (c.needs_root && geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  box.WriteConfig();
  box.WriteDb(TwoPlayers(), "other.dat");
  ASSERT_TRUE(c.make(box));
  Start(Options());
  ASSERT_TRUE(ExitsWith(5)) << s->Dump();
  EXPECT_TRUE(TerminalGivenBack());
  const std::string report = "Runtime error 5 at open: " + box.Db() + ": " + c.says;
  const int row = s->FindRow("Runtime error 5 at open: ");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Line(row), report) << s->Dump();
  EXPECT_TRUE(box.LockFiles().empty());
  EXPECT_EQ(box.ReadDb("other.dat"), Concat(TwoPlayers()));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DatabaseEntryTest,
    ::testing::Values(EntryCase{"Fifo", false,
                                [](const Sandbox& b) { return mkfifo(b.Db().c_str(), 0666) == 0; },
                                "a named pipe (FIFO), not a regular file"},
                      EntryCase{"AnotherUsersLink", true,
                                [](const Sandbox& b) {
                                  return symlink(b.Db("other.dat").c_str(), b.Db().c_str()) == 0 &&
                                         lchown(b.Db().c_str(), test_support::kNobody,
                                                test_support::kNogroup) == 0;
                                },
                                "a symbolic link owned by another user (uid 65534), not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

// KORVALIN.CFG in the current directory is opened as the database is: a
// named pipe used to hang the editor, read-only or not, before its first
// screen, and another user's link could lead a root editor to a root-only
// file. Each is run-time error 5 naming the file and what it is, after the
// terminal is given back.
struct ConfigCase {
  const char* name;
  bool needs_root;  // lchown
  bool read_only;
  std::function<bool(const Sandbox&, const std::string& cfg)> make;
  std::string says;
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigEntryTest : public EditorTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigEntryTest, IsARunTimeErrorSayingWhatItIs) {
  const ConfigCase& c = GetParam();
  if (c.needs_root && geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  box.WriteDb(TwoPlayers());
  const std::string secret = box.root() + "/shadow";
  Sandbox::WriteFile(secret, "root:$6$secret:19000:0:99999:7:::\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string cfg = box.run() + "/KORVALIN.CFG";
  ASSERT_TRUE(c.make(box, cfg));
  Launch l = Options();
  if (c.read_only) l.args = {"--read-only"};
  Start(l);
  ASSERT_TRUE(ExitsWith(5, 8000)) << s->Dump();
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error 5 at open: ");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Line(row), "Runtime error 5 at open: KORVALIN.CFG: " + c.says) << s->Dump();
  EXPECT_EQ(s->Dump().find("secret"), std::string::npos) << s->Dump();
  EXPECT_TRUE(box.LockFiles().empty());
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

bool MakeFifo(const Sandbox&, const std::string& cfg) {
  return mkfifo(cfg.c_str(), 0666) == 0;
}

bool MakeForeignLink(const Sandbox& b, const std::string& cfg) {
  return symlink((b.root() + "/shadow").c_str(), cfg.c_str()) == 0 &&
         lchown(cfg.c_str(), test_support::kNobody, test_support::kNogroup) == 0;
}

constexpr const char* kFifo = "a named pipe (FIFO), not a regular file";
constexpr const char* kForeign = "a symbolic link owned by another user (uid 65534), not followed";

INSTANTIATE_TEST_SUITE_P(Entries, ConfigEntryTest,
                         ::testing::Values(ConfigCase{"Fifo", false, false, MakeFifo, kFifo},
                                           ConfigCase{"FifoReadOnly", false, true, MakeFifo, kFifo},
                                           ConfigCase{"AnotherUsersLink", true, false,
                                                      MakeForeignLink, kForeign},
                                           ConfigCase{"AnotherUsersLinkReadOnly", true, true,
                                                      MakeForeignLink, kForeign}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's own link to the configuration is followed.
TEST_F(StartupTest, ConfigurationThatIsALinkOfTheUsersOwnIsRead) {
  box.WriteDb(TwoPlayers());
  box.WriteConfig();
  const std::string cfg = box.run() + "/KORVALIN.CFG";
  fs::rename(cfg, box.root() + "/module.cfg");
  ASSERT_EQ(symlink("../module.cfg", cfg.c_str()), 0);
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  QuitNormally();
}

// The user's own link is the database.
TEST_F(StartupTest, DatabaseThatIsALinkOfTheUsersOwnIsOpened) {
  box.WriteConfig();
  box.WriteDb(TwoPlayers(), "other.dat");
  ASSERT_EQ(symlink("other.dat", box.Db().c_str()), 0);
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  QuitNormally();
  EXPECT_TRUE(fs::is_symlink(box.Db()));
}

// A new install: an empty database ends with error 100, saying so.
TEST_F(StartupTest, EmptyDatabaseIsToldAsSuch) {
  box.WriteConfig();
  box.WriteDb({});
  Start(Options());
  ASSERT_TRUE(ExitsWith(100)) << s->Dump();
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error 100 at read: ");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Line(row),
            "Runtime error 100 at read: " + box.Db() +
                ": the database is empty (0 bytes): no player has entered The Vask Shop yet")
      << s->Dump();
  EXPECT_TRUE(box.LockFiles().empty());
}

// A hand-edited configuration line cut at 80 characters: the error screen
// says so below its lines.
TEST_F(StartupTest, ErrorScreenTellsOfAConfigurationLineCutAt80) {
  const std::string meant = box.igm() + "/" + std::string(90, 'd') + "/";
  fs::create_directories(meant);
  Sandbox::WriteFile(meant + "EXPTRADE.DAT", Concat(TwoPlayers()));
  box.WriteConfigLine(meant + "\r\n");
  Start(Options());
  ASSERT_TRUE(ExitsWith(2)) << s->Dump();
  const int row = s->FindRow("  The directory comes from ./KORVALIN.CFG");
  ASSERT_NE(row, 0) << s->Dump();
  EXPECT_EQ(s->Row(row + 1),
            "  The line in KORVALIN.CFG has more than 80 characters: the path above is cut.")
      << s->Dump();
}

struct QuitCase {
  const char* name;
  std::function<void(PtySession&)> press;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
  *os << c.name;
}

class QuitTest : public EditorTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, ShowsTheCreditsAndEndsWith0) {
  StartEditor(TwoPlayers());
  GetParam().press(*s);
  ASSERT_TRUE(s->WaitForAll({kCreditsTitle, "KORVALIN.EXE v1.00.", "** Version: v1.00.",
                             "Compiled on:  January 23, 2006.  ** January 2006.",
                             "  EXPTRADE.DAT Path: " + box.Db()}));
  s->Press(Key::Enter);
  ASSERT_TRUE(ExitsWith(0));
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitTest,
                         ::testing::Values(QuitCase{"Q", [](PtySession& s) { s.Type("Q"); }},
                                           QuitCase{"LowerQ", [](PtySession& s) { s.Type("q"); }},
                                           // Page Down arrives as 0 and scan code 81, which is "Q".
                                           QuitCase{"PageDown",
                                                    [](PtySession& s) { s.Press(Key::PageDown); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Arguments are no longer ignored: --help answers in the terminal without
// the record screen, and a stray argument is a usage error.
TEST_F(StartupTest, ArgumentsAreAnsweredBeforeTheScreen) {
  box.WriteConfig();
  box.WriteDb(TwoPlayers());
  const Bytes config = Sandbox::ReadFile(box.run() + "/KORVALIN.CFG");
  Launch l = Options();
  l.args = {"--help", "/nonexistent"};
  Start(l);
  ASSERT_TRUE(ExitsWith(0));
  EXPECT_NE(s->FindRow("Usage: korvalin [--dir DIR]"), 0) << s->Dump();
  EXPECT_EQ(s->FindRow(kFooter), 0) << s->Dump();

  l.args = {"/nonexistent"};
  Start(l);
  ASSERT_TRUE(ExitsWith(2));
  EXPECT_NE(s->FindRow("korvalin: unexpected argument '/nonexistent'"), 0) << s->Dump();
  EXPECT_EQ(Sandbox::ReadFile(box.run() + "/KORVALIN.CFG"), config);
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

// Without a terminal the program says so and ends, and writes no terminal
// control sequences into what may be a log file.
struct NoTerminalCase {
  const char* name;
  bool stdin_devnull;
  bool output_to_file;
};

void PrintTo(const NoTerminalCase& c, std::ostream* os) {
  *os << c.name;
}

class NoTerminalTest : public EditorTest, public ::testing::WithParamInterface<NoTerminalCase> {};

TEST_P(NoTerminalTest, SaysSoAndEndsWithoutCursesOutput) {
  box.WriteConfig();
  box.WriteDb(TwoPlayers());
  Launch l = Options();
  l.stdin_devnull = GetParam().stdin_devnull;
  const std::string out_file = box.root() + "/output.txt";
  if (GetParam().output_to_file) l.output_file = out_file;
  Start(l);
  auto st = s->WaitExit();
  ASSERT_TRUE(st) << s->Dump();
  EXPECT_TRUE(st->exited) << st->ToString();
  EXPECT_NE(st->code, 0);
  std::string out = s->RawOutput();
  if (GetParam().output_to_file) {
    Bytes b = Sandbox::ReadFile(out_file);
    out.assign(b.begin(), b.end());
    EXPECT_EQ(s->RawOutput(), "") << "nothing may reach the terminal";
  }
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "control sequences in: " << out;
  std::string lower = out;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("terminal"), std::string::npos) << "message: " << out;
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoTerminalTest,
                         ::testing::Values(NoTerminalCase{"StdinDevNull", true, false},
                                           NoTerminalCase{"OutputToFile", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file operation that fails at start-up ends the program with the
// run-time error report after the terminal has been given back.
TEST_F(StartupTest, ConfigurationThatIsADirectoryIsARuntimeError) {
  fs::create_directory(box.run() + "/KORVALIN.CFG");
  box.WriteDb(TwoPlayers());
  Start(Options());
  auto st = s->WaitExit();
  ASSERT_TRUE(st) << s->Dump();
  EXPECT_TRUE(st->exited) << st->ToString();
  EXPECT_NE(st->code, 0);
  EXPECT_NE(st->code, 2) << "the configuration exists; this is no missing database";
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error " + std::to_string(st->code));
  EXPECT_NE(row, 0) << s->Dump();
  EXPECT_NE(s->Line(row).find("KORVALIN.CFG"), std::string::npos) << s->Dump();
  EXPECT_TRUE(fs::is_directory(box.run() + "/KORVALIN.CFG"));
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

TEST_F(StartupTest, WordListThatIsADirectoryIsARuntimeError) {
  // The word list is looked for beside the program file.
  const std::string bin = box.root() + "/bin";
  fs::create_directory(bin);
  fs::copy_file(KORVALIN_BINARY, bin + "/korvalin");
  fs::create_directory(bin + "/censor.dat");
  box.WriteConfig();
  box.WriteDb(TwoPlayers());
  Launch l = Options();
  l.program = bin + "/korvalin";
  Start(l);
  auto st = s->WaitExit();
  ASSERT_TRUE(st) << s->Dump();
  EXPECT_TRUE(st->exited) << st->ToString();
  EXPECT_NE(st->code, 0);
  EXPECT_TRUE(TerminalGivenBack());
  const int row = s->FindRow("Runtime error " + std::to_string(st->code));
  EXPECT_NE(row, 0) << s->Dump();
  EXPECT_NE(s->Line(row).find("censor.dat"), std::string::npos) << s->Dump();
  EXPECT_TRUE(DatabaseIs(Concat(TwoPlayers())));
}

TEST_F(StartupTest, WordListBesideTheProgramIsReadQuietly) {
  const std::string bin = box.root() + "/bin";
  fs::create_directory(bin);
  fs::copy_file(KORVALIN_BINARY, bin + "/korvalin");
  Sandbox::WriteFile(bin + "/censor.dat", std::string_view("DARN\r\nHECK\r\n"));
  box.WriteConfig();
  box.WriteDb(TwoPlayers());
  Launch l = Options();
  l.program = bin + "/korvalin";
  Start(l);
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  QuitNormally();
}

}  // namespace
}  // namespace e2e
