// Text on its way to the terminal that comes from a player, a file or the
// command line: nothing in it may act on the terminal as a control code.
// A C1 control (U+0080 to U+009F) acts as one in UTF-8, and so does its
// byte alone (0x9B is CSI) on a terminal in an 8-bit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// How a control character shows.
enum class Controls : uint8_t {
  // As the screen shows the text, in UTF-8 (NameForMessage): control bytes
  // and DEL as the PC's glyphs, a NUL as a blank, a character CP437 lacks
  // (C1 controls among them) as '?', bytes that are not UTF-8 as their
  // CP437 glyphs.
  Glyphs,
  // '?' for each C0 control byte, DEL, UTF-8 C1 control (U+0080 to U+009F)
  // and byte that is no part of a UTF-8 character; the rest as it is.
  Marks,
};

// Whether a terminal acts on the byte alone: a C0 control or DEL.
constexpr bool IsControlByte(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

std::string ShownText(std::string_view text, Controls how);
// A file's name in a message, shown as a run-time error report shows it.
inline std::string ShownPath(std::string_view path) {
  return ShownText(path, Controls::Glyphs);
}

// A whole message, appended to `out`: its line ends kept, any other C0
// control byte or DEL as the PC's glyph, a C1 control in UTF-8 or as a
// byte alone as '?'. Any other byte stays: a message may hold text in the
// locale's own encoding.
void AppendShownMessage(std::string& out, std::string_view message);

// A line of JSON, fit for a terminal and saying the same: in its strings a
// C0 control, DEL or C1 control as its \u escape (\u001b, \u007f,
// \u009b), between its tokens any control byte as a blank.
std::string ShownJson(std::string_view json);

}  // namespace runtime
