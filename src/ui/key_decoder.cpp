#include "ui/key_decoder.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "runtime/cp437.h"
#include "ui/keyboard.h"

namespace ui {
namespace {

constexpr char32_t kEscChar = 0x1B;
// Longer parameter strings belong to no key; they are dropped.
constexpr std::size_t kMaxParams = 16;

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsFinalByte(char32_t c) {
  return c >= 0x40 && c <= 0x7E;
}
bool IsParamByte(char32_t c) {
  return c >= 0x20 && c <= 0x3F;
}

// ESC O <final>: cursor keys in application mode, F1-F4, and the keypad in
// application mode (sent as the characters it shows).
struct Ss3Entry {
  char final_byte;
  uint8_t scan;  // 0: the key sends `ch`
  uint8_t ch;
};
constexpr Ss3Entry kSs3[] = {
    {'A', scan::kUp, 0},     {'B', scan::kDown, 0},   {'C', scan::kRight, 0},
    {'D', scan::kLeft, 0},   {'H', scan::kHome, 0},   {'F', scan::kEnd, 0},
    {'P', scan::kF1, 0},     {'Q', scan::kF1 + 1, 0}, {'R', scan::kF1 + 2, 0},
    {'S', scan::kF1 + 3, 0}, {'M', 0, kEnter},        {'X', 0, '='},
    {'j', 0, '*'},           {'k', 0, '+'},           {'l', 0, ','},
    {'m', 0, '-'},           {'n', 0, '.'},           {'o', 0, '/'},
    {'p', 0, '0'},           {'q', 0, '1'},           {'r', 0, '2'},
    {'s', 0, '3'},           {'t', 0, '4'},           {'u', 0, '5'},
    {'v', 0, '6'},           {'w', 0, '7'},           {'x', 0, '8'},
    {'y', 0, '9'},
};

// ESC [ <n> ~ : the editing keys and F1-F10 (VT220 numbering, which skips
// 16 and 22). With the Shift modifier (;2) a function key is Shift+Fn.
struct TildeEntry {
  int number;
  uint8_t scan;
  uint8_t shifted;  // 0: Shift sends the same key
};
constexpr TildeEntry kTilde[] = {
    {1, scan::kHome, 0},
    {2, scan::kIns, 0},
    {3, scan::kDel, 0},
    {4, scan::kEnd, 0},
    {5, scan::kPgUp, 0},
    {6, scan::kPgDn, 0},
    {7, scan::kHome, 0},
    {8, scan::kEnd, 0},
    {11, scan::kF1, scan::kShiftF1},
    {12, scan::kF1 + 1, scan::kShiftF1 + 1},
    {13, scan::kF1 + 2, scan::kShiftF1 + 2},
    {14, scan::kF1 + 3, scan::kShiftF1 + 3},
    {15, scan::kF1 + 4, scan::kShiftF1 + 4},
    {17, scan::kF1 + 5, scan::kShiftF1 + 5},
    {18, scan::kF1 + 6, scan::kShiftF1 + 6},
    {19, scan::kF1 + 7, scan::kShiftF1 + 7},
    {20, scan::kF1 + 8, scan::kShiftF1 + 8},
    {21, scan::kF1 + 9, scan::kShiftF1 + 9},
};

// ESC [ [1;mod] <letter>: cursor keys, Home/End, and F1-F4 with modifiers.
struct LetterEntry {
  char final_byte;
  uint8_t scan;
  uint8_t shifted;
};
constexpr LetterEntry kCsiLetter[] = {
    {'A', scan::kUp, scan::kUp},
    {'B', scan::kDown, scan::kDown},
    {'C', scan::kRight, scan::kRight},
    {'D', scan::kLeft, scan::kLeft},
    {'H', scan::kHome, scan::kHome},
    {'F', scan::kEnd, scan::kEnd},
    {'P', scan::kF1, scan::kShiftF1},
    {'Q', scan::kF1 + 1, scan::kShiftF1 + 1},
    {'R', scan::kF1 + 2, scan::kShiftF1 + 2},
    {'S', scan::kF1 + 3, scan::kShiftF1 + 3},
};

// Splits "n;m" into numbers; -1 for an empty field. False if the text is not
// digits and semicolons (private and intermediate bytes name no key here).
bool ParseParams(std::string_view text, std::vector<int>& out) {
  out.assign(1, -1);
  for (char c : text) {
    if (c == ';') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = out.back();
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      if (v > 9999) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void KeyDecoder::Key(uint8_t scan_code) {
  out_.push_back(0);
  out_.push_back(scan_code);
}

void KeyDecoder::Plain(char32_t ch) {
  switch (ch) {
    case 0:  // Ctrl+@: a 0 would read as the start of a two-byte key
      return;
    case '\r':
    case '\n':
      out_.push_back(kEnter);
      return;
    case 0x08:
    case 0x7F:
      out_.push_back(kBackspace);
      return;
    default:
      break;
  }
  if (ch < 0x20) {  // Tab and the Ctrl+letter codes, as on the PC
    out_.push_back(static_cast<uint8_t>(ch));
    return;
  }
  // A character whose CP437 byte is below 0x20 (the smileys, arrows...)
  // would read as a control key, so it is refused like one CP437 lacks.
  auto byte = runtime::UnicodeToCp437(ch);
  if (!byte || *byte < 0x20) {
    ++refused_;
    return;
  }
  out_.push_back(*byte);
}

void KeyDecoder::FeedChar(char32_t ch) {
  switch (state_) {
    case State::Idle:
      if (ch == kEscChar) {
        state_ = State::Esc;
      } else {
        Plain(ch);
      }
      return;
    case State::Esc:
      if (ch == kEscChar) {
        out_.push_back(kEsc);  // the first was a lone Escape
      } else if (ch == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (ch == 'O') {
        state_ = State::Ss3;
      } else if (IsAsciiLetter(ch)) {
        state_ = State::Idle;
        Key(scan::AltScan(static_cast<char>(ch)));  // either case
      } else {
        state_ = State::Idle;
        out_.push_back(kEsc);
        Plain(ch);
      }
      return;
    case State::Ss3:
      state_ = State::Idle;
      if (IsFinalByte(ch)) {
        Ss3(static_cast<char>(ch));
      } else {
        Key(scan::AltScan('O'));
        FeedChar(ch);
      }
      return;
    case State::Csi:
      if (IsParamByte(ch)) {
        if (params_.size() <= kMaxParams) params_ += static_cast<char>(ch);
      } else if (IsFinalByte(ch)) {
        state_ = State::Idle;
        Csi(static_cast<char>(ch));
      } else {  // not a sequence after all: drop what was read
        state_ = State::Idle;
        FeedChar(ch);
      }
      return;
  }
}

void KeyDecoder::FeedScan(uint8_t scan_code) {
  Flush();
  Key(scan_code);
}

void KeyDecoder::Flush() {
  switch (state_) {
    case State::Idle:
      break;
    case State::Esc:
      out_.push_back(kEsc);
      break;
    case State::Ss3:
      Key(scan::AltScan('O'));
      break;
    case State::Csi:
      if (params_.empty()) {  // ESC then '[' typed
        out_.push_back(kEsc);
        out_.push_back('[');
      }
      break;
  }
  state_ = State::Idle;
}

void KeyDecoder::Ss3(char final_byte) {
  for (const auto& e : kSs3) {
    if (e.final_byte != final_byte) continue;
    if (e.scan != 0) {
      Key(e.scan);
    } else {
      out_.push_back(e.ch);
    }
    return;
  }
}

void KeyDecoder::Csi(char final_byte) {
  std::vector<int> p;
  if (params_.size() > kMaxParams || !ParseParams(params_, p)) return;
  const int first = p[0];
  const int mod = p.size() > 1 ? p[1] : -1;
  if (p.size() > 2) return;
  // Modifier 1 is none and 2 is Shift; Ctrl and Alt combinations have other
  // PC codes that nothing here reads, so they are dropped.
  if (mod != -1 && mod != 1 && mod != 2) return;
  const bool shift = mod == 2;

  if (final_byte == 'Z') {
    if (first <= 1) Key(scan::kShiftTab);
    return;
  }
  if (final_byte == '~') {
    for (const auto& e : kTilde) {
      if (e.number == first) {
        Key(shift && e.shifted ? e.shifted : e.scan);
        return;
      }
    }
    return;
  }
  if (first > 1) return;
  for (const auto& e : kCsiLetter) {
    if (e.final_byte == final_byte) {
      Key(shift ? e.shifted : e.scan);
      return;
    }
  }
}

uint8_t KeyDecoder::TakeKey() {
  uint8_t c = out_.front();
  out_.pop_front();
  return c;
}

int KeyDecoder::TakeRefused() {
  int n = refused_;
  refused_ = 0;
  return n;
}

void KeyDecoder::Clear() {
  out_.clear();
  state_ = State::Idle;
  params_.clear();
  refused_ = 0;
}

}  // namespace ui
