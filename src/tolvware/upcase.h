// Upper-casing as the unit has always done it: a-z only; everything else,
// including the CP437 characters 128-255, stays as it is.
#pragma once

namespace tolvware {

inline char UpCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace tolvware
