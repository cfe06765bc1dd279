#include "playerdb/journal_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "lordlock/lordlock.h"
#include "playerdb/journal.h"
#include "runtime/file.h"
#include "runtime/files.h"

namespace playerdb {

namespace {

// How much of a part is read at once, and the longest line looked at: a
// line is at most about 2 KB (two names of 50 characters, escaped, twice),
// so one longer than this is damage, and only counted.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kLongestLine = 1u << 20;

// The most of a line's start that tells its number: {"seq":, the digits, a
// comma.
constexpr std::size_t kSeqHead = 32;

// A part as the readers below take it: its size, and a read of bytes
// [at, at + n) into `out`, false with `error` where it fails.
struct PartBytes {
  uint64_t size = 0;
  std::function<bool(uint64_t at, std::size_t n, std::string& out, int& error)> read;
};

// A part taken in a lock hold: no further than its size then. What can no
// longer be read (a part cut since) reads as NUL bytes, which hold no line.
PartBytes Taken(const runtime::FileToRead& part) {
  return {part.size, [&part](uint64_t at, std::size_t n, std::string& out, int& error) {
            runtime::WholeFile f = runtime::ReadOpened(part, n, at);
            if (f.error != 0) {
              error = f.error;
              return false;
            }
            out = std::move(f.bytes);
            out.resize(n, '\0');
            return true;
          }};
}

// A line of a part as the readers below hand it on: at most kLongestLine of
// its bytes (`too_long` when it had more, and then only its first kSeqHead),
// and whether its line end follows (`whole`: only a part's last line can
// lack one).
struct PartLine {
  std::string_view bytes;
  bool whole = true;
  bool too_long = false;
  uint64_t next = 0;  // where the line after it starts (forward only)
};

// Holds the bytes of a line that runs across blocks, no more than
// kLongestLine of them: past that only its start, which tells its number.
class LongLine {
 public:
  void Append(std::string_view piece) { Add(piece, false); }
  void Prepend(std::string_view piece) { Add(piece, true); }
  bool empty() const { return bytes_.empty() && !too_long_; }
  PartLine Line(bool whole, uint64_t next = 0) const { return {bytes_, whole, too_long_, next}; }
  void Clear() {
    bytes_.clear();
    too_long_ = false;
  }

 private:
  void Add(std::string_view piece, bool front) {
    if (!too_long_ && bytes_.size() + piece.size() <= kLongestLine) {
      bytes_.insert(front ? 0 : bytes_.size(), piece);
      return;
    }
    too_long_ = true;
    std::string head = front ? std::string(piece.substr(0, kSeqHead)) + bytes_ : bytes_;
    if (!front && head.size() < kSeqHead) head += piece.substr(0, kSeqHead - head.size());
    head.resize(std::min(head.size(), kSeqHead));
    bytes_ = std::move(head);
  }
  std::string bytes_;
  bool too_long_ = false;
};

// Each line of `part` from byte `from` on, in order, to `take`, which
// returns false to stop; false with `error` on a failed read.
template <class Take>
bool EachLine(const PartBytes& part, uint64_t from, Take&& take, int& error) {
  std::string block;
  LongLine carried;
  for (uint64_t at = from; at < part.size;) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, part.size - at));
    if (!part.read(at, n, block, error)) return false;
    at += n;
    const char* p = block.data();
    const char* const end = p + block.size();
    while (p < end) {
      const auto* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const std::string_view piece(p, static_cast<std::size_t>((nl != nullptr ? nl : end) - p));
      if (nl == nullptr) {
        carried.Append(piece);
        break;
      }
      p = nl + 1;
      const uint64_t next = at - static_cast<uint64_t>(end - p);
      if (carried.empty()) {
        if (!take(PartLine{piece, true, false, next})) return true;
        continue;
      }
      carried.Append(piece);
      if (!take(carried.Line(true, next))) return true;
      carried.Clear();
    }
  }
  if (!carried.empty()) take(carried.Line(false, part.size));
  return true;
}

