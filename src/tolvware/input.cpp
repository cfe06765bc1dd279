// The key helper: the one part of the unit that reads the keyboard.
#include <string>

#include "runtime/pstring.h"
#include "tolvware/tolvware.h"

namespace tolvware {

namespace {

// One key from the keyboard, upper-cased. A key without a character comes
// as 0 and then its scan code; each half is a key of its own here.
char GetKey(TolvWare& tw) {
  return runtime::UpCase(static_cast<char>(tw.kbd.ReadKey()));
}

}  // namespace

char AInput(TolvWare& tw, const std::string& s) {
  tw.LastKey = 0;
  tw.last_key_scan = false;
  // Each character is tested on its own, as it always was; what is kept is
  // whether it follows the 0 that starts a key without a character.
  bool scan = false;
  char c;
  for (;;) {
    c = GetKey(tw);
    const bool after_zero = scan;
    scan = !after_zero && c == 0;
    if (s.find(c) != std::string::npos) {
      tw.last_key_scan = after_zero;
      break;
    }
  }
  tw.LastKey = c;
  return c;
}

}  // namespace tolvware
