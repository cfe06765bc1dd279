// UTF-8, the encoding of file system names and of the terminal here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// UTF-8 of one character (invalid code points become U+FFFD).
void AppendUtf8(std::string& out, char32_t ch);
// The same into `out`; its length in bytes.
std::size_t EncodeUtf8(char32_t ch, char (&out)[4]);
// The characters of a UTF-8 text; nothing when it is not valid UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate, a
// code point above U+10FFFF).
std::optional<std::u32string> DecodeUtf8(std::string_view text);
// How many bytes at the start of `text` are whole UTF-8 characters, as
// DecodeUtf8 takes them: all of it when it is UTF-8.
std::size_t Utf8Prefix(std::string_view text);
// At most `cap` characters of `text`: valid UTF-8 is cut between
// characters, never inside one; any other text at `cap` bytes.
std::string CapCharacters(const std::string& text, std::size_t cap);

}  // namespace runtime
