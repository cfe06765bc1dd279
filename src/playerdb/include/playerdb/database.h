// The player database file: finding it, and every access to it under the
// lock convention that the game uses on other nodes.
//
// Each access is one short hold: take the lock, open, transfer, give the
// lock back, close. A walk over many records reads them in batches, one
// hold per batch, and hands them out with the lock given back, so the game
// never waits longer than for one batch and the caller may ask the operator
// something between two records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "lordlock/make_way.h"
#include "playerdb/journal_batch.h"
#include "playerdb/record.h"
#include "runtime/clock.h"

namespace runtime {
class RecordFile;
}

namespace playerdb {

// The database's name in the module directory. The module and the game call
// it EXPTRADE.DAT; on a case-sensitive file system any letter case is found.
inline constexpr const char* VaskPlayer_FN = "ExpTrade.dat";

// Records a walk reads under one hold: a hold well under the 1 ms a game
// node should wait at most, and few enough pauses that a walk is not mostly
// its pauses (doc/performance.md, "The walks' batches and gaps").
inline constexpr uint64_t kBatchRecords = 32768;
// The least time the lock stays free between two batches of a walk: more
// than one poll interval of a waiting node, with a fifth to spare for the
// node's own lateness.
inline constexpr int64_t kBatchGapUs = lordlock::kPollUs + lordlock::kPollUs / 5;
// Records an updating walk reads, changes and writes under one hold: one
// read, New Day or the like on each record, and one write from the first
// changed record to the last, after the batch's journal lines. It holds the
// lock a little longer than a reading batch, well under a node's poll; with
// fewer, newday --all is mostly its pauses, and the work between two holds
// of a night's New Day (its report and the next batch's lines) still fits in
// the pause (doc/performance.md).
inline constexpr uint64_t kUpdateBatchRecords = 2560;
// The least time the lock stays free between two batches of an updating
// walk: two polls and a fifth, since beside newday --all a waiting node's
// sleep often overran the reading walks' gap on a busy machine and met the
// next batch too.
inline constexpr int64_t kUpdateGapUs = 2 * lordlock::kPollUs + lordlock::kPollUs / 5;

// What an empty database file is: a new install that no player has used.
inline constexpr const char* kEmptyDatabase =
    "the database is empty (0 bytes): no player has entered The Vask Shop yet";

// The database path: `igm_dir` + VaskPlayer_FN, or, when no file of exactly
// that name exists, the entry of the module directory whose name matches it
// in any letter case (of several, the first in byte order). `last`, a path
// this returned before, is taken as it is while it still names a file: the
// common case costs one status call and no directory read.
std::string DatabasePath(const std::string& igm_dir, const std::string& last = "");

enum class OpenMode : uint8_t {
  ReadWrite,  // as the editor opens it: a read-only database is error 5
  ReadOnly,   // for readers that may not write the file
};

// Told when an access has waited kLongWaitUs for another process's lock, and
// once that access is done.
struct LockNotice {
  std::function<void()> waiting;
  std::function<void()> done;
};

// The journal of changes, as a write sees it. A write's lines are one
// JournalBatch: Start begins it (who writes, when, and the number its first
// line is likely to get), the writer adds the changes it means to make, with
// no lock held where it can, and in the hold amends those the file no longer
// bears out; then, in the hold and before the data write, Commit numbers the
// lines and writes them ahead. A data write that fails and leaves the file as
// it was is followed by TakeBack, still in the hold; a change whose line is
// out and whose write never happened (a kill between the two) is told by a
// line that the file does not bear out. HoldEnd comes after every access,
// whether its take succeeded or not.
class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  virtual void Start(JournalBatch& lines) = 0;
  virtual void Commit(JournalBatch& lines) = 0;
  // The write after the last Commit failed and left the file as it was.
  // Must not throw.
  virtual void TakeBack() = 0;
  // The hold is over.
  virtual void HoldEnd() {}
};

// What a walk's visitor wants next.
enum class Step : uint8_t {
  Next,    // the next record of the batch
  Reread,  // time has passed (a question was asked): read on afresh
  Stop,
};

// What one batch of an updating walk did, told once its hold is over.
struct UpdatedBatch {
  // As the file held it in the hold, and as written: where the walk keeps
  // them, good until `done` returns.
  struct Record {
    uint64_t n;
    const Potions_Info& before;
    const Potions_Info& after;
  };
  uint64_t first = 0;           // the batch's first record
  uint64_t records = 0;         // records it read
  std::vector<Record> written;  // in record order
};

// Records a walk takes under one hold. Other sizes are for the benchmarks
// that choose them and for tests that walk a small file in many batches;
// each is taken as at least 1.
struct BatchSizes {
  uint64_t reading = kBatchRecords;
  uint64_t updating = kUpdateBatchRecords;
};

class Journal;

class Database {
 public:
  // Opened as `mode`, with no journal: for reading, or for a writer that
  // keeps none.
  Database(runtime::Clock& clock, std::string path, OpenMode mode = OpenMode::ReadWrite,
           BatchSizes batches = {});
  // Opened for writing, every change written into `journal`, the writing
  // program's one journal, which it keeps from one open to the next.
  Database(runtime::Clock& clock, std::string path, Journal& journal, BatchSizes batches = {});
  // Opened as `mode`, every write told to `sink` first: the seam for a
  // stand-in of the journal.
  Database(runtime::Clock& clock, std::string path, OpenMode mode, ChangeSink& sink,
           BatchSizes batches = {});

