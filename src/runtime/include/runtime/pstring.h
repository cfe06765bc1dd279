// The old strings: a length byte and up to 255 characters (CP437 bytes).
// Here they are std::string values cut to their capacity where the old
// program would have cut them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

inline constexpr std::size_t kMaxString = 255;

// `s` cut to `cap` characters.
inline std::string Cap(std::string s, std::size_t cap = kMaxString) {
  if (s.size() > cap) s.resize(cap);
  return s;
}

}  // namespace runtime
