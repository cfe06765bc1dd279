// The console's key stream: waits for input or a signal without burning the
// processor, and turns the key events into the PC key stream.
#include <windows.h>

#include "runtime/signals.h"
#include "terminal_windows.h"

namespace ui {
namespace {

// Events read in one go; the rest waits for the next call.
constexpr DWORD kMaxBatch = 128;

ConsoleKeyEvent FromRecord(const KEY_EVENT_RECORD& k) {
  ConsoleKeyEvent e;
  e.down = k.bKeyDown != FALSE;
  e.repeat = k.wRepeatCount;
  e.virtual_key = k.wVirtualKeyCode;
  e.scan = k.wVirtualScanCode;
  e.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
  e.state = k.dwControlKeyState;
  return e;
}

}  // namespace

bool Terminal::Impl::Drain() {
  bool got = false;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(in, &waiting)) {
      throw runtime::Signalled{runtime::kHangUpSignal};  // the console is gone
    }
    if (waiting == 0) break;
    INPUT_RECORD records[kMaxBatch];
    DWORD n = 0;
    if (!ReadConsoleInputW(in, records, kMaxBatch, &n)) {
      throw runtime::Signalled{runtime::kHangUpSignal};
    }
    for (DWORD i = 0; i < n; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == KEY_EVENT) {
        console_keys.Feed(FromRecord(r.Event.KeyEvent), decoder);
        got = true;
      } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        FollowSize();
      }
      // Focus, menu and mouse events mean nothing here.
    }
    if (n < kMaxBatch) break;
  }
  for (int n = decoder.TakeRefused(); n > 0; --n) screen.Beep();
  return got && decoder.HasKey();
}

bool Terminal::Impl::Pump(int wait_ms) {
  if (!active) return false;
  if (Drain()) return true;
  if (wait_ms == 0 || runtime::PendingSignal() != 0) return false;
  // The signal's event ends the wait as a signal ends the terminal's poll.
  const HANDLE wake = static_cast<HANDLE>(runtime::SignalWaitHandle());
  const HANDLE both[2] = {in, wake};
  const DWORD r = WaitForMultipleObjects(wake != nullptr ? 2 : 1, both, FALSE,
                                         wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms));
  if (r == WAIT_FAILED) throw runtime::Signalled{runtime::kHangUpSignal};
  if (r != WAIT_OBJECT_0) return false;  // timeout, or a signal: the caller looks
  return Drain();
}

}  // namespace ui