  const std::string& path() const { return path_; }
  void SetLockNotice(LockNotice notice) { notice_ = std::move(notice); }

  // Record `n` (0-based); RunError 100 when it is not in the file, with
  // kEmptyDatabase as the reason when the file is empty.
  Potions_Info Read(uint64_t n);
  // Record `n`, or nothing when it is not in the file (it was cut off).
  std::optional<Potions_Info> ReadIfPresent(uint64_t n);
  // Whole records in the file.
  uint64_t Count();
  // Count, or nothing, and no lock taken, when no directory entry has the
  // database's name.
  std::optional<uint64_t> CountIfPresent();
  // The file's size in bytes, a partial record at the end included.
  uint64_t Bytes();

  // The merged write: under one hold, reads record `n` as it is now, puts in
  // every field where `edited` differs from `base` and every field of
  // `forced`, and writes it. Returns what was written; nothing is written
  // and nothing returned when record `n` is no longer in the file.
  std::optional<Potions_Info> Write(uint64_t n, const Potions_Info& base,
                                    const Potions_Info& edited, const FieldSet& forced);
  // Reads record `n`, lets `change` alter it and writes it, in one hold.
  // Returns what was written, or nothing when record `n` is not in the file.
  std::optional<Potions_Info> Update(uint64_t n, const std::function<void(Potions_Info&)>& change);
  // Writes `records` as records `first` onward, at the end of the file: the
  // one write that grows it, for a restore of the records a cut or emptied
  // file lost. Each batch of kUpdateBatchRecords goes in one hold, and only
  // when the file then ends exactly at the batch's first record, so no gap
  // is left and no record the game added, nor a partial record at the end,
  // is written over; a batch that finds the end elsewhere ends it. Each
  // record is journalled as changed from all zero bytes. Returns how many
  // records it wrote.
  uint64_t Append(uint64_t first, std::span<const Potions_Info> records);
  // The same for `count` records that the caller hands out a batch at a
  // time: `records(done, n)` gives records `done` to `done + n - 1` of them,
  // asked with no lock held before each hold and kept until the next ask.
  uint64_t Append(uint64_t first, uint64_t count,
                  const std::function<const Potions_Info*(uint64_t done, uint64_t n)>& records);

  // Walks the records from `first` to the end of the file as it grows or
  // shrinks meanwhile: each batch takes the count afresh. Before every
  // batch, with no lock held, a pending signal throws runtime::Signalled and
  // `between` runs; false from it stops the walk. `visit` is given each
  // record where its batch was read: the reference holds, and the record
  // stays as read, until the next batch is read, after `between`; never
  // once the walk has returned.
  // Returns true when the walk reached the end of the file.
  bool Walk(uint64_t first, const std::function<Step(uint64_t n, const Potions_Info&)>& visit,
            const std::function<bool()>& between = {});
  // Walks the records from `first` to the end as Walk does, reading,
  // changing and writing each batch of kUpdateBatchRecords in one hold; a
  // record for which `change` returns true is written back.
  //
  // `change` must be a pure function of the record's number and bytes: it
  // runs on each batch read ahead with no lock held, and again in the hold
  // on any record the file no longer holds as read ahead, so it may run
  // more than once for one record, and what it found is known only once the
  // hold is over. It must be quick and ask nothing (it may run under the
  // lock). After each batch's hold, with no lock held, `done` is told what
  // the hold read and wrote; the last run of `change` on a record it tells
  // of was on the bytes it tells as `before`, so what that run found holds
  // for the record written. `between` runs before every batch, and so once
  // after the last, with no lock held; false from it stops the walk.
  // Returns true when the walk reached the end of the file. A write that
  // falls short puts the batch back as it was before the run-time error, and
  // takes its journal lines back, as every write here does.
  bool UpdateWalk(uint64_t first, const std::function<bool(uint64_t n, Potions_Info&)>& change,
                  const std::function<bool()>& between = {},
                  const std::function<void(const UpdatedBatch&)>& done = {});

 private:
  // `make_way`: for a walk's batches (lordlock::LockFileMakingWay); none,
  // the convention's plain take.
  template <class Transfer>
  void Access(Transfer&& transfer, const std::optional<lordlock::MakeWay>& make_way = {});
  template <class Put>
  void WriteAhead(Put&& write, const runtime::RecordFile& f);
  template <class Ahead, class Hold, class After>
  bool Batches(uint64_t first, uint64_t batch, int64_t gap_us, const std::function<bool()>& between,
               Ahead&& ahead, Hold&& hold, After&& after);

  runtime::Clock& clock_;
  std::string path_;
  OpenMode mode_;
  LockNotice notice_;
  BatchSizes batch_;
  ChangeSink* journal_ = nullptr;
  // The journal lines of the write to come; kept from one write to the
  // next for the room it made.
  JournalBatch lines_;
};

}  // namespace playerdb
