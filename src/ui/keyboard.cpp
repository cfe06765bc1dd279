#include "ui/keyboard.h"

#include "runtime/pstring.h"

namespace ui {

namespace scan {

namespace {
// The PC's Alt scan codes follow the keyboard rows: QWERTYUIOP, ASDFGHJKL, ZXCVBNM.
constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
// Code of each row's first letter, to which the index in the row is added: 'S' gives 30 + 1 = 31.
constexpr uint8_t kRowStart[] = {16, 30, 44};
}  // namespace

uint8_t AltScan(char letter) {
  letter = runtime::UpCase(letter);
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != '\0'; ++i)
      if (kRows[r][i] == letter) return static_cast<uint8_t>(kRowStart[r] + i);
  return 0;
}

char AltLetter(uint8_t code) {
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != '\0'; ++i)
      if (kRowStart[r] + i == code) return kRows[r][i];
  return 0;
}

}  // namespace scan

}  // namespace ui
