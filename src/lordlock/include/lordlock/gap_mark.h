// The walks' own marks beside a data file, which the game never looks at. A
// walk that gives the lock back after a full batch leaves the lock free for
// its gap, so that the nodes that waited on that batch get in first; its own
// next batch keeps that pause, but another walk, which may not have seen
// the batch at all, would take the lock at once. A walk's mark tells the
// others until when the lock is to stay free.
//
// Each walk has a mark of its own, a file named like the data file with
// ".walk" and a slot number (0 to kGapMarkSlots - 1) added, made
// exclusively and readable by every user, holding that moment on the
// monotonic clock. The moment is written in the hold, before the release,
// so that no walk can come between the release and the mark; it is written
// into the file's page in memory, so that the hold makes no system call for
// it and never waits on the file system's journal. The names end in no X,
// so none is ever a lock of the convention, in any letter case.
//
// A mark tells a second moment too: until when a batch that takes the lock
// right after this one's release may hold it. A node that met this batch's
// hold looks again one poll after it looked, so a short batch of another
// walk that is over a little before one poll from this batch's take is gone
// before any such node looks again: it follows without a gap of its own in
// between, and then keeps its own gap. No batch follows a follower.
//
// The marks are advice: a mark that cannot be made, read or removed is no
// error, and a walk then makes way as it would alone. A mark whose moment
// is more than a stale wait old is its walk's no longer (one killed without
// a chance to remove it): another walk may remove it and take its slot. The
// monotonic clock is one per machine: walks on two machines over a shared
// directory do not heed each other's marks (a moment further off than
// kYieldForUs is not believed).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lordlock/lordlock.h"
#include "runtime/clock.h"

namespace lordlock {

inline constexpr int kGapMarkSlots = 8;
// A follower's hold is over this long before one poll from the take it
// follows: for the node's own lateness in looking, and the moments between
// a lock's create and the hold's first step.
inline constexpr int64_t kFollowSpareUs = kPollUs / 10;

// The mark's name for `data_name` in slot `slot`.
std::string GapMarkName(const std::string& data_name, int slot);

// One walk's mark, from the walk's start to its end; the destructor removes
// it if it is still this walk's, however the walk ends.
class GapMark {
 public:
  GapMark(runtime::Clock& clock, const std::string& data_name);
  ~GapMark();
  GapMark(const GapMark&) = delete;
  GapMark& operator=(const GapMark&) = delete;

  // Before a batch's take, with no lock held: the walk has a mark (a slot
  // taken, again if another walk took it as stale), ready to be written.
  void Prepare();
  // Just before each create of a batch's take (LockFileMakingWay): a node
  // that looks from then on may find the lock held. No system call.
  void Creating() noexcept;
  // In the hold, just before the release: the lock is to stay free for
  // `gap_us` from now, and a batch may follow this one (one that follows
  // none) until one poll from the create, less kFollowSpareUs. No system
  // call.
  void Mark(int64_t gap_us) noexcept;
  // Until when the other walks' marks ask the lock to stay free, on the
  // monotonic clock; -1 when none does (no mark, a moment past or further
  // off than kYieldForUs, a mark that cannot be read). A mark whose batch
  // this walk's next may follow asks nothing: one that may follow, a hold
  // as long as this walk's last, taken now, over by the mark's second
  // moment. Whether it may follow is judged as of `follow_at_us` when one is
  // given: the moment a take decided to follow, looked at again after its
  // create.
  int64_t OthersUntil(int64_t follow_at_us = -1) const;
  // Whether the last OthersUntil let this walk follow another's batch.
  bool Following() const { return following_; }
  // Whether the last OthersUntil found another walk's mark at all, its gap
  // over or not: another walk is under way.
  bool OthersSeen() const { return others_seen_; }
  // Removes this walk's mark if it is still there.
  void Remove() noexcept;

  // The mark file as this process holds it (platform-free).
  struct Held {
    intptr_t handle = -1;
    void* view = nullptr;            // the file's bytes, mapped for writing
    uint64_t volume = 0, index = 0;  // the file's identity
  };

 private:
  runtime::Clock& clock_;
  // The slots' names, made once: every take of a walk looks at them.
  std::array<std::string, kGapMarkSlots> paths_;
  int slot_ = -1;  // ours, or none
  Held held_;
  mutable bool others_seen_ = false;
  mutable bool following_ = false;
  int64_t create_us_ = -1;     // the batch's create
  int64_t last_hold_us_ = -1;  // from the walk's last create to its mark; none yet
};

}  // namespace lordlock
