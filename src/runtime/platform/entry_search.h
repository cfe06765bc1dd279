// The directory read under the old run time's find-first:
// entry_search_posix.cpp and entry_search_windows.cpp implement it, each
// with EntriesInAnyCase (files.h); entry_search.cpp keeps the rest.
#pragma once

#include <string>

namespace runtime::platform {

// True when an entry of `dir` other than "." and ".." matches `wildcard`
// ('*' any run of characters, '?' any one; nothing else is a wildcard).
// Hidden (dot) entries match as well: the old search allowed every kind.
bool AnyEntryMatches(const std::string& dir, const std::string& wildcard);

}  // namespace runtime::platform
