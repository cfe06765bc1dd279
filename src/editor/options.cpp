/*
 * Turns the argument list into a StartOptions in one pass from left to right, and holds the texts
 * that main prints for help, the version and a usage error. The first argument that is wrong, or
 * that asks for help or the version, ends the pass, so nothing after it is looked at. Nothing is
 * printed or opened here: the caller acts on the returned action.
 */
#include "editor/options.h"

#include <string_view>

#include "korvalin/version.h"
#include "runtime/pstring.h"

namespace editor {

namespace {

// The options the editor takes. An option with a value takes it as
// `--name=VALUE` or as the next argument.
struct OptionDef {
  const char* name;
  bool takes_value;
};
constexpr OptionDef kOptions[] = {
    {"--help", false},
    {"--version", false},
    {"--dir", true},
    {"--read-only", false},
};

// Starts from a fresh StartOptions, so a --dir or --read-only already parsed is dropped from the
// result.
StartOptions Usage(std::string error) {
  StartOptions o;
  o.action = StartOptions::Action::Usage;
  o.error = std::move(error);
  return o;
}

}  // namespace

StartOptions ParseStartOptions(const std::vector<std::string>& args) {
  StartOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // The editor takes no operands: after `--` every argument is a stray one.
    if (a == "--") {
      if (i + 1 < args.size()) return Usage("unexpected argument '" + args[i + 1] + "'");
      break;
    }
    // An empty argument and a lone `-` count as operands; the size test also guards the a[1] read
    // below.
    if (a.size() < 2 || a[0] != '-') return Usage("unexpected argument '" + std::string(a) + "'");
    // -h is the one short option, as the shell's programs take it.
    if (a == "-h") {
      o.action = StartOptions::Action::Help;
      return o;
    }
    if (a[1] != '-') return Usage("unknown option '" + std::string(a) + "'");
    // Only the first `=` splits: `--dir=a=b` gives the name --dir and the value `a=b`. Without
    // one, eq is npos and substr keeps the whole argument.
    const std::size_t eq = a.find('=');
    const std::string_view name = a.substr(0, eq);
    const OptionDef* def = nullptr;
    // Names must match in full, so `--read` is unknown rather than short for --read-only.
    for (const OptionDef& d : kOptions)
      if (name == d.name) def = &d;
    if (def == nullptr) return Usage("unknown option '" + std::string(name) + "'");
    std::string value;
    if (def->takes_value) {
      if (eq != std::string_view::npos) {
        value = std::string(a.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: `--dir --read-only` names a directory
        // `--read-only`. The increment keeps the loop from parsing it again.
        value = args[++i];
      } else {
        return Usage(std::string(name) + " needs a value");
      }
    } else if (eq != std::string_view::npos) {
      return Usage(std::string(name) + " takes no value");
    }

    // As GNU programs do, --help and --version answer at once, whatever
    // follows them.
    if (name == "--help") {
      o.action = StartOptions::Action::Help;
      return o;
    }
    if (name == "--version") {
      o.action = StartOptions::Action::Version;
      return o;
    }
    if (name == "--read-only") o.read_only = true;
    if (name == "--dir") {
      if (o.dir) return Usage("--dir given twice");
      // Both `--dir=` and an empty next argument end here.
      if (value.empty()) return Usage("--dir needs a directory");
      // Room for the separator and the database's name within the old
      // 255-character path.
      if (value.size() + 1 + std::string_view("ExpTrade.dat").size() > runtime::kMaxString)
        return Usage("--dir: the name is too long");
      // With that limit of 255, 242 characters still pass (242 + 1 + 12 = 255) and 243 are
      // refused.
      o.dir = value;
    }
  }
  return o;
}

// Ends in a newline because main prints its "Try" line directly after it.
const char* StartUsageText() {
  return "Usage: korvalin [--dir DIR] [--read-only]\n"
         "       korvalin --help | --version\n";
}

// The first two lines repeat StartUsageText by hand, so a changed option must be edited in both.
const char* StartHelpText() {
  return R"(Usage: korvalin [--dir DIR] [--read-only]
       korvalin --help | --version
The system operator's full-screen player editor for The Vask Shop, an
in-game module of the LORD door game: one record of its player database
EXPTRADE.DAT at a time, on a terminal of at least 80x24.

Without options the module directory is read from KORVALIN.CFG in the
current directory, and asked for and stored there on the first run.

  --dir DIR    DIR is the module directory (a trailing / is added when it
               has none); KORVALIN.CFG is neither read nor written
  --read-only  open the database for reading only: paging, going to a
               record and the search work, and every key that would
               change a record shows a notice instead; a directory
               asked for on a first run is not stored
  -h, --help   print this help and exit
  --version    print the version and exit

Exit codes: 0 quit with Q; 1 no terminal or another start-up failure;
2 a usage error, or the database was not found; otherwise the run-time
error's number. The keys are listed in korvalin(1).
)";
}

std::string StartVersionText() {
  return std::string("korvalin (KORVALIN) ") + KORVALIN_VERSION +
         "\n"
         "Copyright (C) 2026 The KORVALIN developers\n"
         "License: MIT.\n";
}

}  // namespace editor
