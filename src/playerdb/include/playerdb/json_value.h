// A field's value written as JSON, the one writer of the export's objects
// and the journal's lines.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "playerdb/json.h"
#include "playerdb/record.h"

namespace playerdb {

namespace json_value_detail {

// The decimal digits of each byte value, for the one-byte fields.
struct ByteDigits {
  char text[3];
  uint8_t size;
};
inline constexpr auto kByteDigits = [] {
  std::array<ByteDigits, 256> t{};
  for (int v = 0; v < 256; ++v) {
    ByteDigits& d = t[static_cast<std::size_t>(v)];
    if (v >= 100) d.text[d.size++] = static_cast<char>('0' + v / 100);
    if (v >= 10) d.text[d.size++] = static_cast<char>('0' + v / 10 % 10);
    d.text[d.size++] = static_cast<char>('0' + v % 10);
  }
  return t;
}();

}  // namespace json_value_detail

// The most bytes PutJsonValue writes for the field of `r`: a name's
// character takes at most 6 (\u0000), a number at most 20.
inline std::size_t MostJsonBytes(const FieldLayout& d, const Potions_Info& r) {
  return d.kind == Kind::Str ? 2 + 6 * r.StrView(d.fld).size() : 20;
}

// A name's CP437 characters as a JSON string, quotes included; returns the
// end.
inline char* PutJsonName(char* p, std::string_view cp437) {
  const std::array<bool, 256>& itself = JsonItself();
  *p++ = '"';
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (itself[b]) {
      *p++ = c;
    } else {
      const std::string& s = JsonUtf8(b);
      p = std::copy(s.begin(), s.end(), p);
    }
  }
  *p++ = '"';
  return p;
}

// A one-byte field's decimal digits; returns the end.
inline char* PutByteDigits(char* p, uint8_t v) {
  const json_value_detail::ByteDigits& digits = json_value_detail::kByteDigits[v];
  return std::copy(digits.text, digits.text + digits.size, p);
}

// A number or flag field's decimal digits (a flag's raw byte), as JSON and
// CSV write it; returns the end.
inline char* PutFieldNumber(char* p, const FieldLayout& d, const Potions_Info& r) {
  if (d.kind == Kind::U8 || d.kind == Kind::Flag) return PutByteDigits(p, r.raw[d.offset]);
  return std::to_chars(p, p + 20, r.Num(d.fld)).ptr;
}

// The same for the field kFields[I], known when the program is compiled: the
// code is made for the field, and most are one byte.
template <std::size_t I>
char* PutFieldNumber(char* p, const Potions_Info& r) {
  constexpr FieldLayout d = kFields[I];
  if constexpr (d.kind == Kind::U8 || d.kind == Kind::Flag)
    return PutByteDigits(p, r.raw[d.offset]);
  else
    return std::to_chars(p, p + 20, r.Num(d.fld)).ptr;
}

// The field's value at `p`, which has room for MostJsonBytes; returns the
// end. A caller that knows the field when it is compiled may call the two
// pieces itself, PutJsonName or PutFieldNumber<I>.
inline char* PutJsonValue(char* p, const FieldLayout& d, const Potions_Info& r) {
  if (d.kind == Kind::Str) return PutJsonName(p, r.StrView(d.fld));
  return PutFieldNumber(p, d, r);
}

}  // namespace playerdb
