// The help box of ? and F1: every key of the record screen and the dialogs,
// the ones added to the system's set among them, and how the PC's cursor
// and function keys read here. A message box, so it is modal and gives
// back what it covered.
#include <string>
#include <vector>

#include "internal.h"
#include "ui/dialogs.h"

namespace editor {

namespace {

constexpr const char* kKeysTitle = " Keys ";

// At most 19 lines of at most 72 characters: the message box is then at
// most 78 columns wide and 24 rows high, so that its shadow stays on the
// screen and its frame on a terminal of 24 rows.
constexpr const char* kKeyLines[] = {
    "1, 2               change the real name / the LORD name",
    "4-9, 0, A-N, P, S  change that counter or amount",
    "O, R               flip Was Naughty? / Potions Ban?",
    "3                  the player number is display-only",
    "], [               next / previous record, with wrap-around",
    "#                  go to a record by its number",
    "*                  New Day For Player",
    "X                  search by a full or partial name",
    "Q                  quit",
    "?, F1              these keys",
    "Ctrl-L             redraw the whole screen",
    "",
    "In a dialog: Enter or OK accepts, Escape or Cancel keeps the old value,",
    "Tab moves, Alt+letter presses a button, Up and Down step a number.",
    "",
    "The PC's cursor and function keys act as letters: Page Down quits,",
    "Home is G, Up H, Page Up I, Left K, Right M, Down P, Delete S,",
    "F7 to F10 A to D, Shift+F8 [, Shift+F10 ]; End and Insert do nothing.",
};

constexpr const char* kReadOnlyLine =
    "Read-only session: the keys that change a record do nothing.";

}  // namespace

std::vector<std::string> KeysHelpLines(bool read_only) {
  std::vector<std::string> lines(std::begin(kKeyLines), std::end(kKeyLines));
  if (read_only) lines.emplace_back(kReadOnlyLine);
  return lines;
}

void ShowKeys(Editor& e) {
  std::string text;
  bool first = true;
  for (const std::string& line : KeysHelpLines(e.read_only)) {
    if (!first) text += '|';
    first = false;
    text += line;
  }
  ui::PromptOK(e.gold, kKeysTitle, text);
}

}  // namespace editor
