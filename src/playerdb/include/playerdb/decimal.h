// Whole numbers as their decimal digits, for the writers of many numbers
// (the journal's lines, newday's report): pieces of a fixed size copied
// whole, and no loop whose end the processor must guess.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace playerdb {

namespace decimal_detail {

// "00" to "99".
inline constexpr auto kPairs = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// 10 to the power of its place, but 0 for the first: 0 has a digit too.
inline constexpr auto kPowers = [] {
  std::array<uint64_t, 20> t{};
  uint64_t p = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = p *= 10;
  return t;
}();

// A byte's digits in a piece of 4 bytes.
struct ByteText {
  char text[4];
  uint8_t size;
};
inline constexpr auto kBytes = [] {
  std::array<ByteText, 256> t{};
  for (std::size_t v = 0; v < 256; ++v) {
    ByteText& d = t[v];
    if (v >= 100) d.text[d.size++] = static_cast<char>('0' + v / 100);
    if (v >= 10) d.text[d.size++] = static_cast<char>('0' + v / 10 % 10);
    d.text[d.size++] = static_cast<char>('0' + v % 10);
  }
  return t;
}();

inline void PutPair(char* p, uint32_t v) {
  std::memcpy(p, &kPairs[2 * v], 2);
}

// The eight digits of v < 100,000,000, the first in the lowest byte, made
// in one register: lanes of 32 bits for its halves, of 16 for their
// hundreds, of 8 for the digits (each division a multiplication that is
// exact in its range). Built in memory piece by piece instead, the read of
// the whole waits on the pieces' stores.
inline uint64_t EightDigits(uint32_t v) {
  const uint64_t halves = v / 10000 | static_cast<uint64_t>(v % 10000) << 32;
  const uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007F;
  const uint64_t quarters = (halves - 100 * hundreds) << 16 | hundreds;
  uint64_t tens = (quarters * 103 >> 10) & 0x000F000F000F000F;
  tens |= (quarters - 10 * tens) << 8;
  return tens | 0x3030303030303030;
}
static_assert(std::endian::native == std::endian::little, "EightDigits puts the first digit low");

}  // namespace decimal_detail

inline std::size_t DecimalDigits(uint64_t v) {
  // bit_width × log10(2) is the count of digits less one, or the count.
  const auto t = static_cast<std::size_t>(std::bit_width(v | 1) * 1233 >> 12);
  return t + 1 - (v < decimal_detail::kPowers[t]);
}

// The most bytes each writer below writes at `p`, its digits and a piece
// past them that the next write puts its own bytes over.
inline constexpr std::size_t kDecimalRoom = 20;  // PutDecimal
inline constexpr std::size_t kSignedRoom = 11;   // PutSigned: "-2147483648"
inline constexpr std::size_t kByteRoom = 4;      // PutByte

// Each returns the end of the digits.
inline char* PutDecimal(char* p, uint64_t v) {
  const std::size_t n = DecimalDigits(v);
  if (v < 100000000) {
    // Its digits at the top of the register's eight, the places in front
    // of them shifted out.
    const uint64_t digits = decimal_detail::EightDigits(static_cast<uint32_t>(v)) >> (64 - 8 * n);
    std::memcpy(p, &digits, 8);
    return p + n;
  }
  char* q = p + n;
  while (v >= 100) {
    q -= 2;
    decimal_detail::PutPair(q, static_cast<uint32_t>(v % 100));
    v /= 100;
  }
  if (v >= 10)
    decimal_detail::PutPair(q - 2, static_cast<uint32_t>(v));
  else
    q[-1] = static_cast<char>('0' + v);
  return p + n;
}

inline char* PutSigned(char* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  *p = '-';
  p += v < 0;
  u = v < 0 ? 0u - u : u;
  // Most values of a record are small, and a guess of their size is
  // cheaper than the digits of the largest.
  if (u < 10) {
    *p = static_cast<char>('0' + u);
    return p + 1;
  }
  if (u < 100) {
    decimal_detail::PutPair(p, u);
    return p + 2;
  }
  if (u < 100000000) return PutDecimal(p, u);
  // Nine or ten digits: the first one or two, then eight.
  const uint32_t high = u / 100000000;
  const uint64_t low = decimal_detail::EightDigits(u % 100000000);
  if (high >= 10) {
    decimal_detail::PutPair(p, high);
    p += 2;
  } else {
    *p++ = static_cast<char>('0' + high);
  }
  std::memcpy(p, &low, 8);
  return p + 8;
}

inline char* PutByte(char* p, uint8_t v) {
  const decimal_detail::ByteText& t = decimal_detail::kBytes[v];
  std::memcpy(p, t.text, sizeof t.text);
  return p + t.size;
}

}  // namespace playerdb
