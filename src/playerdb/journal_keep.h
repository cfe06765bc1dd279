// What a read of the journal keeps of the lines handed to it, and the look
// at a line's bytes that passes one of no use over unparsed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal_part.h"
#include "playerdb/journal_reader.h"

namespace playerdb::journal_read {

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

// What a read of the journal keeps of the lines handed to it, oldest first
// or newest first.
class Reader {
 public:
  Reader(const JournalQuery& query, JournalRead& out)
      : query_(query), out_(out), record_("\"record\":"), undoes_("\"undoes\"") {}

  // A line of a part; `newest_part`: of the journal itself, whose last line
  // torn is told. False once enough has been kept.
  bool Take(const PartLine& line, bool newest_part);
  // Only until the journal's first entry, which it keeps as `first`.
  bool TakeFirst(const PartLine& line, bool newest_part);

  // Newest first from here on: `last` counts from the journal's end.
  void Backwards() { backwards_ = true; }
  // From the start on, but from where a search put the read.
  void Seeking() { seeking_ = true; }
  // The first entry, from TakeFirst, where the read back reached it.
  void TakeFirstEntry();
  bool enough() const { return query_.last && found_ >= *query_.last; }
  // Read back, a line numbered at or past one after it: the journal is not
  // in the writer's order, and an undo may lie before what it undid.
  bool disordered() const { return disordered_; }

  // The entries kept, oldest first.
  void Finish();

 private:
  bool InOrder(std::optional<uint64_t> seq);
  bool Ascending(std::optional<uint64_t> seq);
  bool filtered() const { return query_.record || query_.since_ms || !query_.seqs.empty(); }
  // On a look at its bytes: whether the line may be of use. A line that
  // does not look like an entry is parsed all the same, to count it.
  bool Wanted(std::string_view line) const;
  bool Passes(const Entry& e) const;
  // Every undo is kept: what it undid is told by it.
  bool Keeps(const Entry& e) const { return e.undoes || Passes(e); }
  bool Keep(Entry e);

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

}  // namespace playerdb::journal_read
