/*
 * Rewrites text so that control characters and broken UTF-8 do not reach the display raw. The
 * three public functions walk the bytes and share two tests, one for a whole UTF-8 character and
 * one for a C1 control in its two-byte form. They differ in the replacement: a question mark, a
 * CP437 glyph, or a JSON escape that keeps the string's value.
 */
#include "runtime/shown_text.h"

#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace runtime {

namespace {

// The length of the UTF-8 character that starts at text[i], a byte of 0x80
// or more; 0 when no whole character starts there.
std::size_t WholeCharacter(std::string_view text, std::size_t i) {
  const auto lead = static_cast<uint8_t>(text[i]);
  // The lead byte only suggests a length. A stray continuation byte gets 2 here, and DecodeUtf8
  // then refuses it.
  const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return i + n <= text.size() && DecodeUtf8(text.substr(i, n)) ? n : 0;
}

bool C1InUtf8(std::string_view text, std::size_t i) {
  // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the second byte equals the code point.
  return static_cast<uint8_t>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<uint8_t>(text[i + 1]) >= 0x80 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
}

void AppendHexEscape(std::string& out, uint8_t code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[code >> 4];
  out += kHex[code & 0xF];
}

}  // namespace

std::string ShownText(std::string_view text, Controls how) {
  if (how == Controls::Glyphs) return NameForMessage(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out += IsControlByte(b) ? '?' : text[i];
      ++i;
      continue;
    }
    const std::size_t n = WholeCharacter(text, i);
    if (n == 0 || C1InUtf8(text, i)) {
      out += '?';
      // A bad byte is skipped alone, so what follows gets its own chance: E2 41 gives "?A". A C1
      // control loses both bytes for one question mark.
      i += n == 0 ? 1 : n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

void AppendShownMessage(std::string& out, std::string_view message) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto b = static_cast<uint8_t>(message[i]);
    if (b < 0x80) {
      // Newlines stay, so a message can span several lines.
      if (IsControlByte(b) && b != '\n')
        AppendUtf8(out, Cp437ToUnicode(b));
      else
        out += message[i];
      continue;
    }
    const std::size_t n = WholeCharacter(message, i);
    if (C1InUtf8(message, i)) {
      out += '?';
      ++i;
    } else if (n > 0) {
      out.append(message.substr(i, n));
      // The loop's own increment adds the last byte.
      i += n - 1;
    } else {
      out += b <= 0x9F ? '?' : message[i];  // a C1 control's byte alone
    }
  }
}

std::string ShownJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    const auto b = static_cast<uint8_t>(c);
    if (!in_string) {
      in_string = c == '"';
      // JSON allows a space between tokens, so replacing a line break or tab there changes no
      // value.
      out += IsControlByte(b) || b >= 0x80 ? ' ' : c;  // no JSON text has a byte of 0x80 there
    } else if (c == '\\' && i + 1 < json.size() && json[i + 1] > 0x20 && json[i + 1] < 0x7F) {
      // The pair is copied together, so an escaped quote does not end the string and an escaped
      // backslash does not escape what follows it.
      out += c;
      out += json[++i];
    } else if (IsControlByte(b)) {
      AppendHexEscape(out, b);
    } else if (b >= 0x80) {
      const std::size_t n = WholeCharacter(json, i);
      if (n == 0)
        out += "\\ufffd";  // no JSON text holds it: a parsed line never does
      else if (C1InUtf8(json, i))
        AppendHexEscape(out, static_cast<uint8_t>(json[i + 1]));
      else
        out.append(json.substr(i, n));
      i += n == 0 ? 0 : n - 1;
    } else {
      in_string = c != '"';
      out += c;
    }
  }
  return out;
}

}  // namespace runtime
