// KORVALIN: the Vask Shop's player editor. main builds the real terminal,
// keyboard and clock, starts the units and runs the program; every way out
// gives the terminal back and removes a lock file this process holds.

#include <cstdio>
#include <exception>
#include <memory>

#include "editor.h"
#include "lordlock/lordlock.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "tolvware/tolvware.h"
#include "ui/cp437.h"
#include "ui/terminal.h"
#include "ui/text_screen.h"

int main() {  // command-line arguments are ignored
  runtime::InstallSignalHandlers();
  ui::TextScreen screen;
  std::unique_ptr<ui::Terminal> terminal;
  try {
    terminal = std::make_unique<ui::Terminal>(screen);
  } catch (const std::exception& err) {
    std::fprintf(stderr, "korvalin: %s\n", err.what());
    return 1;
  }
  runtime::SystemClock clock;
  editor::Editor e(screen, terminal->keyboard(), clock);

  try {
    tolvware::StartUnit(e.tw);
    const int rc = editor::Program(e);
    // The missing-database screen stays readable in the shell.
    terminal->Shutdown(rc != 0);
    return rc;
  } catch (const runtime::RunError& err) {
    lordlock::ReleaseHeldLock();
    terminal->Shutdown(false);
    // The path may come from KORVALIN.CFG: shown as the screen shows it, so
    // that nothing in it acts on the terminal just given back.
    std::fprintf(stderr, "%s\n", err.Report(ui::NameForMessage(err.path())).c_str());
    return err.code();
  } catch (const ui::QuitFromNotice&) {
    // No key is read under the lock; released all the same, as on every
    // way out.
    lordlock::ReleaseHeldLock();
    terminal->Shutdown(false);
    return 0;
  } catch (const runtime::Signalled& sig) {
    lordlock::ReleaseHeldLock();
    terminal->Shutdown(false);
    return 128 + sig.signo;
  } catch (const std::exception& err) {
    lordlock::ReleaseHeldLock();
    terminal->Shutdown(false);
    std::fprintf(stderr, "korvalin: %s\n", err.what());
    return 1;
  }
}
