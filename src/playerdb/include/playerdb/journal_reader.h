// Reading the journal of changes and its older parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "playerdb/journal_line.h"
#include "runtime/clock.h"
#include "runtime/files.h"

namespace playerdb {

struct JournalRead {
  // Oldest first: the oldest part (.JN9), each newer one, then the journal.
  std::vector<Entry> entries;
  uint64_t skipped = 0;   // lines that are no entry
  bool torn_end = false;  // the journal's last line has no line end
  std::string error;      // a journal that exists and cannot be read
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
JournalRead ReadTaken(const TakenJournal& taken);
// The two in one.
JournalRead ReadJournal(runtime::Clock& clock, const std::string& db_path);

// For the writer. The number of the last whole line of `fd` (of `size`
// bytes) that starts as a line is written, however far back it lies, and
// whether the file ends inside a line (`torn_end`, when given).
std::optional<uint64_t> LastSeq(int fd, uint64_t size, bool* torn_end);
// The first entry of the part open as `fd` (or at `path`), read from its
// start a window at a time, and with `count`, how many entries it holds
// (all of it read then).
struct PartScan {
  std::optional<Entry> first;
  uint64_t entries = 0;
};
PartScan ScanPart(int fd, bool count);
PartScan ScanPart(const std::string& path, bool count);

}  // namespace playerdb
