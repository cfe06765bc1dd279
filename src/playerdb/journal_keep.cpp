#include "journal_keep.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "playerdb/journal_line.h"

namespace playerdb::journal_read {

namespace {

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

}  // namespace

bool Reader::Take(const PartLine& line, bool newest_part) {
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

bool Reader::TakeFirst(const PartLine& line, bool newest_part) {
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

void Reader::TakeFirstEntry() {
  if (!out_.first || !Keeps(*out_.first)) return;
  if (backwards_ && !InOrder(out_.first->seq)) return;
  if (seeking_ && !Ascending(out_.first->seq)) return;
  kept_.push_back(*out_.first);
}

void Reader::Finish() {
  if (backwards_) std::reverse(kept_.begin(), kept_.end());
  out_.entries = std::move(kept_);
}

bool Reader::InOrder(std::optional<uint64_t> seq) {
  if (!seq) return true;
  if (after_ && *seq >= *after_) {
    disordered_ = true;
    return false;
  }
  after_ = seq;
  return true;
}

bool Reader::Ascending(std::optional<uint64_t> seq) {
  if (!seq) return true;
  if (before_ && *seq <= *before_) {
    disordered_ = true;
    return false;
  }
  before_ = seq;
  return true;
}

bool Reader::Wanted(std::string_view line) const {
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
    if (std::find(query_.seqs.begin(), query_.seqs.end(), *seq) == query_.seqs.end()) return false;
  }
  return true;
}

bool Reader::Passes(const Entry& e) const {
  return (!query_.record || e.record == *query_.record) &&
         (!query_.since_ms || e.time_ms >= *query_.since_ms) &&
         (query_.seqs.empty() ||
          std::find(query_.seqs.begin(), query_.seqs.end(), e.seq) != query_.seqs.end());
}

bool Reader::Keep(Entry e) {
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

}  // namespace playerdb::journal_read
