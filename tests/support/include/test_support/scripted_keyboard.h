// A keyboard for tests: the PC key stream from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "ui/keyboard.h"

namespace test_support {

// Thrown by ScriptedKeyboard when a test's script runs dry.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("scripted keyboard ran out of keys") {}
};

// Type() adds characters; Key() adds 0 + scan code; Alt() adds 0 + the
// letter's Alt scan code.
class ScriptedKeyboard final : public ui::Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::string_view chars) { Type(chars); }
  ScriptedKeyboard& Type(std::string_view chars);
  ScriptedKeyboard& Char(uint8_t c);
  ScriptedKeyboard& Key(uint8_t scan_code);
  ScriptedKeyboard& Alt(char letter);
  uint8_t ReadKey() override;
  bool KeyPressed() override { return !keys_.empty(); }
  int PeekKey() override { return keys_.empty() ? -1 : keys_.front(); }
  void Present() override { ++presents_; }
  void Redraw() override { ++redraws_; }
  std::size_t Pending() const { return keys_.size(); }
  int Presents() const { return presents_; }
  int Redraws() const { return redraws_; }
  // Called before each ReadKey hands out a key: lets a test look at the
  // screen at the moment the program waits.
  std::function<void()> on_read;

 private:
  std::deque<uint8_t> keys_;
  int presents_ = 0;
  int redraws_ = 0;
};

}  // namespace test_support
