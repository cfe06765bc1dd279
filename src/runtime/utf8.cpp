/*
 * Encodes and decodes UTF-8, and measures or cuts text by whole characters. DecodeAt holds the
 * validity rules for both DecodeUtf8, which refuses a text with any bad byte, and Utf8Prefix,
 * which stops at the first one. CapCharacters decodes, counts and encodes again.
 */
#include "runtime/utf8.h"

#include <cstring>

#include "runtime/pstring.h"

namespace runtime {

std::size_t EncodeUtf8(char32_t ch, char (&out)[4]) {
  // Surrogates and values past the Unicode range become U+FFFD, so the result is always valid
  // UTF-8.
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out[0] = static_cast<char>(ch);
    return 1;
  }
  if (ch < 0x800) {
    // U+00E9 gives C3 A9: the top bits 3 go into the lead, the low six bits 29 into the second
    // byte.
    out[0] = static_cast<char>(0xC0 | (ch >> 6));
    out[1] = static_cast<char>(0x80 | (ch & 0x3F));
    return 2;
  }
  if (ch < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (ch >> 12));
    out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (ch & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (ch >> 18));
  out[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (ch & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t ch) {
  char bytes[4];
  // The encoder fills the buffer while the arguments are evaluated, before append reads it.
  out.append(bytes, EncodeUtf8(ch, bytes));
}

namespace {

// The UTF-8 character at text[i]: its length, 0 when none starts there.
std::size_t DecodeAt(std::string_view text, std::size_t i, char32_t& ch) {
  // The caller must make sure that i is inside the text.
  const auto lead = static_cast<uint8_t>(text[i]);
  int more = 0;
  ch = lead;
  char32_t least = 0;  // below this the form is overlong
  if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, ch = lead & 0x07, least = 0x10000;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, ch = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, ch = lead & 0x1F, least = 0x80;
  } else if (lead >= 0x80) {
    return 0;  // a continuation byte, C0, C1 or F5-FF
  }
  // The bytes left include the lead, so a three-byte character needs more than 2 of them.
  if (text.size() - i <= static_cast<std::size_t>(more)) return 0;
  for (int k = 1; k <= more; ++k) {
    const auto b = static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (b & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong; ED A0 80 gives the
  // surrogate D800 and is refused too.
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  return 1 + static_cast<std::size_t>(more);
}

}  // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  // No character takes less than one byte, so the byte count is room enough.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t ch = 0;
    const std::size_t n = DecodeAt(text, i, ch);
    if (n == 0) return std::nullopt;
    out += ch;
    i += n;
  }
  return out;
}

std::size_t Utf8Prefix(std::string_view text) {
  std::size_t i = 0;
  for (char32_t ch = 0; i < text.size();) {
    // ASCII, eight bytes at a time: an import file is mostly that.
    for (uint64_t w; i + 8 <= text.size(); i += 8) {
      std::memcpy(&w, text.data() + i, 8);
      // A set top bit marks a non-ASCII byte somewhere in the eight. The position stays at the
      // block's start, and DecodeAt takes one character before the fast loop tries again.
      if ((w & 0x8080808080808080u) != 0) break;
    }
    // The fast loop may have reached the end, where DecodeAt has no byte to read.
    if (i == text.size()) break;
    const std::size_t n = DecodeAt(text, i, ch);
    if (n == 0) break;
    i += n;
  }
  return i;
}

std::string CapCharacters(const std::string& text, std::size_t cap) {
  const auto chars = DecodeUtf8(text);
  // Text that is not valid UTF-8 has no character count, so it goes to Cap instead.
  if (!chars) return Cap(text, cap);
  // Characters, not bytes: 80 of them may take more than 80 bytes.
  if (chars->size() <= cap) return text;
  std::string out;
  for (std::size_t i = 0; i < cap; ++i) AppendUtf8(out, (*chars)[i]);
  return out;
}

}  // namespace runtime
