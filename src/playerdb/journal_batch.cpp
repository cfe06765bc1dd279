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

void JournalBatch::Reserve(uint64_t records) {
  // A line of a night's New Day is some 450 bytes.
  const auto most = static_cast<std::size_t>(std::min<uint64_t>(records, 1u << 16));
  try {
    for (std::string* s : {&text_, &numbered_}) {
      if (s->capacity() >= most * 512) continue;
      s->resize(most * 512);
      s->clear();
    }
    marks_.reserve(most);
  } catch (...) {
    // The lines grow their room as they go.
  }
}

void JournalBatch::Add(uint64_t n, const Potions_Info& before, const Potions_Info& after) {
  if (lost_) return;
  const std::size_t at = text_.size();
  try {
    AppendSeq(text_, first_ + marks_.size());
    const std::size_t tail = text_.size();
    if (!AppendLineAfterSeq(text_, head_json_, n + 1, before, after, undoes_)) {
      text_.resize(at);
      return;
    }
    text_ += '\n';
    marks_.push_back({n, tail, text_.size(), false});
  } catch (...) {
    Lose();
  }
}

void JournalBatch::Amend(uint64_t n, const Potions_Info& before, const Potions_Info& after) {
  if (lost_) return;
  const auto at = std::lower_bound(marks_.begin(), marks_.end(), n,
                                   [](const Mark& m, uint64_t k) { return m.n < k; });
  const bool had = at != marks_.end() && at->n == n;
  try {
    const std::size_t tail = remade_.size();
    const bool line = AppendLineAfterSeq(remade_, head_json_, n + 1, before, after, undoes_);
    if (!line && !had) return;
    as_added_ = false;
    if (!line) {
      marks_.erase(at);
      return;
    }
    remade_ += '\n';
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
  const std::string_view s = m.remade ? remade_ : text_;
  return {m.n, s.substr(m.tail, m.end - m.tail), m.remade};
}

std::string_view JournalBatch::Numbered(uint64_t first, bool after_torn) {
  if (as_added_ && first == first_ && !after_torn) return text_;
  numbered_.clear();
  if (after_torn) numbered_ += '\n';
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    AppendSeq(numbered_, first + i);
    numbered_ += line(i).after_seq;
  }
  return numbered_;
}

void JournalBatch::Lose() {
  lost_ = true;
  text_.clear();
  remade_.clear();
  marks_.clear();
}

}  // namespace playerdb
