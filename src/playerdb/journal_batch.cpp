/*
 * Collects the journal lines of one database write in memory, numbered from a provisional first
 * number. Start resets everything and must come first; Add appends lines to one buffer, Amend
 * writes replacements to a second, and the marks, sorted by record, say which bytes count.
 * Numbered then gives the final text. An exception while a line is made loses the whole batch, not
 * a part of it.
 */
#include "playerdb/journal_batch.h"

#include <algorithm>

namespace playerdb {

void JournalBatch::Start(const LineHead& head, std::optional<uint64_t> undoes) {
  text_.clear();
  remade_.clear();
  marks_.clear();
  as_added_ = true;
  lost_ = false;
  first_ = head.seq;
  undoes_ = undoes;
  try {
    head_json_ = HeadJson(head);
  } catch (...) {
    Lose();
  }
}

char* JournalBatch::Text::Room(std::size_t bytes) {
  // Growing may move the bytes, so the marks hold offsets, not pointers.
  if (room_.size() - used_ < bytes) room_.resize(std::max(2 * room_.size(), used_ + bytes));
  return room_.data() + used_;
}

void JournalBatch::Text::Reserve(std::size_t bytes) {
  if (room_.size() < bytes) room_.resize(bytes);
}

void JournalBatch::Reserve(uint64_t records) {
  // A line of a night's New Day is some 450 bytes, and its room some 700.
  const auto most = static_cast<std::size_t>(std::min<uint64_t>(records, 1u << 16));
  try {
    text_.Reserve(most * 768);
    if (numbered_.capacity() < most * 512) {
      numbered_.resize(most * 512);
      numbered_.clear();
    }
    marks_.reserve(most);
  } catch (...) {
    // The lines grow their room as they go.
  }
}

bool JournalBatch::Put(Text& text, std::optional<uint64_t> seq, uint64_t n,
                       const Potions_Info& before, const Potions_Info& after, std::size_t& tail) {
  const FieldSet changed = ChangedFields(before, after);
  if (changed.none()) return false;
  char* const start =
      text.Room(kMostSeqBytes + MostLineBytes(head_json_.size(), changed, before, after) + 1);
  char* p = seq ? PutSeq(start, *seq) : start;
  // The number's length varies, so the offset just past it is noted: Numbered can then put another
  // number before the same bytes.
  tail = text.size() + static_cast<std::size_t>(p - start);
  p = PutLineAfterSeq(p, head_json_, n + 1, changed, before, after, undoes_);
  *p++ = '\n';
  text.Used(p);
  return true;
}

void JournalBatch::Add(uint64_t n, const Potions_Info& before, const Potions_Info& after) {
  if (lost_) return;
  try {
    std::size_t tail = 0;
    // An unchanged record uses up no number: with first_ 10 and two marks, the next line gets 12.
    if (!Put(text_, first_ + marks_.size(), n, before, after, tail)) return;
    marks_.push_back({n, tail, text_.size(), false});
  } catch (...) {
    Lose();
  }
}

void JournalBatch::Amend(uint64_t n, const Potions_Info& before, const Potions_Info& after) {
  if (lost_) return;
  // The search needs marks_ ascending by n, so Add must be called in that order.
  const auto at = std::lower_bound(marks_.begin(), marks_.end(), n,
                                   [](const Mark& m, uint64_t k) { return m.n < k; });
  const bool had = at != marks_.end() && at->n == n;
  try {
    std::size_t tail = 0;
    const bool line = Put(remade_, std::nullopt, n, before, after, tail);
    if (!line && !had) return;
    as_added_ = false;
    if (!line) {
      marks_.erase(at);
      return;
    }
    const Mark m{n, tail, remade_.size(), true};
    if (had)
      *at = m;
    else
      marks_.insert(at, m);
  } catch (...) {
    Lose();
  }
}

JournalBatch::Line JournalBatch::line(std::size_t i) const {
  const Mark& m = marks_[i];
  const std::string_view s = m.remade ? remade_.view() : text_.view();
  return {m.n, s.substr(m.tail, m.end - m.tail), m.remade};
}

std::string_view JournalBatch::Numbered(uint64_t first, bool after_torn) {
  // The added text serves as it is only while no line was amended and its numbers still hold: once
  // the second of 10, 11, 12 is erased, the last becomes 11.
  if (as_added_ && first == first_ && !after_torn) return text_.view();
  numbered_.clear();
  if (after_torn) numbered_ += '\n';
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    AppendSeq(numbered_, first + i);
    numbered_ += line(i).after_seq;
  }
  return numbered_;
}

void JournalBatch::Lose() {
  // From here until the next Start, Add and Amend do nothing.
  lost_ = true;
  text_.clear();
  remade_.clear();
  marks_.clear();
}

}  // namespace playerdb
