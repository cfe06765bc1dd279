// Small text and number helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "runtime/number.h"
#include "runtime/pstring.h"
#include "tolvware/text.h"

namespace tolvware {

using runtime::UpCase;
namespace {

// The run time's text-to-integer conversion: leading blanks, an optional
// sign, then decimal digits or "$" and hexadecimal digits, and nothing after.
struct Conversion {
  bool ok;
  int32_t value;
  std::size_t fail_pos;  // 1-based position of the first unusable character
};

Conversion Val(const std::string& s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  auto fail = [](std::size_t at) { return Conversion{false, 0, at + 1}; };

  if (i < n && s[i] == '$') {
    // Up to eight hex digits, a 32-bit pattern; the sign negates it modulo
    // 2^32. A ninth significant digit is where the conversion fails.
    ++i;
    if (i >= n) return fail(n);
    uint32_t v = 0;
    for (; i < n; ++i) {
      const int d = runtime::HexDigit(s[i]);
      if (d < 0 || v > 0x0FFFFFFFu) return fail(i);
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (negative) v = 0u - v;
    return {true, static_cast<int32_t>(v), 0};
  }

  // Decimal: the digit that takes the value out of 32 bits is where the
  // conversion fails, so the retry keeps the digits before it.
  if (i >= n) return fail(n);
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return fail(i);
    v = v * 10 + (s[i] - '0');
    if (v > limit) return fail(i);
  }
  return {true, static_cast<int32_t>(negative ? -v : v), 0};
}

}  // namespace

std::string Replicate(uint8_t N, char Character) {
  return std::string(N, Character);
}

std::string GroupedDigits(int64_t n) {
  // The magnitude in unsigned arithmetic: the most negative value has none
  // of its own.
  const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const std::string digits = std::to_string(m);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    const std::size_t left = digits.size() - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

std::string Comma(int32_t FS) {
  return GroupedDigits(FS);
}

std::string s2u(std::string s) {
  s = runtime::Cap(std::move(s));
  for (char& c : s) c = UpCase(c);
  return s;
}

std::string N2S(int32_t n) {
  return std::to_string(n);
}

int32_t S2N(const std::string& I) {
  const std::string text = runtime::Cap(I);
  const Conversion first = Val(text);
  if (first.ok) return first.value;
  const std::string cut = text.substr(0, first.fail_pos - 1);
  if (cut.empty()) return 0;
  const Conversion second = Val(cut);
  return second.ok ? second.value : 0;
}

}  // namespace tolvware
