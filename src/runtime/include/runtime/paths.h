// Directory names: the separator that lets a file name follow, the parts of
// a path, and the directory of the running program. Paths use '/'; a name
// written the old way, ending in '\' or a drive's ':', still counts as ready
// for a file name.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

inline constexpr char kSeparator = '/';
// A directory name ending in one of these takes a file name directly.
inline constexpr std::string_view kDirDelimiters = "\\/:";

// `dir` ready for a file name behind it: as it is when empty or ending in a
// delimiter, otherwise with kSeparator added. Nothing is cut.
std::string WithSeparator(std::string dir);
// `name` without one trailing separator, '/' or the old '\'.
std::string WithoutSeparator(std::string name);
// The directory part of `path`, up to its last separator: "." when there is
// none, "/" for a name in the root directory, otherwise without the
// separator.
std::string DirectoryOf(const std::string& path);
// What follows the last separator of `path` (all of it when there is none;
// empty when it ends in one).
std::string LastComponent(const std::string& path);
// The directory that holds the running program's file, without a trailing
// separator ("/" for the root directory); empty when the platform does not
// tell.
std::string ProgramDirectory();

}  // namespace runtime
