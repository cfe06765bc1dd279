#include "walk_buffers.h"

#include <algorithm>
#include <utility>

namespace playerdb::walk {

BatchBuffer NewBatchBuffer(uint64_t records) {
  const std::size_t bytes = static_cast<std::size_t>(records * kRecordSize);
  return BatchBuffer(static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t{4096})));
}

RecordBuffer NewRecordBuffer(uint64_t records) {
  const std::size_t bytes = static_cast<std::size_t>(records * kRecordSize);
  void* p = ::operator new[](bytes, std::align_val_t{4096});
  std::memset(p, 0, bytes);
  return RecordBuffer(static_cast<Potions_Info*>(p));
}

void UpdateBuffers::Grow(uint64_t records) {
  if (records <= room) return;
  const auto bytes = static_cast<std::size_t>(records * kRecordSize);
  const auto kept = static_cast<std::size_t>(room * kRecordSize);
  for (BatchBuffer* b : {&ahead, &ahead_now, &was, &now}) {
    BatchBuffer grown = NewBatchBuffer(records);
    if (kept > 0) std::memcpy(grown.get(), b->get(), kept);
    std::memset(grown.get() + kept, 0, bytes - kept);
    *b = std::move(grown);
  }
  for (std::vector<uint8_t>* v : {&ahead_changed, &changed, &as_prepared})
    v->resize(static_cast<std::size_t>(records));
  room = records;
}

void UpdateBuffers::ChangeAhead(uint64_t next, uint64_t got, const UpdateChange& change,
                                JournalBatch* lines) {
  std::memcpy(ahead_now.get(), ahead.get(), static_cast<std::size_t>(got * kRecordSize));
  for (uint64_t i = 0; i < got; ++i) {
    Potions_Info& r = RecordIn(ahead_now.get(), i);
    const Potions_Info& read = RecordIn(ahead.get(), i);
    ahead_changed[i] = change(next + i, r) ? 1 : 0;
    if (ahead_changed[i]) {
      if (lines) lines->Add(next + i, read, r);
    } else {
      r = read;  // as read, whatever the change did to it
    }
  }
}

UpdateBuffers::Span UpdateBuffers::Merge(uint64_t next, uint64_t got, uint64_t ahead_got,
                                         const UpdateChange& change, JournalBatch* lines) {
  uint64_t lo = got, hi = 0;
  bool all_ahead = true;
  for (uint64_t i = 0; i < got; ++i) {
    const Potions_Info& w = RecordIn(was.get(), i);
    as_prepared[i] = i < ahead_got && w == RecordIn(ahead.get(), i);
    if (as_prepared[i]) {
      changed[i] = ahead_changed[i];
    } else {
      all_ahead = false;
      // Changed where it is to be written from; one left unchanged is put
      // back below, where the span takes it.
      Potions_Info& r = RecordIn(now.get(), i);
      r = w;
      changed[i] = change(next + i, r) ? 1 : 0;
      if (lines) lines->Amend(next + i, w, changed[i] ? r : w);
    }
    if (!changed[i]) continue;
    lo = std::min(lo, i);
    hi = i;
  }
  // A file cut short since the read ahead: its lost records tell no change.
  for (uint64_t i = got; lines && i < ahead_got; ++i)
    if (ahead_changed[i])
      lines->Amend(next + i, RecordIn(ahead.get(), i), RecordIn(ahead.get(), i));
  const uint8_t* from = all_ahead ? ahead_now.get() : now.get();
  if (lo == got || all_ahead) return {lo, hi, from};
  for (uint64_t i = lo; i < hi; ++i) {
    uint8_t* o = now.get() + i * kRecordSize;
    if (as_prepared[i])
      std::memcpy(o, ahead_now.get() + i * kRecordSize, kRecordSize);
    else if (!changed[i])
      std::memcpy(o, was.get() + i * kRecordSize, kRecordSize);
  }
  if (as_prepared[hi])
    std::memcpy(now.get() + hi * kRecordSize, ahead_now.get() + hi * kRecordSize, kRecordSize);
  return {lo, hi, from};
}

}  // namespace playerdb::walk
