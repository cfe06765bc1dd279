#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor_support/editor_harness.h"
#include "internal.h"
#include "runtime/errors.h"
#include "sample_db/sample_db.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace editor {
namespace {

using testing::EditorHarness;
using testing::OnScreen;
using testing::ReadFileBytes;
using testing::Row;
using testing::ScopedChdir;
using testing::WriteFileBytes;

// The program runs in the module's temporary directory, where it keeps its
// configuration file.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : cd(h.dir.path()) { h.StartUnits(); }

  std::string Cfg() const { return h.dir.File(CfgName); }
  void WriteCfg(const std::string& bytes) { WriteFileBytes(Cfg(), bytes); }

  EditorHarness h;
  ScopedChdir cd;
};

struct FirstRunCase {
  const char* name;
  std::vector<uint8_t> keys;
  std::string stored;
};

void PrintTo(const FirstRunCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<uint8_t> Keys(const std::string& s) {
  return {s.begin(), s.end()};
}

class FirstRunTest : public StartupTest, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRunTest, AsksForTheDirectoryOverAClearedScreenAndStoresOneLine) {
  const FirstRunCase& c = GetParam();
  testing::FillScreen(h.scr, 'Z');
  for (uint8_t k : c.keys) h.kbd.Char(k);
  h.RecordScreensAtRead();

  // No database there: the error screen follows, with exit code 2.
  EXPECT_EQ(Program(h.e), 2);

  ASSERT_FALSE(h.screens_at_read.empty()) << "the installation dialog read no key";
  const ui::TextScreen& dialog = h.screens_at_read.front();
  EXPECT_TRUE(OnScreen(dialog, " Installation ")) << testing::ScreenText(dialog);
  EXPECT_TRUE(OnScreen(dialog, "Enter directory path to VaskShop IGM"));
  EXPECT_FALSE(OnScreen(dialog, "Z")) << "the screen is cleared before the dialog";

