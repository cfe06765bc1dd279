// How a walk's batch takes the lock: it makes way for the game's nodes that
// wait beside the walk, so that none of them waits for two holds in a row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/clock.h"

namespace lordlock {

class GapMark;

// How often a take that makes way looks at a lock held, while that holding
// has lasted under kFinePollForUs: fine enough to see when it ends. A longer
// holding (an edit, a stale lock) is polled every kPollUs.
inline constexpr uint32_t kFinePollUs = 100;
inline constexpr int64_t kFinePollForUs = 20000;
// A take makes way again only while it has waited under this.
inline constexpr int64_t kYieldForUs = 20000;

// The policy of one batch's take.
struct MakeWay {
  // How long the lock is left free after a holder lets go: more than one
  // poll of a waiting node, so that a node waiting on the same holder gets
  // in first.
  int64_t gap_us;
  // When this process last let the lock go (its walk's previous batch), on
  // the monotonic clock; -1: no pause of its own to keep.
  int64_t free_since_us = -1;
  // The walk's mark (gap_mark.h), whose readings tell of other walks' gaps;
  // none: no other walk is heeded.
  GapMark* walks = nullptr;
};

// Takes the lock of `data_name` as LockFile does (the same stale deadline,
// notice and signal), making way:
// - its own pause: until `free_since_us` + `gap_us` the lock is left free,
//   and watched;
// - another walk's gap, as its mark tells it: the lock is left free, and
//   watched, until the moment the mark names, even when this take saw
//   nothing of that walk's batch;
// - a holder that the take finds, or one seen in its own pause: the lock is
//   waited on, watched finely, and taken once it has stayed free for
//   `gap_us` after that holder let go (after one seen in the pause only if
//   it was another walk's batch, below);
// - a holder that comes in that gap is waited on. After a record access
//   (seen at one fine look) the lock is taken at the first look that finds
//   it free; after a longer holding (another walk's batch) way is made
//   again, but only while the take has waited under kYieldForUs.
// So neither a busy node nor other walks hold a walk up for long.
void LockFileMakingWay(runtime::Clock& clock, const std::string& data_name, const MakeWay& way,
                       const std::function<void()>& on_long_wait = {});

}  // namespace lordlock
