/*
 * Runs the editor in a pseudo-terminal for each test and checks the screen, the exit and what is
 * left on disk. StartEditor fills the sandbox `box` before it launches the session `s`, and the
 * screen, exit and terminal helpers all read through `s`, so a launch must come before them.
 * Waiting helpers return an assertion result, which lets the calling test decide whether a failure
 * is fatal.
 */
#include "e2e_support/editor_fixture.h"

#include <termios.h>

#include <cstdio>
#include <cstdlib>

namespace e2e {

std::string RecordNumberText(int number, int count) {
  return "Record Number: " + std::to_string(number) + " of " + std::to_string(count);
}

void EditorTest::TearDown() {
  // Whatever the scenario, the program must not leave a lock file behind.
  // The session goes first so that a still-running program is ended.
  if (s && getenv("E2E_DUMP")) {
    // Makes control bytes readable: byte 13 becomes 13 + 64 = 77, shown as ^M, while a newline is
    // shown as \n and also breaks the line.
    std::string raw;
    for (unsigned char c : s->RawOutput()) {
      if (c == 0x1b)
        raw += "\\e";
      else if (c == '\n')
        raw += "\\n\n";
      else if (c < 32)
        raw += "^" + std::string(1, static_cast<char>(c + 64));
      else
        raw += static_cast<char>(c);
    }
    // Only the last 4000 characters of the escaped text are printed, so the cut can fall inside an
    // escape.
    std::fprintf(stderr, "%s\n--- raw output ---\n%s\n---\n", s->Dump().c_str(),
                 raw.size() > 4000 ? raw.substr(raw.size() - 4000).c_str() : raw.c_str());
  }
  s.reset();
  EXPECT_EQ(box.LockFiles(), std::vector<std::string>{}) << "lock file left behind";
}

Launch EditorTest::Options() const {
  Launch l;
  l.cwd = box.run();
  return l;
}

void EditorTest::Start(const Launch& launch) {
  s = std::make_unique<PtySession>(launch);
}

void EditorTest::StartEditor(const std::vector<Record>& records, std::string_view db_name) {
  box.WriteConfig();
  box.WriteDb(records, db_name);
  Start(Options());
  ASSERT_TRUE(ShowsRecordScreen(1, static_cast<int>(records.size())));
}

::testing::AssertionResult EditorTest::ShowsRecordScreen(int number, int count) {
  const std::string heading = RecordNumberText(number, count);
  return s->WaitFor(
      [&] {
        // Both rows must match in the same check, so a screen still being drawn with only one of
        // them in place does not count.
        return s->Row(kHeadingRow).find(heading) != std::string::npos &&
               s->Row(kFooterRow).find(kFooter) != std::string::npos;
      },
      "the record screen with \"" + heading + "\"");
}

std::string EditorTest::ValueAt(int col, int row, int width) const {
  std::string v = s->Text(col, row, width);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

::testing::AssertionResult EditorTest::CreditsShown() {
  return s->WaitForText("The Vask Shop Player Editor Credits:");
}

void EditorTest::QuitNormally() {
  s->Type("Q");
  ASSERT_TRUE(CreditsShown());
  s->Press(Key::Enter);
  // The exit has to be collected first, because the terminal modes are compared as the ended
  // program left them.
  EXPECT_TRUE(ExitsWith(0));
  EXPECT_TRUE(TerminalGivenBack());
}

::testing::AssertionResult EditorTest::ExitsWith(int code, int timeout_ms) {
  auto st = s->WaitExit(timeout_ms);
  if (!st) return ::testing::AssertionFailure() << "the program did not end\n" << s->Dump();
  // The code alone is not enough: a status without `exited` set fails even if its code equals the
  // expected one.
  if (!st->exited || st->code != code)
    return ::testing::AssertionFailure()
           << "the program ended with " << st->ToString() << ", expected exit code " << code << "\n"
           << s->Dump();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditorTest::TerminalGivenBack() {
  if (s->AltScreen())
    return ::testing::AssertionFailure() << "still on the alternate screen\n" << s->Dump();
  if (!s->CursorVisible()) return ::testing::AssertionFailure() << "cursor left hidden";
  if (s->ApplicationCursorKeys())
    return ::testing::AssertionFailure() << "cursor keys left in application mode";
  auto now = s->CurrentModes();
  if (!now) return ::testing::AssertionFailure() << "cannot read the terminal modes";
  const termios& was = s->InitialModes();
  // Only these flags and OPOST are compared, so a change in another mode bit does not fail the
  // check.
  const tcflag_t lflags = ICANON | ECHO | ISIG | IEXTEN;
  const tcflag_t iflags = ICRNL | IXON;
  if ((now->c_lflag & lflags) != (was.c_lflag & lflags) ||
      (now->c_iflag & iflags) != (was.c_iflag & iflags) ||
      (now->c_oflag & OPOST) != (was.c_oflag & OPOST))
    return ::testing::AssertionFailure() << "terminal modes not restored (lflag " << std::hex
                                         << now->c_lflag << ", was " << was.c_lflag << ")";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditorTest::DatabaseIs(const Bytes& want, std::string_view db_name) {
  Bytes got = box.ReadDb(db_name);
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "database differs: " << DescribeDifference(want, got);
}

}  // namespace e2e
