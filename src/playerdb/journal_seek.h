// Where a read by number starts: the parts' first numbers, whether they run
// in order, and the search of a part for a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "journal_part.h"
#include "playerdb/journal_reader.h"

namespace playerdb::journal_read {

// Whether the parts begin with numbers that grow from the oldest to the
// newest, as rotations leave them: a part renamed by hand, or put back
// from a backup, may hold newer numbers than a part after it. Each part's
// first number from the start of its first block.
std::vector<std::optional<uint64_t>> PartHeads(const TakenJournal& taken,
                                               const std::vector<std::size_t>& present);
bool InOrder(const std::vector<std::optional<uint64_t>>& heads);

// Where in `part` a read for the numbers from `lowest` on can start: a
// line's start, at `lo` or past it, before which every line is numbered
// below `lowest`, as the numbers of a part in order tell.
uint64_t SearchFrom(const PartBytes& part, uint64_t lo, uint64_t lowest);

}  // namespace playerdb::journal_read
