#include <csignal>

#include "runtime/signals.h"
#include "signals.h"

namespace runtime {

static_assert(kHangUpSignal == SIGHUP && kInterruptSignal == SIGINT &&
              kBrokenPipeSignal == SIGPIPE && kTerminateSignal == SIGTERM);

namespace {

extern "C" void OnSignal(int signo) {
  platform::RecordSignal(signo);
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

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

void* SignalWaitHandle() {
  return nullptr;
}

void platform::SetWakeUp(bool) {}

}  // namespace runtime
