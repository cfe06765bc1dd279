// Hang-up, terminate and interrupt end the program cleanly: the handler only
// records the signal; every wait (keyboard, delay, lock poll) checks it and
// throws Signalled, so the stack unwinds, the terminal is given back and the
// lock file is removed. The exit code is 128 + the signal's number.
#pragma once

#include <csignal>

namespace runtime {

struct Signalled {
  int signo;
};

// The signals that end the program.
inline constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT};
// `set` with kEndingSignals added: for the waits that block them and let
// them in only while they sleep.
void AddEndingSignals(sigset_t& set);

// Installs the handlers for kEndingSignals (without SA_RESTART, so blocking
// calls return EINTR), ignores SIGPIPE, and IgnoreFileSizeSignal.
void InstallSignalHandlers();
// A write past the file size limit must come back as EFBIG (error 101), not
// kill the process with SIGXFSZ before the lock file is removed. Once at
// start-up, for every program that writes the database.
void IgnoreFileSizeSignal();
// The signal received and not yet handled, or 0.
int PendingSignal();
// Throws Signalled if a signal is pending.
void ThrowIfSignalled();
// Sets what PendingSignal returns, as the handler does (0: none): the seam
// where a test's stand-in for a signal plugs in.
void SetPendingSignal(int signo);

}  // namespace runtime
