#include "playerdb/journal_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lordlock/lordlock.h"
#include "playerdb/journal.h"
#include "runtime/files.h"

namespace playerdb {

namespace {

// Enough of the journal's end to hold its last whole line, as a rule: a
// line is at most about 2 KB (two names of 50 characters, escaped, twice).
// Where it holds none (a NUL tail after a crash, a long damaged line) the
// search goes on backwards, a window at a time.
constexpr std::size_t kTailBytes = 16 * 1024;
constexpr std::size_t kWindowBytes = 64 * 1024;
// The most of a line's start that tells its number: {"seq":, the digits, a
// comma.
constexpr std::size_t kSeqHead = 32;

// The parts of [0, below) of `fd` that hold data, in order: a sparse
// file's holes read as NUL bytes, which hold no line end. All of it where
// the system cannot tell.
std::vector<std::pair<uint64_t, uint64_t>> DataRanges(int fd, uint64_t below) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  uint64_t at = 0;
  while (at < below) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;
    const off_t hole = data < 0 ? -1 : ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return {{0, below}};
    const auto from = static_cast<uint64_t>(data), to = static_cast<uint64_t>(hole);
    if (from >= below) break;
    out.emplace_back(from, std::min(to, below));
    at = to;
  }
  return out;
}

// Reads [at, at + n) of `fd`; what it cannot read counts as NUL bytes.
void ReadAt(int fd, uint64_t at, std::size_t n, std::string& out) {
  out.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
}

// Looks at a file from its end backwards, one window below the other, for
// the last whole line that starts with a number of this journal's.
class BackwardSearch {
 public:
  // Window [a, b): each line that begins in it and ends in it or after it.
  std::optional<uint64_t> Window(uint64_t a, const std::string& bytes) {
    const uint64_t b = a + bytes.size();
    // The start of the window above, when it lies right after this one: a
    // line's start near the top of this window goes on there.
    text_ = bytes;
    if (head_at_ == b) text_ += head_;
    std::optional<uint64_t> found;
    for (std::size_t i = bytes.size(); i-- > 0 && !found;) {
      if (bytes[i] != '\n') continue;
      found = Line(a, i + 1);
      line_end_ = a + i;
    }
    if (!found && a == 0) found = Line(a, 0);
    head_ = text_.substr(0, kSeqHead);
    head_at_ = a;
    return found;
  }

 private:
  // The line that starts at text_[i] (a + i in the file), if it has its end.
  std::optional<uint64_t> Line(uint64_t a, std::size_t i) const {
    if (line_end_ == kNone) return std::nullopt;
    const uint64_t length = line_end_ - (a + i);
    return SeqOf(std::string_view(text_).substr(i, std::min<uint64_t>(length, kSeqHead)));
  }

  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t line_end_ = kNone;  // the line end after what was looked at
  std::string text_, head_;
  uint64_t head_at_ = kNone;
};

}  // namespace

// The last kTailBytes as a rule; past them only where they hold no such
// line.
std::optional<uint64_t> LastSeq(int fd, uint64_t size, bool* torn_end) {
  if (torn_end != nullptr) *torn_end = false;
  if (size == 0) return std::nullopt;
  BackwardSearch search;
  std::string bytes;
  const uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
  ReadAt(fd, from, static_cast<std::size_t>(size - from), bytes);
  if (torn_end != nullptr) *torn_end = bytes.back() != '\n';
  if (auto seq = search.Window(from, bytes)) return seq;
  const std::vector<std::pair<uint64_t, uint64_t>> ranges = DataRanges(fd, from);
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
    for (uint64_t to = r->second; to > r->first;) {
      const uint64_t at = to - r->first > kWindowBytes ? to - kWindowBytes : r->first;
      ReadAt(fd, at, static_cast<std::size_t>(to - at), bytes);
      if (auto seq = search.Window(at, bytes)) return seq;
      to = at;
    }
  return std::nullopt;
}

PartScan ScanPart(int fd, bool count) {
  // A line longer than any entry is damage: only its start is kept, which
  // tells that it is no entry.
  constexpr std::size_t kLongestLine = 1u << 20;
  PartScan out;
  struct stat st {};
  if (fstat(fd, &st) != 0) return out;
  std::string bytes, line;
  bool damaged = false;  // the line so far is no entry, whatever follows
  uint64_t pos = 0;      // where the bytes looked at end
  for (const auto& [from, to] : DataRanges(fd, static_cast<uint64_t>(st.st_size))) {
    // A hole reads as NUL bytes: the line it lies in is no entry.
    if (from != pos) damaged = true;
    for (uint64_t at = from; at < to; at += bytes.size()) {
      ReadAt(fd, at, static_cast<std::size_t>(std::min<uint64_t>(kWindowBytes, to - at)), bytes);
      for (const char c : bytes) {
        if (c != '\n') {
          if (line.size() < kLongestLine)
            line += c;
          else
            damaged = true;
          continue;
        }
        if (!damaged && SeqOf(line)) {
          if (std::optional<Entry> e = ParseEntry(line)) {
            if (!out.first) out.first = std::move(e);
            ++out.entries;
            if (!count) return out;
          }
        }
        line.clear();
        damaged = false;
      }
    }
    pos = to;
  }
  return out;
}

PartScan ScanPart(const std::string& path, bool count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  PartScan out;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out = ScanPart(fd, count);
  ::close(fd);
  return out;
}

namespace {

// The lines of a part of the journal, opened as `path`; false with
// `error` when it exists and cannot be read. Only the bytes it held when it
// was opened: a line appended since belongs to a later read.
bool ReadLines(const runtime::FileToRead& part, const std::string& path, JournalRead& out,
               bool last_part) {
  const runtime::WholeFile f = runtime::ReadOpened(part, part.size);
  if (f.error == ENOENT) return true;
  if (f.error != 0 || !f.regular) {
    out.error =
        path + ": " + (f.error != 0 ? runtime::OpenFailure(f.error, false) : "not a regular file");
    return false;
  }
  const std::string& text = f.bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool whole = end != std::string::npos;
    if (!whole) end = text.size();
    const std::string_view line = std::string_view(text).substr(at, end - at);
    if (!line.empty()) {
      if (std::optional<Entry> e = ParseEntry(line); e && whole)
        out.entries.push_back(std::move(*e));
      else
        ++out.skipped;
      if (!whole && last_part) out.torn_end = true;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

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

JournalRead ReadTaken(const TakenJournal& taken) {
  JournalRead out;
  for (std::size_t k = 0; k < taken.parts.size(); ++k)
    if (!ReadLines(taken.parts[k], taken.paths[k], out, k + 1 == taken.parts.size())) break;
  return out;
}

JournalRead ReadJournal(runtime::Clock& clock, const std::string& db_path) {
  return ReadTaken(TakeJournal(clock, db_path));
}

}  // namespace playerdb
