// The configuration file that names the module directory: one line in the
// current directory, written by the editor on its first run.
#pragma once

#include <cstddef>
#include <string>

namespace playerdb {

inline constexpr const char* CfgName = "KORVALIN.CFG";
// The module directory holds at most 80 characters.
inline constexpr std::size_t kIGMDirCap = 80;

// The first line of the configuration file, as the module directory.
struct ConfigLine {
  // At most kIGMDirCap characters of the line (a UTF-8 name is cut between
  // characters); empty for an empty file. It is a bare prefix of the
  // database name, so it ends in its separator as the editor writes it.
  std::string dir;
  // The line was longer and lost its end: a database then not found may be
  // one whose path did not fit, which the operator must be told.
  bool cut = false;
};

// The module directory a first line `line` gives; a UTF-8 byte-order mark
// at its start is dropped.
ConfigLine ConfigLineOf(const std::string& line);

// Reads the module directory from `cfg_path`. A file that cannot be read
// throws runtime::RunError; so does anything but a regular file, and a
// symbolic link of another user's (error 5, as the database's open).
ConfigLine ReadConfigLine(const std::string& cfg_path = CfgName);

}  // namespace playerdb
