#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/cases.h"
#include "ui/key_decoder.h"
#include "ui/keyboard.h"
#include "ui_terminal/console.h"

namespace ui {

// Named in the failures of a case.
void PrintTo(const ConsoleKeyEvent& e, std::ostream* os) {
  *os << (e.down ? "down" : "up") << " vk " << e.virtual_key << " scan " << e.scan << " ch "
      << static_cast<int>(e.ch) << " state " << e.state;
}

namespace {

using Bytes = std::vector<int>;
namespace st = console_state;

constexpr uint32_t kEnhanced = 0x0100;  // the console's mark of a grey key

// A key pressed: its virtual key, scan code, character and modifiers.
ConsoleKeyEvent Down(uint16_t vk, uint16_t scan_code, char16_t ch, uint32_t state = 0) {
  ConsoleKeyEvent e;
  e.virtual_key = vk;
  e.scan = scan_code;
  e.ch = ch;
  e.state = state;
  return e;
}
ConsoleKeyEvent Up(ConsoleKeyEvent e) {
  e.down = false;
  return e;
}

struct Fed {
  Bytes bytes;
  int refused = 0;
  bool pending = false;
  bool operator==(const Fed&) const = default;
};
void PrintTo(const Fed& f, std::ostream* os) {
  *os << ::testing::PrintToString(f.bytes) << " refused " << f.refused
      << (f.pending ? " pending" : "");
}

Fed Feed(const std::vector<ConsoleKeyEvent>& events) {
  ConsoleKeys keys;
  KeyDecoder d;
  for (const ConsoleKeyEvent& e : events) keys.Feed(e, d);
  Fed f;
  while (d.HasKey()) f.bytes.push_back(d.TakeKey());
  f.refused = d.TakeRefused();
  f.pending = d.Pending();
  return f;
}

Fed K(int scan_code) {
  return {{0, scan_code}};
}

// What the console reports for each key (as Windows does, and as Wine's
// console does from a terminal's sequences), and the PC key stream it is.
TEST(ConsoleKeys, EventsAreThePcKeyStream) {
  const test_support::TestCase<std::vector<ConsoleKeyEvent>, Fed> cases[] = {
      {{Down(0x41, 0x1E, u'a')}, {{'a'}}},
      {{Down(0x41, 0x1E, u'A', st::kShift)}, {{'A'}}},
      {{Down(0x0D, 0x1C, u'\r')}, {{13}}},
      {{Down(0x08, 0x0E, 0x08)}, {{8}}},
      {{Down(0x09, 0x0F, u'\t')}, {{9}}},
      {{Down(0x09, 0x0F, u'\t', st::kShift)}, K(15)},
      // Escape with its character (Windows) and without (Wine): at once,
      // never waiting for a sequence.
      {{Down(0x1B, 0x01, 0x1B)}, {{27}}},
      {{Down(0x1B, 0x01, 0)}, {{27}}},
      {{Down(0x41, 0x1E, 0x01, st::kLeftCtrl)}, {{1}}},
      {{Down(0xDC, 0x2B, 0x1C, st::kRightCtrl)}, {{28}}},
      {{Down(0x32, 0x03, 0, st::kLeftCtrl)}, {}},  // Ctrl+@ has no PC character
      {{Down(0x26, 0x48, 0, kEnhanced)}, K(72)},
      {{Down(0x28, 0x50, 0, kEnhanced)}, K(80)},
      {{Down(0x25, 0x4B, 0, kEnhanced)}, K(75)},
      {{Down(0x27, 0x4D, 0, kEnhanced)}, K(77)},
      {{Down(0x24, 0x47, 0, kEnhanced)}, K(71)},
      {{Down(0x23, 0x4F, 0, kEnhanced)}, K(79)},
      {{Down(0x21, 0x49, 0, kEnhanced)}, K(73)},
      {{Down(0x22, 0x51, 0, kEnhanced)}, K(81)},
      {{Down(0x2D, 0x52, 0, kEnhanced)}, K(82)},
      {{Down(0x2E, 0x53, 0, kEnhanced)}, K(83)},
      {{Down(0x26, 0x48, 0, kEnhanced | st::kShift)}, K(72)},
      // The keypad: its editing keys without Num Lock, its digits with.
      {{Down(0x24, 0x47, 0)}, K(71)},
      {{Down(0x67, 0x47, u'7')}, {{'7'}}},
      {{Down(0x0C, 0x4C, 0)}, {}},  // the keypad's 5 without Num Lock
      {{Down(0x70, 0x3B, 0)}, K(59)},
      {{Down(0x79, 0x44, 0)}, K(68)},
      {{Down(0x70, 0x3B, 0, st::kShift)}, K(84)},
      {{Down(0x79, 0x44, 0, st::kShift)}, K(93)},
      {{Down(0x7A, 0x57, 0)}, {}},  // F11 and F12: the PC's editor had none
      {{Down(0x7B, 0x58, 0)}, {}},
      {{Down(0x26, 0x48, 0, kEnhanced | st::kLeftCtrl)}, {}},
      {{Down(0x70, 0x3B, 0, st::kLeftAlt)}, {}},
      {{Down(0x10, 0x2A, 0, st::kShift)}, {}},  // a modifier alone
      {{Down(0x58, 0x2D, u'x', st::kLeftAlt)}, K(45)},
      {{Down(0x51, 0x10, u'Q', st::kLeftAlt | st::kShift)}, K(16)},
      {{Down(0x31, 0x02, u'1', st::kLeftAlt)}, {{27, '1'}}},
      {{Down(0x51, 0x10, u'@', st::kRightAlt | st::kLeftCtrl)}, {{'@'}}},  // AltGr
      {{Down(0, 0, u'é')}, {{0x82}}},
      {{Up(Down(0x41, 0x1E, u'a'))}, {}},
      // Alt and a code on the keypad: the character comes with Alt let go.
      {{Down(0x12, 0x38, 0, st::kLeftAlt), Down(0x62, 0x50, 0, st::kLeftAlt),
        Up(Down(0x62, 0x50, 0, st::kLeftAlt)), Up(Down(0x12, 0x38, u'╔'))},
       {{0xC9}}},
      {{[] {
         ConsoleKeyEvent e = Down(0x58, 0x2D, u'x');
         e.repeat = 3;
         return e;
       }()},
       {{'x', 'x', 'x'}}},
      {{Down(0, 0, u'€')}, {{}, 1}},
      // A character beyond the BMP, in two halves: no CP437 byte.
      {{Down(0, 0, 0xD83D), Down(0, 0, 0xDE00)}, {{}, 1}},
      {{Down(0, 0, 0xDE00), Down(0x41, 0x1E, u'a')}, {{'a'}}},
  };
  for (const auto& c : cases) EXPECT_CASE(Feed(c.input), c);
}

// The keys without a character give what the same keys give through a
// terminal's escape sequences on Linux.
TEST(ConsoleKeys, KeysAreWhatTheTerminalsSequencesAre) {
  const struct {
    ConsoleKeyEvent event;
    std::u32string sequence;
  } pairs[] = {
      {Down(0x26, 0x48, 0, kEnhanced), U"\x1b[A"},
      {Down(0x28, 0x50, 0, kEnhanced), U"\x1bOB"},
      {Down(0x25, 0x4B, 0, kEnhanced), U"\x1b[D"},
      {Down(0x27, 0x4D, 0, kEnhanced), U"\x1b[C"},
      {Down(0x24, 0x47, 0, kEnhanced), U"\x1b[H"},
      {Down(0x23, 0x4F, 0, kEnhanced), U"\x1b[F"},
      {Down(0x21, 0x49, 0, kEnhanced), U"\x1b[5~"},
      {Down(0x22, 0x51, 0, kEnhanced), U"\x1b[6~"},
      {Down(0x2D, 0x52, 0, kEnhanced), U"\x1b[2~"},
      {Down(0x2E, 0x53, 0, kEnhanced), U"\x1b[3~"},
      {Down(0x70, 0x3B, 0), U"\x1bOP"},
      {Down(0x74, 0x3F, 0), U"\x1b[15~"},
      {Down(0x79, 0x44, 0), U"\x1b[21~"},
      {Down(0x70, 0x3B, 0, st::kShift), U"\x1b[1;2P"},
      {Down(0x79, 0x44, 0, st::kShift), U"\x1b[21;2~"},
      {Down(0x09, 0x0F, u'\t', st::kShift), U"\x1b[Z"},
      {Down(0x26, 0x48, 0, kEnhanced | st::kLeftCtrl), U"\x1b[1;5A"},
      {Down(0x58, 0x2D, u'x', st::kLeftAlt), U"\x1bx"},
      {Down(0x31, 0x02, u'1', st::kLeftAlt),
       U"\x1b"
       "1"},
      {Down(0x1B, 0x01, 0x1B), U"\x1b"},
  };
  for (const auto& p : pairs) {
    KeyDecoder terminal;
    for (char32_t c : p.sequence) terminal.FeedChar(c);
    terminal.Flush();
    Fed expected;
    while (terminal.HasKey()) expected.bytes.push_back(terminal.TakeKey());
    EXPECT_EQ(Feed({p.event}), expected) << ::testing::PrintToString(p.event);
  }
}

}  // namespace
}  // namespace ui
