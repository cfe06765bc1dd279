// Finding the database file in the module directory.
#include <string_view>

#include "playerdb/database.h"
#include "runtime/files.h"
#include "runtime/pstring.h"

namespace playerdb {

namespace {

// DOS names had one letter case: a-z and A-Z are the same, nothing else is.
using runtime::SameIgnoringCase;

}  // namespace

std::string DatabasePath(const std::string& igm_dir, const std::string& last) {
  const std::string exact = igm_dir + VaskPlayer_FN;
  const std::string_view name = VaskPlayer_FN;
  // The name found last time, while it is there as spelled: no look-up of
  // the exact name that is known to fail, no directory read.
  if (last.size() == exact.size() && last.compare(0, igm_dir.size(), igm_dir) == 0 &&
      SameIgnoringCase(std::string_view(last).substr(igm_dir.size()), name) &&
      runtime::Resolves(last) && runtime::AsSpelledInDirectory(last) == last)
    return last;
  // Anything there under that name; opening it says what it is. Where a
  // look-up ignores case, the name is the directory's own spelling.
  if (runtime::Resolves(exact)) return runtime::AsSpelledInDirectory(exact);

  // The prefix is kept verbatim, so the lock file lands beside the file.
  std::string found;
  // Of several spellings, the first in byte order: upper case first.
  for (const std::string& entry : runtime::EntriesInAnyCase(igm_dir, name))
    if (found.empty() || entry < found) found = entry;
  return found.empty() ? exact : igm_dir + found;
}

}  // namespace playerdb
