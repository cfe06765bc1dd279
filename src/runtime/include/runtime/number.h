// A whole number as the operator types it, in the number dialog or on
// vaskdb's command line: one rule for both.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime {

// Digits with an optional minus sign in front: no plus sign, no blank, no
// other character. More digits than any 32-bit value has still parse (into
// 64 bits, up to 18 digits), so that the caller reports them as out of
// range rather than wrapping. Nothing when the text is not such a number;
// an empty text is none either.
std::optional<int64_t> TypedNumber(std::string_view text);

// The value of a hexadecimal digit, in either letter case; -1 for any other
// character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace runtime
