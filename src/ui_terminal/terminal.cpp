// What a Terminal does the same on every system, over this system's Impl.
#ifdef _WIN32
#include "terminal_windows.h"
#else
#include "terminal_posix.h"
#endif

namespace ui {

Terminal::~Terminal() {
  Shutdown(false);
}

void Terminal::Refresh() {
  impl_->Refresh();
}

Keyboard& Terminal::keyboard() {
  return impl_->keyboard;
}

}  // namespace ui
