// Code page 437, the PC's character set, against Unicode. The screen holds
// CP437 bytes; the terminal shows Unicode and types Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The character the PC shows for a byte. 0x01-0x1F and 0x7F are the PC's
// graphic glyphs (smileys, card suits, arrows, the house), not control
// codes; 0x00 shows as a blank and 0xFF as a no-break space.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte of a Unicode character, if CP437 has it. A few look-alike
// characters (Greek beta for sharp s, the ohm sign for omega, ...) map to
// the byte that shows them. Never returns 0x00.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// The UTF-8 text a row of CP437 bytes shows as.
std::string Cp437ToUtf8(std::string_view bytes);

// What a conversion to CP437 does with a character that CP437 has no byte
// for.
enum class Lacking : uint8_t {
  Refuse,  // the whole text is refused: ASCII control characters and DEL too
  Mark,    // '?'; ASCII keeps its byte, control characters and DEL included
};

// The CP437 bytes of characters, each by UnicodeToCp437. Under
// Lacking::Refuse nothing is returned when CP437 lacks one.
std::optional<std::string> Cp437FromChars(std::u32string_view chars, Lacking how);

// The same for a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, Lacking how);

// A file system name as the screen shows it: valid UTF-8 converted to
// CP437, a character that CP437 lacks as '?', ASCII as it is. A name that is
// not valid UTF-8 is shown byte for byte.
std::string NameToCp437(std::string_view name);

// A file system name, or a text typed for one, in a message for the
// terminal: as the screen shows it (NameToCp437), in UTF-8. Control bytes
// and DEL become the PC's glyphs and a NUL a blank, so nothing in it acts
// on the terminal and nothing cuts the message short.
std::string NameForMessage(std::string_view name);

}  // namespace runtime
