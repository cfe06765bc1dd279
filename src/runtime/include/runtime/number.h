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

}  // namespace runtime
