// The door utility unit's text and number helpers.
#pragma once

#include <cstdint>
#include <string>

namespace tolvware {

std::string Replicate(uint8_t N, char Character);
std::string Comma(int32_t FS);
// The digits in groups of three and the sign before them: -1,234, never
// -,123. Comma on 64 bits, for magnitudes no 32-bit value holds.
std::string GroupedDigits(int64_t n);
std::string s2u(std::string s);
std::string N2S(int32_t n);
int32_t S2N(const std::string& I);

}  // namespace tolvware
