// Directory names: the separator that lets a file name follow, and the
// directory of the running program. Paths use '/'; a name written the old
// way, ending in '\' or a drive's ':', still counts as ready for a file name.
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
// The directory that holds the running program's file, without a trailing
// separator ("/" for the root directory); empty when the platform does not
// tell.
std::string ProgramDirectory();

}  // namespace runtime