  EXPECT_EQ(ReadFileBytes(Cfg()), c.stored + "\r\n");
  EXPECT_EQ(h.e.IGMDir, c.stored);
  EXPECT_EQ(h.e.Vask_FN, c.stored + VaskPlayer_FN);
  EXPECT_EQ(h.kbd.Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirstRunTest,
    ::testing::Values(FirstRunCase{"Dir", Keys("/srv/bbs/vask\r"), "/srv/bbs/vask/"},
                      FirstRunCase{"DirWithSlash", Keys("/srv/bbs/vask/\r"), "/srv/bbs/vask/"},
                      FirstRunCase{"DriveColon", Keys("C:\r"), "C:"},
                      // Typed in CP437, stored as the file system names it.
                      FirstRunCase{"NonAscii", Keys("/srv/bbs/Str\x94m dir/igm\r"),
                                   "/srv/bbs/Str\xC3\xB6m dir/igm/"},
                      FirstRunCase{"TildeAndBacktick", Keys("~/`4igm\r"), "~/`4igm/"},
                      FirstRunCase{"Empty", Keys("\r"), ""},
                      FirstRunCase{"Cancelled", {ui::kEsc}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A read-only session writes nothing, KORVALIN.CFG included: the answer is
// taken for this session as the file would have given it, so a user who
// may not write the current directory can still look.
TEST_P(FirstRunTest, AReadOnlySessionTakesTheAnswerWithoutWritingTheFile) {
  const FirstRunCase& c = GetParam();
  h.e.read_only = true;
  for (uint8_t k : c.keys) h.kbd.Char(k);
  EXPECT_EQ(Program(h.e), 2);
  struct stat st {};
  EXPECT_NE(::lstat(Cfg().c_str(), &st), 0) << "KORVALIN.CFG was written";
  EXPECT_EQ(h.e.IGMDir, c.stored);
  EXPECT_EQ(h.e.Vask_FN, c.stored + VaskPlayer_FN);
  EXPECT_FALSE(h.e.igm_dir_cut);
  EXPECT_TRUE(
      OnScreen(h.scr, "The directory was typed in for this read-only session and not stored."))
      << testing::ScreenText(h.scr);
  EXPECT_FALSE(OnScreen(h.scr, "KORVALIN.CFG"));
}

// The field holds 60 characters: each one typed beyond them beeps, so an
// operator who types a longer path hears that it was cut.
TEST_F(StartupTest, APathLongerThanTheFieldBeepsForEachCharacterCut) {
  const std::string path = "/srv/bbs/" + std::string(69, 'd') + "/vask/igm";
  ASSERT_EQ(path.size(), 87u);
  h.kbd.Type(path + "\r");
  EXPECT_EQ(Program(h.e), 2);
  EXPECT_EQ(h.scr.Beeps(), 87 - 60);
  EXPECT_EQ(ReadFileBytes(Cfg()), path.substr(0, 60) + "/\r\n");
}

TEST_F(StartupTest, APathThatFitsTheFieldDoesNotBeep) {
  const std::string path = "/srv/bbs/" + std::string(51, 'd');
  ASSERT_EQ(path.size(), 60u);
  h.kbd.Type(path + "\r");
  EXPECT_EQ(Program(h.e), 2);
  EXPECT_EQ(h.scr.Beeps(), 0);
  EXPECT_EQ(ReadFileBytes(Cfg()), path + "/\r\n");
}

// How a configuration line is read and cut is the database library's to
// test; here the editor takes the directory and the cut from it, and never
// asks for or rewrites a file that exists.
TEST_F(StartupTest, ReadConfigTakesTheDirectoryAndTheCutFromTheFirstLine) {
  struct Case {
    std::string file, igm_dir;
    bool cut;
  };
  const Case cases[] = {
      {"/a/b/\r\n/c/d/\r\n", "/a/b/", false},
      {std::string(79, 'd') + "ef/\r\n", std::string(79, 'd') + "e", true},
  };
  h.RecordScreensAtRead();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteCfg(c.file);
    ReadConfig(h.e);
    EXPECT_EQ(h.e.IGMDir, c.igm_dir);
    EXPECT_EQ(h.e.igm_dir_cut, c.cut);
    EXPECT_EQ(ReadFileBytes(Cfg()), c.file) << "the file is left as it was";
  }
  EXPECT_TRUE(h.screens_at_read.empty()) << "a key was read";
}

TEST_F(StartupTest, MissingDatabaseShowsTheErrorScreenAndEndsWithFileNotFound) {
  WriteCfg(h.ModuleDir() + "\r\n");
  EXPECT_EQ(Program(h.e), 2);

  const std::string path = h.DatabaseFile();
  const std::vector<std::string> expected = {
      "",
      "  ERROR:  KORVALIN could not locate The Vask Shop's",
      "  Exptrade.dat file, which is REQUIRED for you to edit",
      "  the IGM's player database records.",
      "",
      "  KORVALIN looked for this file, which was not found:",
      "    " + path,
      "",
      "  Terminating KORVALIN immediately.",
  };
  for (int y = 1; y <= 9; ++y) EXPECT_EQ(Row(h.scr, y), expected[y - 1]) << "row " << y;
  // Row 10 tells where the directory came from.
  for (int y = 11; y <= ui::TextScreen::kRows; ++y) EXPECT_EQ(Row(h.scr, y), "") << "row " << y;
  EXPECT_EQ(h.scr.WhereY(), 11) << "each line ends its row";

  // The colours of the backtick codes.
  auto fg = [&](int x, int y) { return ui::AttrFg(h.scr.At(x, y).attr); };
  EXPECT_EQ(fg(3, 2), 12) << "ERROR: light red";
  EXPECT_EQ(fg(11, 2), 10) << "KORVALIN light green";
  EXPECT_EQ(fg(20, 2), 11) << "could not locate light cyan";
  EXPECT_EQ(fg(3, 3), 15) << "Exptrade.dat white";
  EXPECT_EQ(fg(5, 7), 14) << "the path yellow";
  EXPECT_EQ(fg(3, 9), 11) << "Terminating light cyan";

  // The start-up settings are in force; the configuration is untouched.
  EXPECT_TRUE(h.e.tw.UseLordColors);
  EXPECT_TRUE(h.e.gold.WinNoClose);
  EXPECT_FALSE(h.e.gold.ReadVars.ReadHelp);
  EXPECT_FALSE(h.scr.CursorVisible());
  EXPECT_EQ(ReadFileBytes(Cfg()), h.ModuleDir() + "\r\n");
}

// The path on the error screen is plain text in CP437: UTF-8 converted, a
// tilde or a backtick no colour code, a name that is not UTF-8 as it is.
TEST_F(StartupTest, ErrorScreenShowsThePathAsPlainText) {
  const std::pair<std::string, std::string> cases[] = {
      {"~/igm/", "~/igm/"},
      {"/bbs/`4red/~C0115/", "/bbs/`4red/~C0115/"},
      {"/srv/bbs/Str\xC3\xB6m dir/igm/", "/srv/bbs/Str\x94m dir/igm/"},
      {"/srv/bbs/Str\x94m/", "/srv/bbs/Str\x94m/"},
  };
  for (const auto& [dir, shown] : cases) {
    SCOPED_TRACE(dir);
    WriteCfg(dir + "\r\n");
    EXPECT_EQ(Program(h.e), 2);
    EXPECT_EQ(Row(h.scr, 7), "    " + shown + VaskPlayer_FN);
    const int end = 4 + static_cast<int>(shown.size() + std::string(VaskPlayer_FN).size());
    for (int x = 5; x <= end; ++x) EXPECT_EQ(ui::AttrFg(h.scr.At(x, 7).attr), 14) << x;
    EXPECT_EQ(Row(h.scr, 9), "  Terminating KORVALIN immediately.");
  }
}

// One line after the system's nine tells where the directory came from.
TEST_F(StartupTest, ErrorScreenSaysWhereTheDirectoryCameFrom) {
  WriteCfg(h.ModuleDir() + "\r\n");
  EXPECT_EQ(Program(h.e), 2);
  EXPECT_EQ(Row(h.scr, 9), "  Terminating KORVALIN immediately.");
  EXPECT_EQ(Row(h.scr, 10),
            "  The directory comes from ./KORVALIN.CFG; delete that file to be asked again.");
  EXPECT_EQ(ui::AttrFg(h.scr.At(3, 10).attr), 11);
  EXPECT_EQ(ui::AttrFg(h.scr.At(28, 10).attr), 15) << "the file's name white";
  for (int y = 11; y <= ui::TextScreen::kRows; ++y) EXPECT_EQ(Row(h.scr, y), "") << "row " << y;
}

// A hand-edited line longer than 80 characters loses its end; one written
// without its separator has the database's name run into the directory's
// last name. When the database is then not found, the screen says which.
TEST_F(StartupTest, ErrorScreenTellsOfACutLineOrOneWithoutItsSeparator) {
  const std::string cut_line =
      "  The line in KORVALIN.CFG has more than 80 characters: the path above is cut.";
  const std::string no_separator =
      "  The line in KORVALIN.CFG does not end in /: the name was put right after it.";
  const std::string from =
      "  The directory comes from ./KORVALIN.CFG; delete that file to be asked again.";
  // The directory as the operator meant it, with the database in it.
  const std::string meant = h.ModuleDir() + std::string(90, 'd') + "/";
  ASSERT_EQ(mkdir(meant.c_str(), 0755), 0);
  testing::WriteDatabase(meant + VaskPlayer_FN, sample_db::SampleRecords(2, 1));
  struct Case {
    std::string line;
    std::string dir;  // what the line gives
    const std::string* told;
  };
  const std::string eighty = (h.ModuleDir() + std::string(80, 'e')).substr(0, 80);
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {meant, meant.substr(0, 80), &cut_line},
      // 80 characters that name nothing: not found, nothing was cut, but
      // the separator is missing.
      {eighty, eighty, &no_separator},
      // The byte-order mark a Windows editor writes is no part of the path.
      {bom + h.ModuleDir() + "nothing", h.ModuleDir() + "nothing", &no_separator},
      {bom + h.ModuleDir() + "nothing/", h.ModuleDir() + "nothing/", nullptr},
      {h.ModuleDir() + "nothing/", h.ModuleDir() + "nothing/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteCfg(c.line + "\r\n");
    h.scr.ClrScr();
    EXPECT_EQ(Program(h.e), 2);
    EXPECT_EQ(h.e.IGMDir, c.dir);
    EXPECT_EQ(h.e.Vask_FN, c.dir + VaskPlayer_FN);
    // A long path takes two rows.
    int y = 1;
    while (y <= ui::TextScreen::kRows && Row(h.scr, y) != from) ++y;
    ASSERT_LE(y, ui::TextScreen::kRows) << testing::ScreenText(h.scr);
    if (c.told != nullptr) {
      EXPECT_EQ(Row(h.scr, y + 1), *c.told);
      EXPECT_EQ(ui::AttrFg(h.scr.At(3, y + 1).attr), 11);
      EXPECT_EQ(ui::AttrFg(h.scr.At(15, y + 1).attr), 15) << "the file's name white";
      EXPECT_EQ(ui::AttrFg(h.scr.At(28, y + 1).attr), 11);
      EXPECT_EQ(h.scr.WhereY(), y + 2) << "the line ends its row";
    } else {
      EXPECT_EQ(Row(h.scr, y + 1), "");
      EXPECT_EQ(h.scr.WhereY(), y + 1);
    }
  }
}

// A new install has an empty database: the run-time error (100) says so and
// names the file, instead of "read past end of file", and leaves no lock.
TEST_F(StartupTest, EmptyDatabaseIsToldAsSuchWithError100) {
  WriteFileBytes(h.DatabaseFile(), "");
  WriteCfg(h.ModuleDir() + "\r\n");
  try {
    Program(h.e);
    ADD_FAILURE() << "an empty database was read";
  } catch (const runtime::RunError& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_EQ(e.path(), h.DatabaseFile());
    EXPECT_EQ(e.Report(), "Runtime error 100 at read: " + h.DatabaseFile() +
                              ": the database is empty (0 bytes): no player has entered The Vask "
                              "Shop yet");
  }
  EXPECT_EQ(h.dir.Entries(), (std::vector<std::string>{VaskPlayer_FN, CfgName})) << "no lock left";
}

// The journal's user and host are learnt at start in a session that may
// write, not in its first edit; a read-only session never reads them.
TEST_F(StartupTest, OnlyASessionThatMayWriteLearnsTheJournalsUserAndHostAtStart) {
  testing::WriteDatabase(h.DatabaseFile(), sample_db::SampleRecords(2, 1));
  WriteCfg(h.ModuleDir() + "\r\n");
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "read-write");
    h.e.read_only = read_only;
    h.kbd.Type("Q\r");
    EXPECT_EQ(Program(h.e), 0);
    EXPECT_EQ(h.e.journal.identified(), !read_only);
  }
  EXPECT_FALSE(testing::FileExists(h.dir.File("EXPTRADE.JNL"))) << "nothing was written";
}

// A NUL byte cuts a name short for every system call; the module directory
// itself would then pass for the database and for its lock.
TEST_F(StartupTest, NulByteInTheConfigurationIsAMissingDatabase) {
  testing::WriteDatabase(h.DatabaseFile(), sample_db::SampleRecords(2, 1));
  for (const std::string& tail : {std::string("\0", 1), std::string("\0junk/", 6)}) {
    SCOPED_TRACE(tail.size());
    WriteCfg(h.ModuleDir() + tail + "\r\n");
    int rc = -1;
    EXPECT_NO_THROW(rc = Program(h.e));
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(Row(h.scr, 6), "  KORVALIN looked for this file, which was not found:");
    EXPECT_EQ(h.e.Vask_FN, h.ModuleDir() + tail + VaskPlayer_FN);
    EXPECT_TRUE(testing::FileExists(h.DatabaseFile()));
    EXPECT_EQ(h.dir.Entries(), (std::vector<std::string>{VaskPlayer_FN, CfgName}))
        << "no lock file made, nothing erased";
  }
}

// A hand-written UTF-8 configuration names the directory as the file system
// does; the credits show it in CP437.
TEST_F(StartupTest, Utf8DirectoryIsFoundAndShownInCp437) {
  const std::string sub = "Str\xC3\xB6m dir";
  ASSERT_EQ(mkdir(h.dir.File(sub).c_str(), 0755), 0);
  const auto records = sample_db::SampleRecords(2, 1);
  const std::string dir = h.dir.File(sub) + "/";
  testing::WriteDatabase(dir + VaskPlayer_FN, records);
  WriteCfg(dir + "\r\n");
  h.kbd.Type("Q");
  h.kbd.Char(ui::kEnter);
  h.RecordScreensAtRead();

  EXPECT_EQ(Program(h.e), 0);
  EXPECT_EQ(h.e.TPEdit, records[0]);
  ASSERT_FALSE(h.screens_at_read.empty());
  const std::string shown = h.dir.path() + "/Str\x94m dir/" + VaskPlayer_FN;
  EXPECT_TRUE(OnScreen(h.screens_at_read.back(), "EXPTRADE.DAT Path: " + shown))
      << testing::ScreenText(h.screens_at_read.back());
}

TEST_F(StartupTest, QuitShowsTheCreditsWithThePathAndRestoresTheStartUpMode) {
  const auto records = sample_db::SampleRecords(3, 1);
  testing::WriteDatabase(h.DatabaseFile(), records);
  WriteCfg(h.ModuleDir() + "\r\n");
  h.e.RecordNum = 2;
  h.kbd.Type("Q");
  h.kbd.Char(ui::kEnter);  // closes the credits
  h.RecordScreensAtRead();

  EXPECT_EQ(Program(h.e), 0);

  ASSERT_FALSE(h.screens_at_read.empty());
  const ui::TextScreen& credits = h.screens_at_read.back();
  for (const std::string& line :
       {std::string(" The Vask Shop Player Editor Credits: "), std::string("KORVALIN.EXE v1.00."),
        std::string("** Version: v1.00."),
        std::string("Compiled on:  January 23, 2006.  ** January 2006."),
        "EXPTRADE.DAT Path: " + h.DatabaseFile()})
    EXPECT_TRUE(OnScreen(credits, line)) << line << "\n" << testing::ScreenText(credits);

  EXPECT_EQ(h.e.RecordNum, 0u) << "start-up begins at record 0";
  EXPECT_EQ(h.e.TPEdit, records[0]);
  EXPECT_EQ(testing::ScreenText(h.scr), std::string(ui::TextScreen::kRows - 1, '\n'))
      << "the mode set clears the screen";
  EXPECT_EQ(h.scr.Mode(), ui::TextScreen::kStartMode);
  EXPECT_TRUE(h.scr.CursorVisible());
  EXPECT_EQ(h.kbd.Pending(), 0u);
  EXPECT_EQ(testing::ReadFileBytes(h.DatabaseFile()), testing::RecordBytes(records))
      << "quitting writes nothing";
}

}  // namespace
}  // namespace editor
