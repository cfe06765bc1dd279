// The directory search with wildcards, as the old run time's find-first.
#include <dirent.h>
#include <fnmatch.h>

#include <string>
#include <string_view>

#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"

namespace runtime {

namespace {

bool IsWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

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

// True when an entry of `dir` other than "." and ".." matches `pattern`.
// Hidden (dot) entries match as well: the old search allowed every kind.
bool AnyEntryMatches(const std::string& dir, const std::string& pattern) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const std::string p = FnmatchPattern(pattern);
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

}  // namespace

bool MatchingEntryExists(const std::string& pattern) {
  // No entry has a NUL in its name; the system calls would look for the
  // part before it.
  if (pattern.empty() || pattern.find('\0') != std::string::npos) return false;
  if (!IsWildcard(pattern)) return EntryExists(pattern);
  // Wildcards apply to the last component, as in the old search.
  const std::string last = LastComponent(pattern);
  if (last.empty()) return false;
  return AnyEntryMatches(DirectoryOf(pattern), last);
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

}  // namespace runtime
