/*
 * Feeds code that reads keys from a queue filled beforehand; the filling methods return the object
 * so calls can be chained.
 */
#include "test_support/scripted_keyboard.h"

namespace test_support {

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
  return Key(ui::scan::AltScan(letter));
}

uint8_t ScriptedKeyboard::ReadKey() {
  // Runs before the queue is tested, so the hook may still add the key about to be read.
  if (on_read) on_read();
  if (keys_.empty()) throw ScriptExhausted();
  const uint8_t c = keys_.front();
  keys_.pop_front();
  return c;
}

}  // namespace test_support
