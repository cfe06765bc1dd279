// What the names of paths are on each system: where a path splits into its
// components, and the running program's own file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime::platform {

// The characters that end a directory's name in a path: '/' on POSIX,
// where '\' is a name's own character; '\' and '/' on Windows.
extern const std::string_view kPathSeparators;
// How much of the start of `path` is its root, which DirectoryOf keeps
// whole: "/" on POSIX; "C:\" or "\" on Windows; 0 for a relative path.
std::size_t RootLength(const std::string& path);
// The running program's file, in full; empty when the system does not tell.
std::string ProgramPath();

}  // namespace runtime::platform
