// The old strings: a length byte and up to 255 characters (CP437 bytes).
// Here they are std::string values cut to their capacity where the old
// program would have cut them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

inline constexpr std::size_t kMaxString = 255;

// Upper-casing as the old run time did it: a-z only; everything else,
// including the CP437 characters 128-255, stays as it is.
constexpr char UpCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether two texts are equal when a-z and A-Z count as the same.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  return true;
}

// `s` cut to `cap` characters.
inline std::string Cap(std::string s, std::size_t cap = kMaxString) {
  if (s.size() > cap) s.resize(cap);
  return s;
}

}  // namespace runtime
