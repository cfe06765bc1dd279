// The directory read on POSIX: readdir, and fnmatch for the wildcards.
#include <dirent.h>
#include <fnmatch.h>

#include <string>
#include <string_view>
#include <vector>

#include "entry_search.h"
#include "runtime/files.h"
#include "runtime/pstring.h"

namespace runtime {

namespace {

// The old search knew only "*" and "?": a "[" is an ordinary character, and
// so is a backslash (FNM_NOESCAPE).
std::string FnmatchPattern(const std::string& wildcard) {
  std::string p;
  for (char c : wildcard) {
    if (c == '[') {
      p += "[[]";
    } else {
      p += c;
    }
  }
  return p;
}

}  // namespace

bool platform::AnyEntryMatches(const std::string& dir, const std::string& wildcard) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const std::string p = FnmatchPattern(wildcard);
  bool found = false;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(p.c_str(), e->d_name, FNM_NOESCAPE) == 0) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

std::vector<std::string> EntriesInAnyCase(const std::string& dir, std::string_view name) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return found;
  while (const dirent* e = readdir(d))
    if (SameIgnoringCase(e->d_name, name)) found.emplace_back(e->d_name);
  closedir(d);
  return found;
}

std::string AsSpelledInDirectory(const std::string& path) {
  return path;
}

}  // namespace runtime