// Each line of `part` that starts at or after byte `floor` (a line's
// start), newest first, to `take`, which returns false to stop; false with
// `error` on a failed read. The first block read, at the end, is of
// `first_block` bytes at most.
template <class Take>
bool EachLineBackwards(const PartBytes& part, uint64_t floor, Take&& take, int& error,
                       std::size_t first_block = kBlockBytes) {
  std::string block;
  LongLine carried;    // the start of the line after the block, read before it
  bool whole = false;  // the part's last line has no line end after it
  for (uint64_t to = part.size; to > floor;) {
    const std::size_t most = to == part.size ? first_block : kBlockBytes;
    const uint64_t at = to - std::min<uint64_t>(most, to - floor);
    if (!part.read(at, static_cast<std::size_t>(to - at), block, error)) return false;
    to = at;
    const std::string_view text(block);
    std::size_t end = text.size();
    for (;;) {
      const std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
      if (nl == std::string_view::npos) {
        carried.Prepend(text.substr(0, end));
        break;
      }
      const std::string_view piece = text.substr(nl + 1, end - nl - 1);
      end = nl;
      bool go_on;
      if (carried.empty()) {
        go_on = take(PartLine{piece, whole});
      } else {
        carried.Prepend(piece);
        go_on = take(carried.Line(whole));
        carried.Clear();
      }
      whole = true;
      if (!go_on) return true;
    }
  }
  if (!carried.empty() || !whole) take(carried.Line(whole));
  return true;
}

// A part the writer holds open, of `size` bytes; what cannot be read
// counts as NUL bytes, as a hole does.
PartBytes Held(const runtime::File& file, uint64_t size) {
  return {size, [&file](uint64_t at, std::size_t n, std::string& out, int&) {
            out.assign(n, '\0');
            for (std::size_t got = 0; got < n;) {
              int err = 0;
              const std::ptrdiff_t r =
                  runtime::ReadAt(file, out.data() + got, n - got, at + got, err);
              if (r < 0 && err == EINTR) continue;
              if (r <= 0) break;
              got += static_cast<std::size_t>(r);
            }
            return true;
          }};
}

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

namespace {

// `needle` in a line, by Horspool's search: the needle's first byte is a
// quote, which JSON holds everywhere, so a search byte by byte would stop
// at each.
class Needle {
 public:
  explicit Needle(std::string needle) : text_(std::move(needle)) {
    skip_.fill(text_.size());
    for (std::size_t i = 0; i + 1 < text_.size(); ++i)
      skip_[static_cast<uint8_t>(text_[i])] = text_.size() - 1 - i;
  }
  // Where it is in `text` from `from` on; npos where it is not. A needle is
  // a few bytes: they are compared here, not by a call.
  std::size_t In(std::string_view text, std::size_t from = 0) const {
    const std::size_t n = text_.size();
    for (std::size_t at = from; at + n <= text.size();) {
      const char last = text[at + n - 1];
      if (last == text_[n - 1] && Matches(text.data() + at)) return at;
      at += skip_[static_cast<uint8_t>(last)];
    }
    return std::string_view::npos;
  }
  std::size_t size() const { return text_.size(); }

 private:
  bool Matches(const char* at) const {
    for (std::size_t i = 0; i + 1 < text_.size(); ++i)
      if (at[i] != text_[i]) return false;
    return true;
  }
  std::string text_;
  std::array<std::size_t, 256> skip_{};
};

// The time a line gives right after its number, as the writer puts it; the
// line's own order of members decides nothing where it is elsewhere.
std::optional<int64_t> HeadTime(std::string_view line) {
  constexpr std::string_view kTime = "\"time\":\"";
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos || line.substr(comma + 1, kTime.size()) != kTime)
    return std::nullopt;
  const std::size_t from = comma + 1 + kTime.size();
  const std::size_t quote = line.find('"', from);
  if (quote == std::string_view::npos) return std::nullopt;
  const std::string_view time = line.substr(from, quote - from);
  if (time.find('\\') != std::string_view::npos) return std::nullopt;
  return ParseTime(time);
}

