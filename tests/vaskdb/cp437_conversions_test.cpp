// The three ways a text becomes CP437 share one converter but keep their
// own treatment of what CP437 cannot hold:
// - import and the journal (Lacking::Refuse): bad UTF-8, a character CP437
//   lacks, an ASCII control character or DEL refuses the whole text;
// - a file system name on the screen (NameToCp437): bad UTF-8 as it is, a
//   character CP437 lacks as '?', ASCII as it is;
// - a name typed for set (Encoding::ToCp437): as import, and also refused
//   is a character whose byte is a control code (a glyph such as the smiley),
//   with the reason told.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/cp437.h"
#include "vaskdb/encoding.h"

namespace vaskdb {
namespace {

constexpr const char* kRefused = "(refused)";

struct Conversion {
  const char* what;
  std::string text;
  std::string refusing;  // Utf8ToCp437(text, Lacking::Refuse)
  std::string name;      // NameToCp437(text)
  std::string typed;     // Encoding::Utf8().ToCp437(text)
  const char* why;       // why the typed text is refused
};

TEST(Cp437Conversions, EachKeepsItsTreatmentOfWhatCp437CannotHold) {
  const Conversion cases[] = {
      {"ASCII", "Bob ~4x", "Bob ~4x", "Bob ~4x", "Bob ~4x", ""},
      {"letters CP437 has", "Caf\xC3\xA9 \xC3\x96", "Caf\x82 \x99", "Caf\x82 \x99", "Caf\x82 \x99",
       ""},
      {"a look-alike", "\xCE\xB2", "\xE1", "\xE1", "\xE1", ""},
      {"a frame corner", "\xE2\x95\x94", "\xC9", "\xC9", "\xC9", ""},
      {"no-break space", "\xC2\xA0", "\xFF", "\xFF", "\xFF", ""},
      {"the house glyph", "\xE2\x8C\x82", "\x7F", "\x7F", "\x7F", ""},
      {"a glyph of a control byte", "\xE2\x98\xBA", "\x01", "\x01", kRefused,
       "U+263A, CP437's control byte 0x01, in a name"},
      {"a character CP437 lacks", "a\xE2\x82\xAC", kRefused, "a?", kRefused,
       "CP437 has no U+20AC in a name"},
      {"an emoji", "\xF0\x9F\x98\x80", kRefused, "?", kRefused, "CP437 has no U+1F600 in a name"},
      {"a C1 control", "\xC2\x9B", kRefused, "?", kRefused, "CP437 has no U+009B in a name"},
      {"ESC", "a\x1B[2J", kRefused, "a\x1B[2J", kRefused, "a control character (U+001B) in a name"},
      {"BEL", "\x07", kRefused, "\x07", kRefused, "a control character (U+0007) in a name"},
      {"DEL", "\x7F", kRefused, "\x7F", kRefused, "CP437 has no U+007F in a name"},
      {"NUL", std::string("a\0b", 3), kRefused, std::string("a\0b", 3), kRefused,
       "a control character (U+0000) in a name"},
      {"a stray continuation byte", "a\x9B", kRefused, "a\x9B", kRefused,
       "it is not valid text in the terminal's encoding"},
      {"CP437 bytes, not UTF-8", "Str\x94m", kRefused, "Str\x94m", kRefused,
       "it is not valid text in the terminal's encoding"},
      {"an overlong form", "\xC0\xAF", kRefused, "\xC0\xAF", kRefused,
       "it is not valid text in the terminal's encoding"},
      {"a cut character", "a\xE2\x82", kRefused, "a\xE2\x82", kRefused,
       "it is not valid text in the terminal's encoding"},
      {"the first refused is told", "\xE2\x98\xBA\xE2\x82\xAC", kRefused, "\x01?", kRefused,
       "U+263A, CP437's control byte 0x01, in a name"},
  };
  const Encoding utf8 = Encoding::Utf8();
  for (const Conversion& c : cases) {
    EXPECT_EQ(runtime::Utf8ToCp437(c.text, runtime::Lacking::Refuse).value_or(kRefused), c.refusing)
        << c.what;
    EXPECT_EQ(runtime::NameToCp437(c.text), c.name) << c.what;
    std::string why;
    EXPECT_EQ(utf8.ToCp437(c.text, why).value_or(kRefused), c.typed) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

}  // namespace
}  // namespace vaskdb
