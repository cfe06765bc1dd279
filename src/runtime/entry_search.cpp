// The directory search with wildcards, as the old run time's find-first.
#include "platform/entry_search.h"

#include <string>

#include "runtime/files.h"
#include "runtime/paths.h"

namespace runtime {

namespace {

bool IsWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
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
  return platform::AnyEntryMatches(DirectoryOf(pattern), last);
}

}  // namespace runtime
