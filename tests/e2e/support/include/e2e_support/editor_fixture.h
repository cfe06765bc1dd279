// The common ground of the end-to-end tests: a sandbox, the program in a
// terminal, the record screen's landmarks, the normal way out, and the
// checks every scenario ends with (no lock file left behind).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_support/pty_session.h"
#include "e2e_support/sandbox.h"

namespace e2e {

// Rows of the record screen.
inline constexpr int kHeadingRow = 2;
inline constexpr int kCountRow = 22;
inline constexpr int kFooterRow = 23;
inline constexpr const char* kFooter = "Input key to change, or Q to quit and save.";
inline constexpr const char* kCreditsTitle = " The Vask Shop Player Editor Credits: ";

// "Record Number: 1 of 4" as the heading shows it.
std::string RecordNumberText(int number, int count);

class EditorTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // A launch of the program in the sandbox's working directory.
  Launch Options() const;
  void Start(const Launch& launch);
  // Writes the configuration and the database, starts the program and
  // waits for the first record screen.
  void StartEditor(const std::vector<Record>& records, std::string_view db_name = "EXPTRADE.DAT");

  ::testing::AssertionResult ShowsRecordScreen(int number, int count);
  // The text from a value column (25, 56, 60 or 62) to the end of the
  // value, trailing blanks removed.
  std::string ValueAt(int col, int row, int width = 13) const;

  // Q, the credits dialog, Enter: exit code 0 and the terminal given back.
  void QuitNormally();
  ::testing::AssertionResult CreditsShown();
  ::testing::AssertionResult ExitsWith(int code, int timeout_ms = kDeadlineMs);
  // After the end: normal screen, cursor visible and in normal key mode,
  // the line discipline as it was.
  ::testing::AssertionResult TerminalGivenBack();
  ::testing::AssertionResult DatabaseIs(const Bytes& want,
                                        std::string_view db_name = "EXPTRADE.DAT");

  Sandbox box;
  std::unique_ptr<PtySession> s;
};

}  // namespace e2e
