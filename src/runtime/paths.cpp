/*
 * Cuts and joins directory names on their characters alone; just the lookup of the running program
 * asks the system, through Linux's /proc. Joining accepts the old delimiters too, but splitting
 * looks for '/' alone, so "a\b" counts as one name.
 */
#include "runtime/paths.h"

#include <limits.h>
#include <unistd.h>

namespace runtime {

namespace {

// What WithoutSeparator removes: the platform's separator, and the old one.
constexpr std::string_view kTrailingSeparators = "\\/";

}  // namespace

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && kDirDelimiters.find(dir.back()) == std::string_view::npos) dir += kSeparator;
  return dir;
}

std::string WithoutSeparator(std::string name) {
  // One character goes at most: "a//" becomes "a/", and "/" becomes empty. A drive's ':' stays.
  if (!name.empty() && kTrailingSeparators.find(name.back()) != std::string_view::npos)
    name.pop_back();
  return name;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind(kSeparator);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string(1, kSeparator) : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind(kSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so the path's length is known from n alone.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // A full buffer may hold a cut path, which would name some other file.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::string();
  const std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind(kSeparator);
  if (slash == std::string::npos) return std::string();
  // An empty result would mean that the directory is unknown.
  if (slash == 0) return std::string(1, kSeparator);
  return path.substr(0, slash);
}

}  // namespace runtime
