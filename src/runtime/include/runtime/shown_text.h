// Text on its way to the terminal that comes from a player, a file or the
// command line: nothing in it may act on the terminal as a control code.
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
  // '?' for each C0 control byte, DEL and UTF-8 C1 control (U+0080 to
  // U+009F); everything else as it is.
  Marks,
};

std::string ShownText(std::string_view text, Controls how);

}  // namespace runtime
