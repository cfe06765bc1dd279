// Paths on POSIX: '/' alone separates, and Linux tells the program's file
// through /proc.
#include <limits.h>
#include <unistd.h>

#include "paths.h"

namespace runtime::platform {

const std::string_view kPathSeparators = "/";

std::size_t RootLength(const std::string& path) {
  return !path.empty() && path.front() == '/' ? 1 : 0;
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // A full buffer may hold a cut path, which would name some other file.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::string();
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace runtime::platform
