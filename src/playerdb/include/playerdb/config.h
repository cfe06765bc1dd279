// The configuration file that names the module directory: one line in the
// current directory, written by the editor on its first run.
#pragma once

#include <cstddef>
#include <string>

namespace playerdb {

inline constexpr const char* CfgName = "KORVALIN.CFG";
// The module directory holds at most 80 characters.
inline constexpr std::size_t kIGMDirCap = 80;

// The module directory: the first line of `cfg_path`, at most kIGMDirCap
// characters of it (a UTF-8 name is cut between characters); empty for an
// empty file. It is a bare prefix of the
// database name, so it ends in its separator as the editor writes it.
// A file that cannot be read throws runtime::RunError.
std::string ReadIGMDir(const std::string& cfg_path = CfgName);

}  // namespace playerdb
