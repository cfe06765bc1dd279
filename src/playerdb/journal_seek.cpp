/*
 * Gives a read by sequence number its starting point, so that it need not go through whole parts.
 * The first numbers of the parts are gathered and checked for order, and only where they grow can
 * a halving search inside one part be relied on.
 */
#include "journal_seek.h"

#include <string>
#include <string_view>

#include "playerdb/journal_line.h"

namespace playerdb::journal_read {

std::vector<std::optional<uint64_t>> PartHeads(const TakenJournal& taken,
                                               const std::vector<std::size_t>& present) {
  std::vector<std::optional<uint64_t>> heads;
  for (const std::size_t k : present) {
    std::optional<uint64_t>& head = heads.emplace_back();
    int error = 0;
    EachLine(
        Taken(taken.parts[k]), 0,
        [&](const PartLine& l) {
          // A damaged start is passed over line by line until the next line would begin at
          // kBlockBytes or later; a part with no number by then keeps an empty head.
          head = SeqOf(l.bytes);
          return !head && l.next < kBlockBytes;
        },
        error);
  }
  return heads;
}

bool InOrder(const std::vector<std::optional<uint64_t>>& heads) {
  std::optional<uint64_t> before;
  for (const std::optional<uint64_t>& head : heads) {
    if (!head) continue;
    // Equal numbers count as disorder too; empty heads are skipped, so 5, none, 9 passes.
    if (before && *head <= *before) return false;
    before = head;
  }
  return true;
}

// A search: a block is read halfway, and the first number of a line that starts in it tells
// which half holds the line sought.
uint64_t SearchFrom(const PartBytes& part, uint64_t lo, uint64_t lowest) {
  uint64_t hi = part.size;
  std::string block;
  int error = 0;
  while (hi - lo > kBlockBytes) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (!part.read(mid, static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, part.size - mid)),
                   block, error))
      break;
    std::optional<uint64_t> start, seq;
    for (std::size_t nl = block.find('\n'); nl != std::string::npos && !seq;
         nl = block.find('\n', nl + 1)) {
      start = mid + nl + 1;
      seq = SeqOf(std::string_view(block).substr(nl + 1, kSeqHead));
    }
    // Stopping early is harmless: `lo` still has only lower numbers before it, and the read just
    // starts sooner.
    if (!seq || *start >= hi) break;
    if (*seq < lowest)
      lo = *start;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace playerdb::journal_read
