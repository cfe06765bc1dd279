// What the handlers on both systems share: the one pending signal.
#include "runtime/signals.h"

#include <atomic>

#include "platform/signals.h"

namespace runtime {

namespace {

// Written by a signal handler, or on Windows by the console's handler
// thread: a lock-free atomic is safe for both.
std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void platform::RecordSignal(int signo) {
  // Only record it, and only the first: the waits see it and unwind the
  // program from there.
  int none = 0;
  g_pending.compare_exchange_strong(none, signo);
  SetWakeUp(true);
}

int PendingSignal() {
  return g_pending.load();
}

void ThrowIfSignalled() {
  const int s = g_pending.load();
  if (s != 0) throw Signalled{s};
}

void SetPendingSignal(int signo) {
  g_pending.store(signo);
  platform::SetWakeUp(signo != 0);
}

}  // namespace runtime
