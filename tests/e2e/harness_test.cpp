// The harness itself, against the shell: a fault here would make every
// screen test pass or fail for the wrong reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "e2e_support/process.h"
#include "e2e_support/pty_session.h"
#include "test_support/children.h"
#include "test_support/test_support.h"

namespace e2e {
namespace {

PtySession Shell(const std::string& script) {
  Launch l;
  l.program = "/bin/sh";
  l.args = {"-c", script};
  return PtySession(l);
}

TEST(Harness, ReadsCharactersAndMapsColoursToPcNumbers) {
  // Blue, bright red, then brown on blue (ANSI 3 on 4), then a frame line.
  auto s = Shell("printf '\\033[34mB\\033[91mR\\033[33;44mY\\342\\225\\220\\033[0m'; sleep 5");
  ASSERT_TRUE(s.WaitForText("BRY"));
  EXPECT_EQ(s.Cell(1, 1).fg, 1);
  EXPECT_EQ(s.Cell(2, 1).fg, 12);
  EXPECT_EQ(s.Cell(3, 1).fg, 6);
  EXPECT_EQ(s.Cell(3, 1).bg, 1);
  EXPECT_EQ(s.Cell(4, 1).ch, U'\u2550');
  EXPECT_EQ(s.Cell(5, 1).fg, 7);
  EXPECT_EQ(s.Cell(5, 1).bg, 0);
}

struct KeyCase {
  const char* mode;  // what the program sets first
  Key key;
  bool shift;
  const char* seen;  // od -c of what arrived
};

class HarnessKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HarnessKeys, SendsWhatXtermSendsInTheCurrentMode) {
  const KeyCase& c = GetParam();
  auto s = Shell(std::string("printf '") + c.mode +
                 "ready\\n'; stty raw -echo; dd bs=1 count=1 2>/dev/null | od -An -c;"
                 " dd bs=64 count=1 2>/dev/null | od -An -c; sleep 5");
  ASSERT_TRUE(s.WaitForText("ready"));
  s.Press(c.key, c.shift);
  ASSERT_TRUE(s.WaitForText(c.seen));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HarnessKeys,
    ::testing::Values(KeyCase{"", Key::Up, false, "[   A"},
                      KeyCase{"\\033[?1h\\033=", Key::Up, false, "O   A"},
                      KeyCase{"\\033[?1h\\033=", Key::Home, false, "O   H"},
                      KeyCase{"\\033[?1h", Key::F8, true, "[   1   9   ;   2   ~"},
                      KeyCase{"\\033[?1h", Key::F1, false, "O   P"},
                      KeyCase{"\\033[?1h", Key::PageDown, false, "[   6   ~"}));

TEST(Harness, CollectsExitCodesSignalsAndResizes) {
  {
    auto s = Shell("exit 3");
    auto st = s.WaitExit();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 3);
  }
  {
    auto s = Shell("trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.05; done");
    ASSERT_TRUE(s.WaitForText("ready"));
    s.Resize(100, 30);
    ASSERT_TRUE(s.WaitForText("30 100"));
    auto st = s.WaitExit();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->code, 0);
  }
  {
    auto s = Shell("echo ready; exec sleep 30");
    ASSERT_TRUE(s.WaitForText("ready"));
    s.HangUp();
    auto st = s.WaitExit();
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->exited);
    EXPECT_EQ(st->signal, SIGHUP);
  }
}

struct StartCase {
  const char* name;
  const char* program;  // in a fresh directory; "sh" is a copy of /bin/sh there
  const char* cwd;      // "" stays in ours
  const char* step;     // what failed, as the message names it
  int err;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class HarnessStart : public ::testing::TestWithParam<StartCase> {};

// A program that never ran must not pass for one that ended with code 127:
// the status names the program, the step that failed and the reason.
TEST_P(HarnessStart, SaysWhichProgramCouldNotBeStartedAndWhy) {
  const StartCase& c = GetParam();
  test_support::ScratchDir dir;
  test_support::WriteFile(dir.File("data"), "not a program\n");
  std::filesystem::copy_file("/bin/sh", dir.File("sh"));
  Launch l;
  l.program = dir.File(c.program);
  l.args = {"-c", "exit 0"};
  l.cwd = c.cwd;
  for (bool terminal : {true, false}) {
    if (!terminal && *c.cwd) continue;  // helper programs run where we are
    std::optional<ExitStatus> st;
    if (terminal) {
      PtySession s(l);
      st = s.WaitExit();
    } else {
      st = RunToEnd({l.program, "-c", "exit 0"}, dir.File("out"));
    }
    ASSERT_TRUE(st) << (terminal ? "in a terminal" : "without one");
    const std::string text = st->ToString();
    EXPECT_NE(text.find(l.program), std::string::npos) << text;
    EXPECT_NE(text.find(c.step), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(c.err)), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, HarnessStart,
                         ::testing::Values(StartCase{"Missing", "missing", "", "execve", ENOENT},
                                           StartCase{"NotExecutable", "data", "", "execve", EACCES},
                                           StartCase{"NoWorkingDirectory", "sh", "/nonexistent",
                                                     "chdir", ENOENT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The build may lie in a checkout that only its owner can enter (a home
// directory): a program run as another user is started from a copy.
TEST(Harness, RunsAProgramAsAnotherUserFromADirectoryOnlyWeMayEnter) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  test_support::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  std::filesystem::copy_file("/bin/sh", dir.File("sh"));
  Launch l;
  l.program = dir.File("sh");
  l.args = {"-c", "echo user $(id -u) group $(id -g); exit 0"};
  l.cwd = "/";
  l.uid = test_support::kNobody;
  l.gid = test_support::kNogroup;
  PtySession s(l);
  EXPECT_TRUE(s.WaitForText("user 65534 group 65534"));
  auto st = s.WaitExit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->exited && st->code == 0) << st->ToString();
}

TEST(Harness, SeesATerminalLeftInTheProgramsModes) {
  // What "the terminal given back" is checked against must see these.
  auto s = Shell("printf '\\033[?1049h\\033[?1h\\033[?25l'; stty raw -echo; exit 0");
  auto st = s.WaitExit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(s.AltScreen());
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_TRUE(s.ApplicationCursorKeys());
  auto modes = s.CurrentModes();
  ASSERT_TRUE(modes);
  EXPECT_EQ(modes->c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(s.InitialModes().c_lflag & ICANON, 0u);
}

}  // namespace
}  // namespace e2e
