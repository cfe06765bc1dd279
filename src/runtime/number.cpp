#include "runtime/number.h"

namespace runtime {

namespace {
constexpr std::size_t kMaxDigits = 18;
}  // namespace

std::optional<int64_t> TypedNumber(std::string_view text) {
  const bool minus = !text.empty() && text[0] == '-';
  const std::size_t digits = text.size() - (minus ? 1 : 0);
  if (digits == 0 || digits > kMaxDigits) return std::nullopt;
  // Digits alone after the sign: no plus sign, no blank. 18 of them fit.
  int64_t v = 0;
  for (const char c : text.substr(minus ? 1 : 0)) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return minus ? -v : v;
}

}  // namespace runtime
