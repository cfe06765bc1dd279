// A signal for tests without a signal: the program's waits see it pending
// as they see one the handler recorded.
#pragma once

#include "runtime/signals.h"

namespace test_support {

// Pretends `signo` arrived.
inline void RaisePendingForTest(int signo) {
  runtime::SetPendingSignal(signo);
}
// Forgets a pending signal, raised or real.
inline void ClearPendingSignal() {
  runtime::SetPendingSignal(0);
}

}  // namespace test_support
