// The console's control events as the signals they stand for. The handler
// runs on a thread of its own, which the system starts for the event: it
// records the signal and sets the event the waits include, so that the
// program unwinds from its wait as it does from a signal on POSIX.
#include <windows.h>

#include "runtime/signals.h"
#include "signals.h"

namespace runtime {

namespace {

HANDLE WakeEvent() {
  // Manual reset: set while a signal is pending, for every wait that looks.
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      platform::RecordSignal(kInterruptSignal);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      platform::RecordSignal(kHangUpSignal);
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      platform::RecordSignal(kTerminateSignal);
      break;
    default:
      return FALSE;
  }
  // The system ends the process as soon as this returns: wait here for the
  // program to remove its lock file and give the console back, in the few
  // seconds the system allows. Its exit ends this thread.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void InstallSignalHandlers() {
  WakeEvent();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // A write to a closed pipe fails with an error there: there is no signal
  // to ignore.
  IgnoreFileSizeSignal();
}

void IgnoreFileSizeSignal() {
  // No such signal: a write the file system refuses fails with an error.
}

void* SignalWaitHandle() {
  return WakeEvent();
}

void platform::SetWakeUp(bool pending) {
  if (pending) {
    SetEvent(WakeEvent());
  } else {
    ResetEvent(WakeEvent());
  }
}

}  // namespace runtime
