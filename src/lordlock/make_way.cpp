#include "lordlock/make_way.h"

#include <algorithm>

#include "lock_steps.h"
#include "lordlock/gap_mark.h"
#include "lordlock/lordlock.h"
#include "runtime/signals.h"

namespace lordlock {

namespace {

// Watches the lock finely until `until_us`: false as soon as a look finds it
// held.
bool StaysFree(runtime::Clock& clock, const LockSteps& take, int64_t until_us) {
  for (int64_t now = clock.MonotonicUs(); now < until_us; now = clock.MonotonicUs()) {
    runtime::ThrowIfSignalled();
    clock.SleepUs(static_cast<uint32_t>(std::min<int64_t>(until_us - now, kFinePollUs)));
    if (take.Held()) return false;
  }
  return true;
}

}  // namespace

void LockFileMakingWay(runtime::Clock& clock, const std::string& data_name, const MakeWay& way,
                       const std::function<void()>& on_long_wait) {
  LockSteps take(clock, data_name, on_long_wait);
  // The end of the pause after this process's own last hold.
  const int64_t own_end = way.free_since_us >= 0 ? way.free_since_us + way.gap_us : -1;
  // The end of that pause, or of another walk's gap, as its mark tells it
  // now: a walk that took the lock meanwhile has marked a new one.
  const auto pause_end = [&] {
    return way.walks != nullptr ? std::max(own_end, way.walks->OthersUntil()) : own_end;
  };
  // Whether the lock just made is ours to keep. A walk that let go between
  // our last look at the marks and our create marked its gap before it let
  // go: while other walks are about, the marks are looked at once more, and
  // a gap found running gives the lock back, to be taken when it is over.
  // A take that decided to follow another walk's batch is judged as of the
  // moment it decided, not the moment after its create.
  int64_t decided = -1;
  const auto create = [&] {
    decided = way.walks != nullptr && way.walks->Following() ? clock.MonotonicUs() : -1;
    if (way.walks != nullptr) way.walks->Creating();
    return take.Create();
  };
  const auto keep = [&] {
    if (way.walks == nullptr || !way.walks->OthersSeen()) return true;
    if (way.walks->OthersUntil(decided) < 0) return true;
    UnLockFile(data_name);
    return false;
  };
  bool first = true;  // the holding waited on is the one this take found
  // The lock is free as a rule: the exclusive create answers at once, and
  // only a lock held makes the wait below look at it. One taken during a
  // pause is waited on too, but it is not one this take found.
  if (const int64_t until = pause_end();
      until > take.began_us() && !StaysFree(clock, take, until)) {
    first = false;
  } else if (create()) {
    if (keep()) return;
    first = false;  // given back: no holder was found
  }
  for (;;) {
    const int looks = take.WaitWhileHeld(kFinePollUs, kFinePollForUs);
    // Way is made after the holding this take found, for the nodes that
    // waited on it too; after one that came meanwhile only when it was seen
    // at two fine looks or more, another walk's batch rather than a node's
    // record access; and only while the take has waited under kYieldForUs.
    // Our own pause, and another walk's gap that its mark tells, are kept
    // whatever came in them. The holder let go at most one fine look ago; a
    // process that takes the lock meanwhile is waited on as any holder.
    // A walk whose batch ours may follow (its mark says so) needs no way
    // made after it: our hold is over before any node that met its hold
    // looks again.
    const int64_t now = clock.MonotonicUs();
    int64_t until = pause_end();
    const bool following = way.walks != nullptr && way.walks->Following();
    if ((first || looks >= 2) && !following && now - take.began_us() < kYieldForUs)
      until = std::max(until, now + way.gap_us);
    first = false;
    if (!StaysFree(clock, take, until)) continue;
    if (create()) {
      if (keep()) return;
      continue;  // given back: the gap found is kept from the top
    }
    // Another process won the race; wait for it like any holder.
    runtime::ThrowIfSignalled();
  }
}

}  // namespace lordlock
