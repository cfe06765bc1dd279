#include "playerdb/journal_reader.h"

#include <algorithm>
#include <cerrno>

#include "journal_keep.h"
#include "journal_part.h"
#include "journal_seek.h"
#include "lordlock/lordlock.h"
#include "playerdb/journal.h"

namespace playerdb {

using namespace journal_read;

TakenJournal TakeJournal(runtime::Clock& clock, const std::string& db_path) {
  TakenJournal out;
  // Oldest first: .JN9 to .JN1, then the journal.
  for (int part = kJournalParts; part >= 1; --part)
    out.paths.push_back(JournalPartPath(db_path, part));
  out.paths.push_back(JournalPath(db_path));
  // A writer rotates the parts, and appends, only in a hold of this lock:
  // the opens in one hold see one moment's parts, whole lines each.
  lordlock::ScopedLock lock(clock, db_path);
  for (const std::string& path : out.paths) out.parts.push_back(runtime::OpenToRead(path, false));
  lock.Release();
  return out;
}

namespace {

// The message for a part that cannot be read: `error`, or 0 for one that is
// no regular file.
std::string Unreadable(const std::string& path, int error) {
  return path + ": " + (error != 0 ? runtime::OpenFailure(error, false) : "not a regular file");
}

// Oldest part first, each from its start, as a rule, or with `from_start`.
// With `last`, from the journal's first entry (looked for from the start)
// and then from the end backwards, each part from its end, until enough are
// kept. For numbers alone, from the first entry and then from the line a
// search by number finds.
JournalRead Read(const TakenJournal& taken, const JournalQuery& query, bool from_start) {
  JournalRead out;
  const std::size_t parts = taken.parts.size();
  std::vector<std::size_t> present;
  for (std::size_t k = 0; k < parts; ++k) {
    const runtime::FileToRead& part = taken.parts[k];
    if (part.error == ENOENT) continue;
    if (part.error != 0 || !part.regular) {
      out.error = Unreadable(taken.paths[k], part.regular ? part.error : 0);
      return out;
    }
    present.push_back(k);
  }
  Reader reader(query, out);
  int error = 0;
  const auto failed = [&](std::size_t k) {
    out.error = Unreadable(taken.paths[k], error);
    out.entries.clear();
    return out;
  };
  const bool sought = !query.last && !query.seqs.empty() && !query.record && !query.since_ms;
  if (from_start || (!query.last && !sought)) {
    for (const std::size_t k : present) {
      const bool newest = k + 1 == parts;
      if (!EachLine(
              Taken(taken.parts[k]), 0, [&](const PartLine& l) { return reader.Take(l, newest); },
              error))
        return failed(k);
    }
    reader.Finish();
    return out;
  }
  // Only where the parts' numbers run in order, as the writer leaves them:
  // each entry's undo then lies after it, and its number tells where it is.
  const std::vector<std::optional<uint64_t>> heads = PartHeads(taken, present);
  if (!InOrder(heads)) return Read(taken, query, true);
  // The first entry, and where the line after it starts.
  std::size_t first_part = parts;
  uint64_t floor = 0;
  for (const std::size_t k : present) {
    const bool newest = k + 1 == parts;
    if (!EachLine(
            Taken(taken.parts[k]), 0,
            [&](const PartLine& l) {
              floor = l.next;
              return reader.TakeFirst(l, newest);
            },
            error))
      return failed(k);
    if (out.first) {
      first_part = k;
      break;
    }
  }
  if (sought) {
    if (!out.first) return out;
    // From the newest part that begins at or below the lowest number sought.
    const uint64_t lowest = *std::min_element(query.seqs.begin(), query.seqs.end());
    std::size_t from_part = first_part;
    for (std::size_t i = 0; i < present.size(); ++i)
      if (present[i] > first_part && heads[i] && *heads[i] <= lowest) from_part = present[i];
    const uint64_t from =
        SearchFrom(Taken(taken.parts[from_part]), from_part == first_part ? floor : 0, lowest);
    reader.Seeking();
    reader.TakeFirstEntry();
    for (const std::size_t k : present) {
      if (k < from_part) continue;
      const bool newest = k + 1 == parts;
      if (!EachLine(
              Taken(taken.parts[k]), k == from_part ? from : 0,
              [&](const PartLine& l) { return reader.Take(l, newest); }, error))
        return failed(k);
    }
    if (reader.disordered()) return Read(taken, query, true);
    reader.Finish();
    return out;
  }
  reader.Backwards();
  bool reached_first = true;
  for (auto k = present.rbegin(); k != present.rend() && *k >= first_part && first_part < parts;
       ++k) {
    const bool newest = *k + 1 == parts;
    if (!EachLineBackwards(
            Taken(taken.parts[*k]), *k == first_part ? floor : 0,
            [&](const PartLine& l) { return reader.Take(l, newest); }, error))
      return failed(*k);
    if (reader.enough()) {
      reached_first = false;
      break;
    }
  }
  if (reached_first) reader.TakeFirstEntry();
  if (reader.disordered()) return Read(taken, query, true);
  reader.Finish();
  return out;
}

}  // namespace

JournalRead ReadTaken(const TakenJournal& taken, const JournalQuery& query) {
  return Read(taken, query, false);
}

JournalRead ReadJournal(runtime::Clock& clock, const std::string& db_path,
                        const JournalQuery& query) {
  return ReadTaken(TakeJournal(clock, db_path), query);
}

}  // namespace playerdb
