#include "runtime/signals.h"

namespace runtime {

namespace {

volatile std::sig_atomic_t g_pending = 0;

extern "C" void OnSignal(int signo) {
  // Only record it: the waits see it and unwind the program from there.
  if (g_pending == 0) g_pending = signo;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
  for (int s : kEndingSignals) sigaction(s, &sa, nullptr);
  // A write to a closed pipe or a dead terminal fails with EPIPE instead of
  // killing us: the lock file is removed first, and vaskdb finishes a
  // change before it ends with 141.
  signal(SIGPIPE, SIG_IGN);
  IgnoreFileSizeSignal();
}

void AddEndingSignals(sigset_t& set) {
  for (int s : kEndingSignals) sigaddset(&set, s);
}

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

int PendingSignal() {
  return g_pending;
}

void ThrowIfSignalled() {
  const int s = g_pending;
  if (s != 0) throw Signalled{s};
}

void SetPendingSignal(int signo) {
  g_pending = signo;
}

}  // namespace runtime
