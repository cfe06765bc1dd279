// The console's key events as the PC key stream. The console names each key
// by the PC's own scan code, so the keys without a character need no table
// of escape sequences: the scan code is what the PC's keyboard gave.
#include "ui/keyboard.h"
#include "ui_terminal/console.h"

namespace ui {
namespace {

constexpr uint16_t kVkMenu = 0x12, kVkEscape = 0x1B;

// The scan codes of the keys without a character that the PC key stream
// has: F1-F10 and the editing keys. The shifted editing keys are the same
// keys on the PC.
constexpr uint8_t kFirstF = scan::kF1, kLastF = scan::kF1 + 9;
constexpr uint8_t kEditingKeys[] = {scan::kHome,  scan::kUp,  scan::kPgUp, scan::kLeft,
                                    scan::kRight, scan::kEnd, scan::kDown, scan::kPgDn,
                                    scan::kIns,   scan::kDel};

bool IsEditingKey(uint16_t code) {
  for (uint8_t k : kEditingKeys)
    if (k == code) return true;
  return false;
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

void ConsoleKeys::Feed(const ConsoleKeyEvent& e, KeyDecoder& decoder) {
  // A character typed as Alt and its code on the keypad arrives when Alt is
  // let go.
  if (!e.down) {
    if (e.virtual_key == kVkMenu && e.ch != 0) decoder.FeedChar(e.ch);
    return;
  }
  for (int i = 0; i < (e.repeat == 0 ? 1 : e.repeat); ++i) FeedOnce(e, decoder);
}

void ConsoleKeys::FeedOnce(const ConsoleKeyEvent& e, KeyDecoder& decoder) {
  const bool alt = (e.state & (console_state::kLeftAlt | console_state::kRightAlt)) != 0;
  const bool ctrl = (e.state & (console_state::kLeftCtrl | console_state::kRightCtrl)) != 0;
  const bool shift = (e.state & console_state::kShift) != 0;

  if (e.ch >= 0xD800 && e.ch <= 0xDBFF) {
    high_surrogate_ = e.ch;
    return;
  }
  if (e.ch >= 0xDC00 && e.ch <= 0xDFFF) {
    if (high_surrogate_ != 0)
      decoder.FeedChar(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (e.ch - 0xDC00));
    high_surrogate_ = 0;
    return;
  }
  high_surrogate_ = 0;

  // Escape is a key of its own here, never the start of a sequence: it
  // goes out at once, without the escape delay.
  if (e.virtual_key == kVkEscape || e.ch == 0x1B) {
    decoder.FeedChar(0x1B);
    decoder.Flush();
    return;
  }
  if (e.ch == 0) {
    // Ctrl and Alt with these keys have other PC codes that nothing here
    // reads: dropped, as the terminal's modified sequences are.
    if (ctrl || alt) return;
    if (e.scan >= kFirstF && e.scan <= kLastF) {
      decoder.FeedScan(static_cast<uint8_t>(shift ? scan::kShiftF1 + (e.scan - kFirstF) : e.scan));
    } else if (IsEditingKey(e.scan)) {
      decoder.FeedScan(static_cast<uint8_t>(e.scan));
    }
    return;  // a modifier alone, or a key the PC lacks
  }
  if (e.ch == u'\t' && shift) {
    decoder.FeedScan(scan::kShiftTab);
    return;
  }
  // Alt and a letter is the letter's Alt code; Alt with anything else is
  // ESC and the character, as a terminal sends it. AltGr (Ctrl and Alt
  // together) types characters.
  if (alt && !ctrl) {
    if (IsAsciiLetter(e.ch)) {
      decoder.FeedScan(scan::AltScan(static_cast<char>(e.ch)));
    } else {
      decoder.FeedChar(0x1B);
      decoder.FeedChar(e.ch);
    }
    return;
  }
  decoder.FeedChar(e.ch);
}

}  // namespace ui
