// The writer's scans of a part: its last number, and its first entry and
// how many it holds.
#include <optional>
#include <utility>

#include "journal_part.h"
#include "playerdb/journal_reader.h"

namespace playerdb {

using namespace journal_read;

namespace {

// Enough of the journal's end to hold its last whole line, as a rule: a
// line is at most about 2 KB (two names of 50 characters, escaped, twice).
// Where it holds none (a NUL tail after a crash, a long damaged line) the
// search goes on backwards, a block at a time.
constexpr std::size_t kTailBytes = 16 * 1024;

std::optional<uint64_t> LastSeqOf(const PartBytes& part, bool* torn_end) {
  if (torn_end != nullptr) *torn_end = false;
  std::optional<uint64_t> seq;
  bool last = true;
  int error = 0;
  EachLineBackwards(
      part, 0,
      [&](const PartLine& l) {
        if (std::exchange(last, false)) {
          if (torn_end != nullptr) *torn_end = !l.bytes.empty() || l.too_long;
          return true;
        }
        seq = SeqOf(l.bytes);
        return !seq;
      },
      error, kTailBytes);
  return seq;
}

// A line longer than any entry is damage, and so is one with NUL bytes (a
// hole read back): either reads as no entry.
PartScan ScanPartOf(const PartBytes& part, bool count) {
  PartScan out;
  int error = 0;
  EachLine(
      part, 0,
      [&](const PartLine& l) {
        if (!l.whole || l.too_long || !SeqOf(l.bytes)) return true;
        std::optional<Entry> e = ParseEntry(l.bytes);
        if (!e) return true;
        if (!out.first) out.first = std::move(e);
        ++out.entries;
        return count;
      },
      error);
  return out;
}

}  // namespace

std::optional<uint64_t> LastSeq(const runtime::File& file, uint64_t size, bool* torn_end) {
  return LastSeqOf(Held(file, size), torn_end);
}

PartScan ScanPart(const runtime::File& file, bool count) {
  runtime::FileInfo info;
  if (runtime::Info(file, info) != 0) return {};
  return ScanPartOf(Held(file, info.size), count);
}

PartScan ScanPart(const std::string& path, bool count) {
  const runtime::FileToRead part = runtime::OpenToRead(path, false);
  if (part.error != 0 || !part.regular) return {};
  return ScanPartOf(Taken(part), count);
}

}  // namespace playerdb
