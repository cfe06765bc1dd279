// Text from a player, a file or the command line reaches the terminal with
// nothing in it that the terminal would act on.
#include "runtime/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace runtime {
namespace {

// One input and what it must become. Where a test has a single form of output, the expected text
// stands in glyphs and marks is left empty.
struct ShownCase {
  const char* what;
  std::string text;
  std::string glyphs, marks;
};

// Whether a terminal would take anything in `s` as a control: a C0 byte
// other than the line end, DEL, a C1 control written in UTF-8, or one's
// byte alone (CSI to a terminal in an 8-bit code).
bool HoldsAControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
    // U+0080 to U+009F are encoded as C2 followed by 80 to 9F; from C2 A0 on, the characters are
    // printable or blank.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) >= 0x80 &&
        static_cast<uint8_t>(s[i + 1]) <= 0x9F)
      return true;
    if (b >= 0x80 && b <= 0x9F && (i == 0 || static_cast<uint8_t>(s[i - 1]) < 0xC2)) return true;
    // Without this step F0 9F 98 80 would be reported, as its 98 follows a 9F, which is below C2.
    // Here i moves by 3 and the loop's own step passes the 80.
    if (b >= 0xC2) i += b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;  // a character's continuation
  }
  return false;
}

// Glyphs gives C0 bytes and DEL their code page 437 pictures, Marks a question mark. Bytes that
// are not UTF-8 are read as code page 437 in the first, so 9B becomes a cent sign. A line end is
// replaced too, which HoldsAControl would let pass, so only the exact comparison checks it.
TEST(ShownTextTest, NothingActsOnTheTerminal) {
  // Some literals are split because a hex escape takes every hex digit after it: "\x9B2J" would
  // read the 2 as part of the number.
  const ShownCase cases[] = {
      {"plain", "root@vm", "root@vm", "root@vm"},
      {"letters", "Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"ESC and a CSI sequence", "a\x1B[2Jb", "a\u2190[2Jb", "a?[2Jb"},
      {"an OSC title ended by BEL", "\x1B]0;x\x07", "\u2190]0;x\u2022", "?]0;x?"},
      {"DEL", "a\x7F", "a\u2302", "a?"},
      {"NUL", std::string("a\0b", 3), "a b", "a?b"},
      {"line ends", "a\r\nb", "a\u266A\u25D9b", "a??b"},
      {"CSI as a C1 control in UTF-8",
       "a\xC2\x9B"
       "2J",
       "a?2J", "a?2J"},
      {"NEL and DCS in UTF-8", "\xC2\x85\xC2\x90", "??", "??"},
      {"no-break space is no control", "\xC2\xA0", "\u00A0", "\xC2\xA0"},
      {"CSI as a bare byte: not UTF-8",
       "a\x9B"
       "2J",
       "a\u00A22J", "a?2J"},
      {"bad UTF-8", "\xFF\xC3", "\u00A0\u251C", "??"},
      {"a character cut short", "\xE2\x82", "\u0393\u00E9", "??"},
      {"wider characters", "\xE2\x82\xAC\xF0\x9F\x98\x80", "??", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
  };
  for (const ShownCase& c : cases) {
    const std::string glyphs = ShownText(c.text, Controls::Glyphs);
    const std::string marks = ShownText(c.text, Controls::Marks);
    EXPECT_EQ(glyphs, c.glyphs) << c.what;
    EXPECT_EQ(marks, c.marks) << c.what;
    EXPECT_FALSE(HoldsAControl(glyphs)) << c.what;
    EXPECT_FALSE(HoldsAControl(marks)) << c.what;
  }
}

// Unlike ShownText, this keeps the line feed and bytes such as E9 that are no UTF-8 but printable
// in Latin-1. The text is appended, so the "> " already in the string must survive.
TEST(ShownTextTest, AMessageKeepsItsLinesAndItsLocalesText) {
  const ShownCase cases[] = {
      {"C0 and DEL as the PC's glyphs", "a\x1b[2J\x07\x7F\n", "a\u2190[2J\u2022\u2302\n", ""},
      {"C1 in UTF-8",
       "a\xC2\x9B"
       "2J\xC2\x80\xC2\x9F\n",
       "a?2J??\n", ""},
      {"C1 as a byte alone",
       "a\x9B"
       "2J\x85\n",
       "a?2J?\n", ""},
      {"UTF-8 whose bytes run through 0x80-0x9F", "\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
      {"Latin-1 text", "caf\xE9 \xC2\n", "caf\xE9 \xC2\n", ""},
  };
  for (const ShownCase& c : cases) {
    std::string out = "> ";
    AppendShownMessage(out, c.text);
    EXPECT_EQ(out, "> " + c.glyphs) << c.what;
    EXPECT_FALSE(HoldsAControl(out)) << c.what;
  }
}

TEST(ShownTextTest, JsonEscapesItsControlsAndSaysTheSame) {
  const ShownCase cases[] = {
      {"plain", R"({"user":"root","n":1})", R"({"user":"root","n":1})", ""},
      {"DEL and C1 in a string",
       "{\"user\":\"a\x7F\xC2\x9B"
       "2J\xC2\x9D"
       "0;x\xC2\x9C\"}",
       R"({"user":"a\u007f\u009b2J\u009d0;x\u009c"})", ""},
      {"C0 in a string", "[\"\x1B]0;\x07\"]", R"(["\u001b]0;\u0007"])", ""},
      {"escapes kept as they are", R"(["a\"\u001b\\", "\u009b"])", R"(["a\"\u001b\\", "\u009b"])",
       ""},
      {"a quote after a backslash pair ends the string", "[\"\\\\\",\"\x7F\"]",
       "[\"\\\\\",\"\\u007f\"]", ""},
      {"a blank between tokens", "{\"a\":\t1,\r\"b\":2}", "{\"a\": 1, \"b\":2}", ""},
      {"no JSON: a control after a backslash", "[\"a\\\x7F\"]", "[\"a\\\\u007f\"]", ""},
      {"no JSON: a byte that is no UTF-8", "[\"\x9B\"]\x9B", "[\"\\ufffd\"] ", ""},
      {"non-ASCII kept", "[\"\xC3\xA9\xE2\x82\xAC\"]", "[\"\xC3\xA9\xE2\x82\xAC\"]", ""},
  };
  for (const ShownCase& c : cases) {
    const std::string shown = ShownJson(c.text);
    EXPECT_EQ(shown, c.glyphs) << c.what;
    EXPECT_FALSE(HoldsAControl(shown)) << c.what;
  }
}

}  // namespace
}  // namespace runtime
