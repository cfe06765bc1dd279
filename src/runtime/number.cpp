#include "runtime/number.h"

#include <charconv>
#include <system_error>

namespace runtime {

namespace {
constexpr std::size_t kMaxDigits = 18;
}  // namespace

std::optional<int64_t> TypedNumber(std::string_view text) {
  const bool minus = !text.empty() && text[0] == '-';
  const std::size_t digits = text.size() - (minus ? 1 : 0);
  if (digits == 0 || digits > kMaxDigits) return std::nullopt;
  // from_chars takes a minus sign but never a plus sign or a blank.
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace runtime
