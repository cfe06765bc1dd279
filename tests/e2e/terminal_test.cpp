// The terminal around the editor: windows too small and larger ones,
// hang-ups and signals, each ending with the terminal given back and no
// lock file left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

#include "support/editor_fixture.h"

namespace e2e {
namespace {

std::vector<Record> Players() {
  return {Record("Alice Jones", "Queen").S16(off::Strength, 900), Record("Bobby Smith", "Slayer")};
}

using TerminalTest = EditorTest;

TEST_F(TerminalTest, TooSmallWindowGetsANoticeAndTheScreenComesBack) {
  StartEditor(Players());
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; ++y) rows.push_back(s->Row(y));

  s->Resize(70, 20);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        bool any = false;
        for (int y = 1; y <= s->rows(); ++y) any = any || !s->Row(y).empty();
        return any && !s->ScreenContains("Record Number:");
      },
      "a notice instead of the record screen"));
  const std::string notice = s->Dump();

  s->Resize(80, 25);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        for (int y = 1; y <= 25; ++y)
          if (s->Row(y) != rows[static_cast<std::size_t>(y - 1)]) return false;
        return true;
      },
      "the record screen as it was"))
      << "notice was:\n"
      << notice;

  // A larger window shows the screen at the top left.
  s->Resize(100, 30);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        for (int y = 1; y <= 25; ++y)
          if (s->Row(y) != rows[static_cast<std::size_t>(y - 1)]) return false;
        for (int y = 26; y <= 30; ++y)
          if (!s->Row(y).empty()) return false;
        return true;
      },
      "the record screen at the top left of 100x30"));

  // And the editor still works there.
  s->Type("I");
  ASSERT_TRUE(s->WaitForText(" Strength Points Change "));
  s->Type("901\r");
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(56, 13, 6) == "901"; }, "Strength 901"));
  QuitNormally();
  Record want = Players()[0];
  want.S16(off::Strength, 901);
  EXPECT_TRUE(DatabaseIs(Concat({want, Players()[1]})));
}

struct HangUpCase {
  const char* name;
  const char* before;  // keys typed first: a dialog may be open
  const char* wait_for;
  bool close_terminal;  // else SIGHUP from outside, the terminal still there
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUpTest : public EditorTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, EndsWith129AndNoLockFile) {
  const HangUpCase& c = GetParam();
  StartEditor(Players());
  s->Type(c.before);
  ASSERT_TRUE(s->WaitForText(c.wait_for));
  if (c.close_terminal) {
    s->HangUp();
  } else {
    s->Signal(SIGHUP);
  }
  ASSERT_TRUE(ExitsWith(128 + SIGHUP));
  if (!c.close_terminal) {
    EXPECT_TRUE(TerminalGivenBack());
  }
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HangUpTest,
    ::testing::Values(HangUpCase{"TerminalClosedAtTheCommandKey", "", kFooter, true},
                      HangUpCase{"TerminalClosedInADialog", "I", " Strength Points Change ", true},
                      HangUpCase{"SighupAtTheCommandKey", "", kFooter, false},
                      HangUpCase{"SighupInADialog", "1", " Player Real Name Change ", false}),
    [](const auto& info) { return std::string(info.param.name); });

class SignalDuringWaitTest : public EditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringWaitTest, EndsTheThreeSecondWaitAtOnce) {
  const int signo = GetParam();
  StartEditor(Players());
  s->Type("3");
  ASSERT_TRUE(s->WaitForText("3-second delay."));
  const auto sent = std::chrono::steady_clock::now();
  s->Signal(signo);
  ASSERT_TRUE(ExitsWith(128 + signo));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - sent);
  EXPECT_LT(took.count(), 1500) << "the wait is not sat out";
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_TRUE(DatabaseIs(Concat(Players())));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWaitTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace e2e
