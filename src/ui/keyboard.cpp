/*
 * Maps letters to PC Alt scan codes and back through one row table, and plays back a scripted
 * queue of key bytes. A key without a character is queued as two bytes, 0 and then its scan code,
 * so a reader needs two ReadKey calls for it.
 */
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

ScriptedKeyboard& ScriptedKeyboard::Type(std::string_view chars) {
  for (char c : chars) keys_.push_back(static_cast<uint8_t>(c));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Char(uint8_t c) {
  keys_.push_back(c);
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Key(uint8_t scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Alt(char letter) {
  return Key(scan::AltScan(letter));
}

uint8_t ScriptedKeyboard::ReadKey() {
  // Runs before the empty check, so keys the hook queues still count.
  if (on_read) on_read();
  if (keys_.empty()) throw ScriptExhausted();
  const uint8_t c = keys_.front();
  keys_.pop_front();
  return c;
}

}  // namespace ui
