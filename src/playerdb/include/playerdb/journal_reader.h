// Reading the journal of changes and its older parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "playerdb/journal_line.h"
#include "runtime/clock.h"
#include "runtime/file.h"
#include "runtime/files.h"

namespace playerdb {

struct JournalRead {
  // Oldest first: the oldest part (.JN9), each newer one, then the journal.
  std::vector<Entry> entries;
  std::optional<Entry> first;  // the journal's first entry, where it begins
  uint64_t skipped = 0;        // lines read that are no entry
  bool torn_end = false;       // the journal's last line has no line end
  std::string error;           // a journal that exists and cannot be read
};

// What a command asks of the journal, so that the read takes no more of it
// than that: the entries that pass every filter given, and every undo among
// the lines read, so that what they undid can be told.
//
// Without `last` the journal is read from its start, and a line of no use is
// passed over on a look at its bytes: one that starts and ends as an entry
// and holds no NUL byte counts as one unparsed. With `last`, the read goes
// back from the journal's end, a block at a time, until it has that many
// entries; lines before them are not read, nor counted in `skipped`, save
// those before the journal's first entry.
struct JournalQuery {
  std::optional<uint64_t> record;   // entries of this record only (1-based)
  std::optional<int64_t> since_ms;  // entries of this time or later only
  std::vector<uint64_t> seqs;       // entries of these numbers only; none: any
  // The newest `last` entries that pass; with `to_undo`, the newest that are
  // no undo and not undone, as an editor's undo steps back.
  std::optional<uint64_t> last;
  bool to_undo = false;
};

// Every part, opened, with the size each has then, oldest first.
struct TakenJournal {
  std::vector<std::string> paths;
  std::vector<runtime::FileToRead> parts;
};
// Every part is taken in one hold of the database's lock, as a writer that
// rotates the journal takes it, and read after it: a rotation meanwhile
// neither repeats nor loses a part, and lines appended after the hold are
// left for the next read.
TakenJournal TakeJournal(runtime::Clock& clock, const std::string& db_path);
JournalRead ReadTaken(const TakenJournal& taken, const JournalQuery& query = {});
// The two in one.
JournalRead ReadJournal(runtime::Clock& clock, const std::string& db_path,
                        const JournalQuery& query = {});

// For the writer. The number of the last whole line of `file` (of `size`
// bytes) that starts as a line is written, however far back it lies, and
// whether the file ends inside a line (`torn_end`, when given). A hole in a
// sparse file reads as NUL bytes, which hold no line end, and is passed
// over unread, as in ScanPart.
std::optional<uint64_t> LastSeq(const runtime::File& file, uint64_t size, bool* torn_end);
// The first entry of the part open as `file` (or at `path`), read from its
// start a block at a time, and with `count`, how many entries it holds
// (all of it read then).
struct PartScan {
  std::optional<Entry> first;
  uint64_t entries = 0;
};
PartScan ScanPart(const runtime::File& file, bool count);
PartScan ScanPart(const std::string& path, bool count);

}  // namespace playerdb
