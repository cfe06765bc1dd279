// The editor's command line, GNU style: `korvalin [--dir DIR] [--read-only]`, and
// `--help` and `--version`, which are answered before the terminal or any
// file is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace editor {

struct StartOptions {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  // --dir: the module directory as given; KORVALIN.CFG is then neither read
  // nor written.
  std::optional<std::string> dir;
  // --read-only: the database is opened for reading, and nothing is changed.
  bool read_only = false;
  // Action::Usage: what was wrong, one line without the program's name.
  std::string error;
};

// The arguments after the program's name.
StartOptions ParseStartOptions(const std::vector<std::string>& args);

// What --help prints; the usage lines of it follow a usage error.
const char* StartHelpText();
const char* StartUsageText();
// What --version prints.
std::string StartVersionText();

}  // namespace editor
