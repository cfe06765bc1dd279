// Shared by the portable part of the signals (signals.cpp) and the system's
// handlers (signals_posix.cpp, signals_windows.cpp).
#pragma once

namespace runtime::platform {

// Records `signo` as pending unless one already is; safe in a signal
// handler and from the console's handler thread.
void RecordSignal(int signo);
// Tells the waits that sleep whether a signal is pending now
// (signals_*.cpp): on Windows by the event of SignalWaitHandle; nothing on
// POSIX, where the signal interrupts them itself.
void SetWakeUp(bool pending);

}  // namespace runtime::platform
