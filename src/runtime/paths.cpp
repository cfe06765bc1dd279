/*
 * Cuts and joins paths as text: joining goes by fixed delimiters, splitting by the platform's
 * separators and root length.
 */
#include "runtime/paths.h"

#include "platform/paths.h"

namespace runtime {

namespace {

// What WithoutSeparator removes: the platform's separator, and the old one.
constexpr std::string_view kTrailingSeparators = "\\/";

}  // namespace

std::string WithSeparator(std::string dir) {
  // A separator added to an empty name would make a relative path start at the root.
  if (!dir.empty() && kDirDelimiters.find(dir.back()) == std::string_view::npos) dir += kSeparator;
  return dir;
}

std::string WithoutSeparator(std::string name) {
  // ':' is not in this set, so "C:" stays whole, while "/" becomes empty.
  if (!name.empty() && kTrailingSeparators.find(name.back()) != std::string_view::npos)
    name.pop_back();
  return name;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::kPathSeparators);
  if (slash == std::string::npos) return ".";
  const std::size_t root = platform::RootLength(path);
  // With a root length of 1, "/a" has its slash at 0 and gives "/", not an empty text.
  return path.substr(0, slash < root ? root : slash);
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramDirectory() {
  const std::string path = platform::ProgramPath();
  // DirectoryOf would answer "." here, which means the current directory.
  if (path.find_last_of(platform::kPathSeparators) == std::string::npos) return std::string();
  return DirectoryOf(path);
}

}  // namespace runtime
