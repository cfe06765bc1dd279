// vaskdb: the Vask Shop's player database from the shell. main sets up the
// locale, the signals and the outputs, runs one command and turns every way
// out into its exit code, with no lock file left behind.
#include <cerrno>
#include <clocale>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "runtime/clock.h"
#include "runtime/console.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/file.h"
#include "runtime/signals.h"
#include "vaskdb/args.h"
#include "vaskdb/commands.h"

namespace {

// After a failure: what was already written goes out before the message.
void Finish(vaskdb::Output& out) {
  try {
    out.Flush();
  } catch (...) {
  }
}

void Say(vaskdb::Output& err, const std::string& line) {
  try {
    err.Put("vaskdb: " + line + "\n");
    err.Flush();
  } catch (...) {
  }
}

// Out of memory: the report goes out without a string made for it.
void SayOutOfMemory(vaskdb::Output& err) {
  Finish(err);
  for (const char* part : {"vaskdb: ", runtime::kOutOfMemoryReport, "\n"}) {
    const std::size_t n = std::strlen(part);
    std::size_t done = 0;
    while (done < n) {
      int err = 0;
      const std::ptrdiff_t w =
          runtime::WriteToStream(runtime::kStandardError, part + done, n - done, err);
      if (w < 0 && err == EINTR) continue;
      if (w <= 0) return;
      done += static_cast<std::size_t>(w);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // SIGPIPE too is ignored there: a closed pipe comes back as EPIPE from the
  // write (ClosedPipe), and a changing command first finishes its change.
  runtime::InstallSignalHandlers();

  // Byte for byte: the CR LF of a bulletin is not doubled.
  vaskdb::Output out(runtime::kStandardOutput),
      err(runtime::kStandardError, vaskdb::Output::Kind::Messages);
  runtime::SystemClock clock;
  try {
    const std::vector<std::string> args = runtime::ProgramArguments(argc, argv);
    // Only the character type: numbers stay as the C locale writes them.
    // Its files take longer to load than the rest of the start; --help and
    // --version, whose text is ASCII, go without them.
    const bool alone = vaskdb::AnsweredAlone(args).has_value();
    if (!alone) std::setlocale(LC_CTYPE, "");
    runtime::UseUtf8Console();
    const vaskdb::Encoding enc = alone ? vaskdb::Encoding::Utf8() : vaskdb::Encoding::FromLocale();
    vaskdb::Context ctx{clock, out, err, enc};
    const vaskdb::Invocation inv = vaskdb::ParseArgs(args, enc);
    const int rc = vaskdb::Run(inv, ctx);
    out.End();
    Finish(err);
    return rc;
  } catch (const vaskdb::UsageError& e) {
    Finish(out);
    if (*e.what() != '\0') Say(err, e.what());
    if (e.usage()) {
      try {
        err.Put(vaskdb::HelpText());
        err.Flush();
      } catch (...) {
      }
    }
    return vaskdb::kUsage;
  } catch (const vaskdb::ClosedPipe&) {
    lordlock::ReleaseHeldLock();
    return 128 + runtime::kBrokenPipeSignal;
  } catch (const runtime::RunError& e) {
    lordlock::ReleaseHeldLock();
    Finish(out);
    Say(err, e.Report(runtime::NameForMessage(e.path())));
    return e.code();
  } catch (const runtime::Signalled& s) {
    lordlock::ReleaseHeldLock();
    Finish(err);
    return 128 + s.signo;
  } catch (const std::bad_alloc&) {
    lordlock::ReleaseHeldLock();
    Finish(out);
    SayOutOfMemory(err);
    return runtime::kInsufficientMemory;
  } catch (const std::exception& e) {
    lordlock::ReleaseHeldLock();
    Finish(out);
    Say(err, e.what());
    return vaskdb::kRefused;
  }
}
