// Text from a player, a file or the command line reaches the terminal with
// nothing in it that the terminal would act on.
#include "runtime/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace runtime {
namespace {

struct ShownCase {
  const char* what;
  std::string text;
  std::string glyphs, marks;
};

// Whether a terminal in UTF-8 would take anything in `s` as a control:
// a C0 byte, DEL, or a C1 control written in UTF-8.
bool HoldsAControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) >= 0x80 &&
        static_cast<uint8_t>(s[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

TEST(ShownTextTest, NothingActsOnTheTerminal) {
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
       "a\u00A22J",
       "a\x9B"
       "2J"},
      {"bad UTF-8", "\xFF\xC3", "\u00A0\u251C", "\xFF\xC3"},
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

}  // namespace
}  // namespace runtime
