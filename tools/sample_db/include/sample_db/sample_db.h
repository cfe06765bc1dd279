// Sample player databases of our own, for the demo and the tests: varied,
// deterministic content that exercises the record screen and the editors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "playerdb/record.h"

namespace sample_db {

// `n` records; the same `seed` always gives the same bytes. Record 0 is a
// full, plausible player. Among the first records, when `n` allows: every
// counter at its editor limit, an all-zero record, a negative Wisdom with a
// player number above 160, the most negative Wisdom, and names with
// leftover bytes beyond their length. The rest vary within the limits.
std::vector<playerdb::Potions_Info> SampleRecords(std::size_t n, uint32_t seed);

// The bytes of a database file holding `records`, back to back.
std::string RecordBytes(const std::vector<playerdb::Potions_Info>& records);

}  // namespace sample_db
