#include "ui/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/cases.h"
#include "ui/keyboard.h"

namespace ui {
namespace {

using Bytes = std::vector<int>;

class KeyDecoderTest : public ::testing::Test {
 protected:
  // Feeds the characters, then (with flush) lets the escape delay pass.
  Bytes Decode(std::u32string_view input, bool flush = true) {
    for (char32_t c : input) d.FeedChar(c);
    if (flush) d.Flush();
    return Take();
  }
  Bytes Take() {
    Bytes out;
    while (d.HasKey()) out.push_back(d.TakeKey());
    return out;
  }
  KeyDecoder d;
};

Bytes K(int scan) {
  return {0, scan};
}

TEST_F(KeyDecoderTest, OrdinaryKeys) {
  const test_support::TestCase<std::u32string, Bytes> cases[] = {
      {U"aZ5 ~", {'a', 'Z', '5', ' ', '~'}},
      {U"\r", {13}},
      {U"\n", {13}},
      {U"\x7F", {8}},
      {U"\b", {8}},
      {U"\t", {9}},
      {U"\x01\x1A", {1, 26}},                    // Ctrl+A, Ctrl+Z
      {std::u32string(1, U'\0') + U"a", {'a'}},  // NUL would start a two-byte key
      {U"é╔½ÿ", {0x82, 0xC9, 0xAB, 0x98}},
      {U"\u00A0", {0xFF}},
      {U"⌂", {0x7F}},
  };
  for (const auto& c : cases) {
    EXPECT_CASE(Decode(c.input), c);
    EXPECT_EQ(d.TakeRefused(), 0);
  }
}

TEST_F(KeyDecoderTest, CharactersWithoutAByteAreRefused) {
  EXPECT_EQ(Decode(U"€a中"), Bytes{'a'});
  EXPECT_EQ(d.TakeRefused(), 2);
  EXPECT_EQ(d.TakeRefused(), 0);
  // CP437 has a smiley, but its byte would read as Ctrl+A.
  EXPECT_EQ(Decode(U"☺♥"), Bytes{});
  EXPECT_EQ(d.TakeRefused(), 2);
}

TEST_F(KeyDecoderTest, EscapeAndAltLetters) {
  const test_support::TestCase<std::u32string, Bytes> cases[] = {
      {U"\x1b", {27}},
      {U"\x1b\x1b", {27, 27}},
      {U"\x1bq", K(16)},  // Alt+Q
      {U"\x1bP", K(25)},  // Alt+P, upper case too
      {U"\x1b"
       U"a",
       K(30)},  // Alt+A
      {U"\x1bL", K(38)},
      {U"\x1bz", K(44)},
      {U"\x1bm", K(50)},
      {U"\x1bO", K(24)},  // Alt+O, not the start of ESC O P
      {U"\x1bO\r", {0, 24, 13}},
      {U"\x1b"
       U"1",
       {27, '1'}},  // Escape, then a digit typed quickly
      {U"\x1b\r", {27, 13}},
      {U"\x1b[", {27, '['}},
      {U"\x1b\x1bx", {27, 0, 45}},  // Escape, then Alt+X
  };
  for (const auto& c : cases) EXPECT_CASE(Decode(c.input), c);
}

TEST_F(KeyDecoderTest, EscapeWaitsForWhatFollows) {
  d.FeedChar(0x1b);
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.HasKey());
  d.Flush();
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(Take(), Bytes{27});
  // After the delay a letter is just a letter.
  EXPECT_EQ(Decode(U"x"), Bytes{'x'});

