#include "vaskdb/encoding.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "playerdb/field_rule.h"
#include "runtime/console.h"
#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace vaskdb {

namespace {

// A locale's character set other than UTF-8 is read through wchar_t, which
// holds Unicode code points there (runtime's console_posix.cpp holds the C
// library to it); on Windows the text is always UTF-8.
bool CodesetIs(const char* name) {
  return std::strcmp(runtime::TextCodeset(), name) == 0;
}

std::optional<std::u32string> DecodeLocale(std::string_view s) {
  std::u32string out;
  std::mbstate_t st{};
  for (std::size_t i = 0; i < s.size();) {
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return std::nullopt;
    if (n == 0) return std::nullopt;  // an embedded NUL
    out += static_cast<char32_t>(wc);
    i += n;
  }
  return out;
}

std::string Hex(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

}  // namespace

Encoding::Encoding(Kind kind) : kind_(kind) {
  static_assert(MB_LEN_MAX <= sizeof(Char::bytes));
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = runtime::Cp437ToUnicode(static_cast<uint8_t>(b));
    Char& c = table_[static_cast<std::size_t>(b)];
    std::size_t n = 0;
    if (kind == Kind::Utf8) {
      char bytes[4];
      n = runtime::EncodeUtf8(cp, bytes);
      std::memcpy(c.bytes.data(), bytes, n);
    } else {
      std::mbstate_t st{};
      n = std::wcrtomb(c.bytes.data(), static_cast<wchar_t>(cp), &st);
      if (n == static_cast<std::size_t>(-1)) {
        c.bytes[0] = '?';
        n = 1;
      }
    }
    c.size = static_cast<uint8_t>(n);
    itself_[static_cast<std::size_t>(b)] = n == 1 && static_cast<uint8_t>(c.bytes[0]) == b;
  }
}

Encoding Encoding::Utf8() {
  return Encoding(Kind::Utf8);
}

Encoding Encoding::FromLocale() {
  // The plain C locale is ASCII, a part of UTF-8: a script run without a
  // locale may still pass UTF-8 names.
  return Encoding(CodesetIs("UTF-8") ? Kind::Utf8 : Kind::Locale);
}

std::optional<std::string> Encoding::ToCp437(std::string_view typed, std::string& why) const {
  const bool ascii_locale = kind_ == Kind::Locale && CodesetIs("ANSI_X3.4-1968");
  const std::optional<std::u32string> chars =
      kind_ == Kind::Utf8 || ascii_locale ? runtime::DecodeUtf8(typed) : DecodeLocale(typed);
  if (!chars) {
    why = "it is not valid text in the terminal's encoding";
    return std::nullopt;
  }
  // As the editor's dialogs take a typed character: CP437 must have it,
  // and its byte must be one a name may hold. The first refused is told.
  const auto refused = std::find_if(chars->begin(), chars->end(), [](char32_t cp) {
    const std::optional<uint8_t> byte = runtime::UnicodeToCp437(cp);
    return !byte || !playerdb::IsNameByte(*byte);
  });
  if (refused != chars->end()) {
    const char32_t cp = *refused;
    const std::optional<uint8_t> byte = runtime::UnicodeToCp437(cp);
    if (cp < 0x20) {
      why = "a control character (" + Hex(cp) + ")";
    } else if (byte) {
      // A glyph the PC showed for a control byte: CP437 has it, a name may
      // not hold it.
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", *byte);
      why = Hex(cp) + ", CP437's control byte " + hex + ",";
    } else {
      why = "CP437 has no " + Hex(cp);
    }
    why += " in a name";
    return std::nullopt;
  }
  return runtime::Cp437FromChars(*chars, runtime::Lacking::Refuse);
}

}  // namespace vaskdb
