// The buffers of a database's walks: a batch's bytes, page-aligned, and the
// updating walk's buffers, which put a batch's changes together.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "playerdb/journal_batch.h"
#include "playerdb/record.h"

namespace playerdb::walk {

// A walk's batch buffer, page-aligned so one large read moves whole pages.
template <class T>
struct AlignedFree {
  void operator()(T* p) const { ::operator delete[](p, std::align_val_t{4096}); }
};
using BatchBuffer = std::unique_ptr<uint8_t[], AlignedFree<uint8_t>>;

// A reading walk hands out the records where the read put them. A record is
// an aggregate of its bytes alone, so the allocation itself makes an array
// of them (an implicit-lifetime type) and the read fills their bytes.
static_assert(sizeof(Potions_Info) == kRecordSize && alignof(Potions_Info) == 1);
static_assert(std::is_aggregate_v<Potions_Info> && std::is_trivially_copyable_v<Potions_Info>);
using RecordBuffer = std::unique_ptr<Potions_Info[], AlignedFree<Potions_Info>>;

// Record `i` of a batch buffer, where it lies: a record is its bytes alone,
// so the buffer's bytes are as well an array of records.
inline Potions_Info& RecordIn(uint8_t* buf, uint64_t i) {
  return *reinterpret_cast<Potions_Info*>(buf + i * kRecordSize);
}
inline const Potions_Info& RecordIn(const uint8_t* buf, uint64_t i) {
  return *reinterpret_cast<const Potions_Info*>(buf + i * kRecordSize);
}

BatchBuffer NewBatchBuffer(uint64_t records);
// Its pages touched (zeroed), so that no read has to fault them in.
RecordBuffer NewRecordBuffer(uint64_t records);

using UpdateChange = std::function<bool(uint64_t n, Potions_Info&)>;

// An updating walk's buffers, for up to `room` records each: the batch read
// ahead with no lock held and its records as changed, and the batch read in
// the hold and its span to write. Made, and their pages touched, with no
// lock held: faulted in under the lock they made the first hold some tenths
// of a millisecond longer than the others.
struct UpdateBuffers {
  uint64_t room = 0;
  BatchBuffer ahead, ahead_now, was, now;
  std::vector<uint8_t> ahead_changed, changed, as_prepared;

  // Room for `records`; what was read ahead is kept.
  void Grow(uint64_t records);

  // With no lock held: `got` records read ahead from record `next`, each
  // changed into ahead_now where it lies (unchanged records too, as they
  // are), and the line of each change added to `lines`, if given.
  void ChangeAhead(uint64_t next, uint64_t got, const UpdateChange& change, JournalBatch* lines);

  // The span a hold writes: records [lo, hi] of the batch, from `from`;
  // lo == the batch's size when nothing changed.
  struct Span {
    uint64_t lo, hi;
    const uint8_t* from;
  };
  // In the hold: `was` holds the `got` records of the batch as the file holds
  // them now; `ahead_got` were read ahead (more when the file was cut short
  // since). A record whose bytes are those read ahead keeps the change made
  // of them, and its line; any other is changed afresh from what the file
  // holds, and its line in `lines`, if given, amended to match. The span from
  // the first changed record to the last, unchanged ones in between as they
  // are, is ahead_now when every record was as read ahead, else `now`, put
  // together here.
  Span Merge(uint64_t next, uint64_t got, uint64_t ahead_got, const UpdateChange& change,
             JournalBatch* lines);
};

}  // namespace playerdb::walk