// Whether a line starts and ends as the writer's lines do, its changes'
// object and then the line's closed, with no NUL byte in it (a hole read
// back): such a line, if of no use to the read, is passed over as an entry
// without being parsed. Any other is parsed, to be told as no entry if it
// is none; a line torn by a kill ends short of its closing braces.
bool LooksLikeEntry(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\r')) --end;
  return end > 1 && line[end - 1] == '}' && line[end - 2] == '}' && SeqOf(line) &&
         std::memchr(line.data(), '\0', line.size()) == nullptr;
}

// What a read of the journal keeps of the lines handed to it, oldest first
// or newest first.
class Reader {
 public:
  Reader(const JournalQuery& query, JournalRead& out)
      : query_(query), out_(out), record_("\"record\":"), undoes_("\"undoes\"") {}

  // A line of a part; `newest_part`: of the journal itself, whose last line
  // torn is told. False once enough has been kept.
  bool Take(const PartLine& line, bool newest_part) {
    if (line.bytes.empty() && !line.too_long) return true;
    if (!line.whole || line.too_long) {
      ++out_.skipped;
      if (!line.whole && newest_part) out_.torn_end = true;
      return true;
    }
    if (backwards_ && !InOrder(SeqOf(line.bytes))) return false;
    if (seeking_ && !Ascending(SeqOf(line.bytes))) return false;
    if (!Wanted(line.bytes)) return true;
    std::optional<Entry> e = ParseEntry(line.bytes);
    if (!e) {
      ++out_.skipped;
      return true;
    }
    return Keep(std::move(*e));
  }

  // Only until the journal's first entry, which it keeps as `first`.
  bool TakeFirst(const PartLine& line, bool newest_part) {
    if (line.bytes.empty() && !line.too_long) return true;
    std::optional<Entry> e;
    if (line.whole && !line.too_long) e = ParseEntry(line.bytes);
    if (!e) {
      ++out_.skipped;
      if (!line.whole && newest_part) out_.torn_end = true;
      return true;
    }
    out_.first = std::move(*e);
    return false;
  }

  // Newest first from here on: `last` counts from the journal's end.
  void Backwards() { backwards_ = true; }
  // From the start on, but from where a search put the read.
  void Seeking() { seeking_ = true; }
  // The first entry, from TakeFirst, where the read back reached it.
  void TakeFirstEntry() {
    if (!out_.first || !Keeps(*out_.first)) return;
    if (backwards_ && !InOrder(out_.first->seq)) return;
    if (seeking_ && !Ascending(out_.first->seq)) return;
    kept_.push_back(*out_.first);
  }
  bool enough() const { return query_.last && found_ >= *query_.last; }
  // Read back, a line numbered at or past one after it: the journal is not
  // in the writer's order, and an undo may lie before what it undid.
  bool disordered() const { return disordered_; }

  // The entries kept, oldest first.
  void Finish() {
    if (backwards_) std::reverse(kept_.begin(), kept_.end());
    out_.entries = std::move(kept_);
  }

 private:
  bool InOrder(std::optional<uint64_t> seq) {
    if (!seq) return true;
    if (after_ && *seq >= *after_) {
      disordered_ = true;
      return false;
    }
    after_ = seq;
    return true;
  }

  bool Ascending(std::optional<uint64_t> seq) {
    if (!seq) return true;
    if (before_ && *seq <= *before_) {
      disordered_ = true;
      return false;
    }
    before_ = seq;
    return true;
  }

  bool filtered() const { return query_.record || query_.since_ms || !query_.seqs.empty(); }

  // On a look at its bytes: whether the line may be of use. A line that
  // does not look like an entry is parsed all the same, to count it.
  bool Wanted(std::string_view line) const {
    if (!out_.first && !backwards_) return true;
    if (!filtered() || !LooksLikeEntry(line) || undoes_.In(line) != std::string_view::npos)
      return true;
    if (query_.record) {
      // The first "record": is the entry's own: a quote in a string has a
      // backslash before it. Digits that are no number are parsed to tell.
      const std::size_t at = record_.In(line);
      if (at == std::string_view::npos) return true;
      uint64_t n = 0;
      const char* digits = line.data() + at + record_.size();
      const auto r = std::from_chars(digits, line.data() + line.size(), n);
      if (r.ec != std::errc()) return true;
      if (n != *query_.record) return false;
    }
    if (query_.since_ms) {
      const std::optional<int64_t> t = HeadTime(line);
      if (t && *t < *query_.since_ms) return false;
    }
    if (!query_.seqs.empty()) {
      const std::optional<uint64_t> seq = SeqOf(line);
      if (std::find(query_.seqs.begin(), query_.seqs.end(), *seq) == query_.seqs.end())
        return false;
    }
    return true;
  }

