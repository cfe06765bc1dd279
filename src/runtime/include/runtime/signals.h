// Hang-up, terminate and interrupt end the program cleanly: the handler only
// records the signal; every wait (keyboard, delay, lock poll) checks it and
// throws Signalled, so the stack unwinds, the terminal is given back and the
// lock file is removed. The exit code is 128 + the signal's number.
#pragma once

namespace runtime {

struct Signalled {
  int signo;
};

// The signals by their POSIX numbers, on every system, so that the exit
// codes are the same everywhere. On Windows the console's Ctrl-C and
// Ctrl-Break are the interrupt, closing its window the hang-up, and the
// end of the session the terminate.
inline constexpr int kHangUpSignal = 1;
inline constexpr int kInterruptSignal = 2;
inline constexpr int kBrokenPipeSignal = 13;
inline constexpr int kTerminateSignal = 15;

// The signals that end the program.
inline constexpr int kEndingSignals[] = {kHangUpSignal, kTerminateSignal, kInterruptSignal};

// Installs the handlers for kEndingSignals (on POSIX without SA_RESTART, so
// blocking calls return EINTR; on Windows the console's control handler),
// ignores SIGPIPE, and IgnoreFileSizeSignal.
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
// What a wait for input must also wait on to end at a signal: on Windows
// the handle of an event set whenever a signal is recorded; null on POSIX,
// where the signal itself interrupts the wait.
void* SignalWaitHandle();

}  // namespace runtime
