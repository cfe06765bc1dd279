// KORVALIN: the Vask Shop's player editor. main reads the options, builds
// the real terminal, keyboard and clock, starts the units and runs the
// program; every way out gives the terminal back and removes a lock file
// this process holds.

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "editor/editor.h"
#include "editor/options.h"
#include "lordlock/lordlock.h"
#include "runtime/clock.h"
#include "runtime/console.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "tolvware/tolvware.h"
#include "ui/text_screen.h"
#include "ui_terminal/terminal.h"

namespace {

// --help and --version go to standard output; a failed write (a full disk,
// a closed pipe) is a failure, as in other GNU programs.
int Print(const std::string& text) {
  const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (ok) return 0;
  std::fputs("korvalin: write error\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The options are answered before the terminal, the signals or any file.
  const editor::StartOptions opts =
      editor::ParseStartOptions(runtime::ProgramArguments(argc, argv));
  switch (opts.action) {
    case editor::StartOptions::Action::Help:
      return Print(editor::StartHelpText());
    case editor::StartOptions::Action::Version:
      return Print(editor::StartVersionText());
    case editor::StartOptions::Action::Usage:
      std::fprintf(stderr, "korvalin: %s\n%sTry 'korvalin --help' for more information.\n",
                   opts.error.c_str(), editor::StartUsageText());
      return 2;
    case editor::StartOptions::Action::Run:
      break;
  }

  runtime::InstallSignalHandlers();
  ui::TextScreen screen;
  std::unique_ptr<ui::Terminal> terminal;
  try {
    terminal = std::make_unique<ui::Terminal>(screen);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", runtime::kOutOfMemoryReport);
    return runtime::kInsufficientMemory;
  } catch (const std::exception& err) {
    std::fprintf(stderr, "korvalin: %s\n", err.what());
    return 1;
  }
  runtime::SystemClock clock;
  editor::Editor e(screen, terminal->keyboard(), clock);
  e.dir_option = opts.dir;
  e.read_only = opts.read_only;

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
    std::fprintf(stderr, "%s\n", err.Report(runtime::NameForMessage(err.path())).c_str());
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
  } catch (const std::bad_alloc&) {
    // The allocation that failed took nothing, and the unwinding freed
    // what the run held: the shutdown has room; the report is a constant.
    lordlock::ReleaseHeldLock();
    terminal->Shutdown(false);
    std::fprintf(stderr, "%s\n", runtime::kOutOfMemoryReport);
    return runtime::kInsufficientMemory;
  } catch (const std::exception& err) {
    lordlock::ReleaseHeldLock();
    terminal->Shutdown(false);
    std::fprintf(stderr, "korvalin: %s\n", err.what());
    return 1;
  }
}