  bool Passes(const Entry& e) const {
    return (!query_.record || e.record == *query_.record) &&
           (!query_.since_ms || e.time_ms >= *query_.since_ms) &&
           (query_.seqs.empty() ||
            std::find(query_.seqs.begin(), query_.seqs.end(), e.seq) != query_.seqs.end());
  }
  // Every undo is kept: what it undid is told by it.
  bool Keeps(const Entry& e) const { return e.undoes || Passes(e); }

  bool Keep(Entry e) {
    if (!out_.first) out_.first = e;
    if (!Keeps(e)) return true;
    if (backwards_) {
      // Newest first, as an editor's undo steps back: an undo that is itself
      // undone undoes nothing.
      const bool undone = undone_.contains(e.seq);
      if (e.undoes && !undone) undone_.insert(*e.undoes);
      if (query_.to_undo ? !e.undoes && !undone : Passes(e)) ++found_;
    }
    kept_.push_back(std::move(e));
    return !enough();
  }

  const JournalQuery& query_;
  JournalRead& out_;
  Needle record_, undoes_;
  bool backwards_ = false;
  std::vector<Entry> kept_;
  std::set<uint64_t> undone_;
  uint64_t found_ = 0;
  std::optional<uint64_t> after_;  // read back: the number of the line after
  bool seeking_ = false;
  std::optional<uint64_t> before_;  // sought: the number of the line before
  bool disordered_ = false;
};

// The message for a part that cannot be read: `error`, or 0 for one that is
// no regular file.
std::string Unreadable(const std::string& path, int error) {
  return path + ": " + (error != 0 ? runtime::OpenFailure(error, false) : "not a regular file");
}

// Whether the parts begin with numbers that grow from the oldest to the
// newest, as rotations leave them: a part renamed by hand, or put back
// from a backup, may hold newer numbers than a part after it. Each part's
// first number from the start of its first block.
std::vector<std::optional<uint64_t>> PartHeads(const TakenJournal& taken,
                                               const std::vector<std::size_t>& present) {
  std::vector<std::optional<uint64_t>> heads;
  for (const std::size_t k : present) {
    std::optional<uint64_t>& head = heads.emplace_back();
    int error = 0;
    EachLine(
        Taken(taken.parts[k]), 0,
        [&](const PartLine& l) {
          head = SeqOf(l.bytes);
          return !head && l.next < kBlockBytes;
        },
        error);
  }
  return heads;
}

bool InOrder(const std::vector<std::optional<uint64_t>>& heads) {
  std::optional<uint64_t> before;
  for (const std::optional<uint64_t>& head : heads) {
    if (!head) continue;
    if (before && *head <= *before) return false;
    before = head;
  }
  return true;
}

// Where in `part` a read for the numbers from `lowest` on can start: a
// line's start, at `lo` or past it, before which every line is numbered
// below `lowest`, as the numbers of a part in order tell. A search: a block
// is read halfway, and the first number of a line that starts in it tells
// which half holds the line sought.
uint64_t SearchFrom(const PartBytes& part, uint64_t lo, uint64_t lowest) {
  uint64_t hi = part.size;
  std::string block;
  int error = 0;
  while (hi - lo > kBlockBytes) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (!part.read(mid, static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, part.size - mid)),
                   block, error))
      break;
    std::optional<uint64_t> start, seq;
    for (std::size_t nl = block.find('\n'); nl != std::string::npos && !seq;
         nl = block.find('\n', nl + 1)) {
      start = mid + nl + 1;
      seq = SeqOf(std::string_view(block).substr(nl + 1, kSeqHead));
    }
    if (!seq || *start >= hi) break;
    if (*seq < lowest)
      lo = *start;
    else
      hi = mid;
  }
  return lo;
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

namespace {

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