  d.FeedChar(0x1b);
  d.FeedChar('[');
  d.FeedChar('1');
  EXPECT_TRUE(d.Pending());
  d.Flush();  // an unfinished sequence leaves nothing behind
  EXPECT_EQ(Take(), Bytes{});
}

TEST_F(KeyDecoderTest, KeyNamedByCursesAfterEscape) {
  d.FeedChar(0x1b);
  d.FeedScan(scan::kUp);
  EXPECT_EQ(Take(), (Bytes{27, 0, 72}));
  d.FeedScan(scan::kF1 + 9);
  EXPECT_EQ(Take(), K(68));
}

// Sequences curses did not know (another terminal description than the
// terminal's own) are decoded here.
TEST_F(KeyDecoderTest, EscapeSequences) {
  struct Case {
    std::u32string in;
    Bytes out;
  };
  const Case cases[] = {
      {U"\x1b[A", K(72)},     {U"\x1b[B", K(80)},     {U"\x1b[C", K(77)},    {U"\x1b[D", K(75)},
      {U"\x1b[H", K(71)},     {U"\x1b[F", K(79)},     {U"\x1b[1;2A", K(72)}, {U"\x1bOA", K(72)},
      {U"\x1bOH", K(71)},     {U"\x1bOF", K(79)},     {U"\x1b[1~", K(71)},   {U"\x1b[2~", K(82)},
      {U"\x1b[3~", K(83)},    {U"\x1b[4~", K(79)},    {U"\x1b[5~", K(73)},   {U"\x1b[6~", K(81)},
      {U"\x1b[7~", K(71)},    {U"\x1b[8~", K(79)},    {U"\x1b[3;2~", K(83)}, {U"\x1bOP", K(59)},
      {U"\x1bOS", K(62)},     {U"\x1b[11~", K(59)},   {U"\x1b[15~", K(63)},  {U"\x1b[17~", K(64)},
      {U"\x1b[21~", K(68)},   {U"\x1b[1;2P", K(84)},  {U"\x1b[1;2S", K(87)}, {U"\x1b[15;2~", K(88)},
      {U"\x1b[17;2~", K(89)}, {U"\x1b[21;2~", K(93)}, {U"\x1b[Z", K(15)},    {U"\x1bOM", {13}},
      {U"\x1bOp", {'0'}},     {U"\x1bOy", {'9'}},     {U"\x1bOk", {'+'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.in, false), c.out) << "sequence of " << c.in.size() << " chars";
    EXPECT_FALSE(d.Pending());
  }
}

TEST_F(KeyDecoderTest, UnknownSequencesLeaveNothingBehind) {
  const std::u32string cases[] = {
      U"\x1b[1;5A",    // Ctrl+Up: another PC code nothing reads
      U"\x1b[1;3D",    // Alt+Left
      U"\x1b[99~",     // no such key
      U"\x1b[23~",     // F11
      U"\x1b[200~",    // start of a bracketed paste
      U"\x1b[?1;2c",   // a terminal's answer to an identification request
      U"\x1bOx\x1b[",  // keypad 8, then an unfinished sequence flushed as ESC [
      U"\x1b[" + std::u32string(40, U'1') + U"A",  // longer than any key
  };
  EXPECT_EQ(Decode(cases[0]), Bytes{});
  EXPECT_EQ(Decode(cases[1]), Bytes{});
  EXPECT_EQ(Decode(cases[2]), Bytes{});
  EXPECT_EQ(Decode(cases[3]), Bytes{});
  EXPECT_EQ(Decode(cases[4]), Bytes{});
  EXPECT_EQ(Decode(cases[5]), Bytes{});
  EXPECT_EQ(Decode(cases[6]), (Bytes{'8', 27, '['}));
  EXPECT_EQ(Decode(cases[7]), Bytes{});
  // A sequence cut short by a control character: the rest is a key again.
  EXPECT_EQ(Decode(U"\x1b[1\rb"), (Bytes{13, 'b'}));
}

TEST_F(KeyDecoderTest, ClearDropsQueuedAndPending) {
  d.FeedChar('a');
  d.FeedChar(0x1b);
  d.FeedChar(U'€');
  d.Clear();
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(d.TakeRefused(), 0);
  EXPECT_EQ(Decode(U"b"), Bytes{'b'});
}

}  // namespace
}  // namespace ui
