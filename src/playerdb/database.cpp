#include "playerdb/database.h"

#include <algorithm>

#include "lordlock/gap_mark.h"
#include "lordlock/lordlock.h"
#include "playerdb/journal.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/signals.h"
#include "walk_buffers.h"

namespace playerdb {

using namespace walk;

namespace {

// Tells the journal that a hold is over, however it ends.
struct HoldEnd {
  ChangeSink* sink;
  ~HoldEnd() {
    if (sink != nullptr) sink->HoldEnd();
  }
};

}  // namespace

// The lock is given back before the file is closed, as the game's own code
// does. The notice's `done` comes once the access is over, lock and file.
template <class Transfer>
void Database::Access(Transfer&& transfer, const std::optional<lordlock::MakeWay>& make_way) {
  bool waited = false;
  std::function<void()> on_long_wait;
  if (notice_.waiting)
    on_long_wait = [&] {
      waited = true;
      notice_.waiting();
    };
  runtime::RecordFile file(kRecordSize);
  // Before the lock: a take that fails ends the journal's hold too.
  const HoldEnd hold_end{journal_};
  lordlock::ScopedLock lock = make_way
                                  ? lordlock::ScopedLock(clock_, path_, *make_way, on_long_wait)
                                  : lordlock::ScopedLock(clock_, path_, on_long_wait);
  if (mode_ == OpenMode::ReadOnly)
    file.OpenReadOnly(path_);
  else
    file.Open(path_);
  transfer(file);
  lock.Release();
  file.Close();
  if (waited && notice_.done) notice_.done();
}

// The one way a change reaches the file: lines_ committed to the journal in
// the hold, then the data. A kill between the two leaves lines the file does
// not bear out, never a change without its line; a journal that cannot be
// written only tells its trouble. A write that fails and leaves the file as
// it was takes the lines back; one that left part of itself keeps them.
template <class Put>
void Database::WriteAhead(Put&& write, const runtime::RecordFile& f) {
  // A write the file refuses whatever it holds (a hard link) is refused
  // before the journal is touched: its commit may rotate the parts.
  f.CheckWritable();
  if (journal_ != nullptr) journal_->Commit(lines_);
  try {
    write();
  } catch (const runtime::RunError&) {
    if (journal_ != nullptr && !f.torn()) journal_->TakeBack();
    throw;
  }
}

Database::Database(runtime::Clock& clock, std::string path, OpenMode mode, BatchSizes batches)
    : clock_(clock), path_(std::move(path)), mode_(mode) {
  batch_.reading = std::max<uint64_t>(batches.reading, 1);
  batch_.updating = std::max<uint64_t>(batches.updating, 1);
}

Database::Database(runtime::Clock& clock, std::string path, Journal& journal, BatchSizes batches)
    : Database(clock, std::move(path), OpenMode::ReadWrite, batches) {
  // Set here, with no lock held: the user's name is read from a file.
  journal.SetDatabase(path_);
  journal_ = &journal;
}

Database::Database(runtime::Clock& clock, std::string path, OpenMode mode, ChangeSink& sink,
                   BatchSizes batches)
    : Database(clock, std::move(path), mode, batches) {
  journal_ = &sink;
}

Potions_Info Database::Read(uint64_t n) {
  Potions_Info r;
  Access([&](runtime::RecordFile& f) {
    // A new install, before any player came: "read past end of file" would
    // sound like damage.
    if (f.OpenedBytes() == 0)
      runtime::ThrowRunError(runtime::kDiskReadError, "read", path_, kEmptyDatabase);
    f.Seek(n);
    f.Read(r.raw.data());
  });
  return r;
}

std::optional<Potions_Info> Database::ReadIfPresent(uint64_t n) {
  std::optional<Potions_Info> r;
  Access([&](runtime::RecordFile& f) {
    if (n >= f.OpenedSize()) return;
    r.emplace();
    f.Seek(n);
    f.Read(r->raw.data());
  });
  return r;
}

uint64_t Database::Count() {
  uint64_t count = 0;
  Access([&](runtime::RecordFile& f) { count = f.OpenedSize(); });
  return count;
}

std::optional<uint64_t> Database::CountIfPresent() {
  if (!runtime::EntryExists(path_)) return std::nullopt;
  return Count();
}

uint64_t Database::Bytes() {
  uint64_t bytes = 0;
  Access([&](runtime::RecordFile& f) { bytes = f.OpenedBytes(); });
  return bytes;
}

std::optional<Potions_Info> Database::Write(uint64_t n, const Potions_Info& base,
                                            const Potions_Info& edited, const FieldSet& forced) {
  return Update(
      n, [&](Potions_Info& now) { now = PutIn(now, edited, Differing(edited, base) | forced); });
}

std::optional<Potions_Info> Database::Update(uint64_t n,
                                             const std::function<void(Potions_Info&)>& change) {
  std::optional<Potions_Info> out;
  Access([&](runtime::RecordFile& f) {
    // A record the game cut off meanwhile stays cut off: writing it would
    // grow the file again with empty players in between.
    if (n >= f.OpenedSize()) return;
    Potions_Info r;
    f.Seek(n);
    f.Read(r.raw.data());
    const Potions_Info was = r;
    change(r);
    // Its line is made here, from the bytes the hold read.
    if (journal_) {
      journal_->Start(lines_);
      lines_.Add(n, was, r);
    }
    f.Seek(n);
    WriteAhead([&] { f.Write(r.raw.data(), was.raw.data()); }, f);
    out = r;
  });
  return out;
}

uint64_t Database::Append(uint64_t first, std::span<const Potions_Info> records) {
  return Append(first, records.size(),
                [&](uint64_t done, uint64_t) { return records.data() + done; });
}
uint64_t Database::Append(
    uint64_t first, uint64_t total,
    const std::function<const Potions_Info*(uint64_t done, uint64_t n)>& records) {
  if (journal_) lines_.Reserve(std::min(batch_.updating, total));
  uint64_t done = 0;
  // The pause between two holds, as an updating walk's.
  int64_t free_since_us = -1;
  while (done < total) {
    runtime::ThrowIfSignalled();
    const uint64_t at = first + done, n = std::min(batch_.updating, total - done);
    const Potions_Info* batch = records(done, n);
    // The batch's lines are made with no lock held: each record changes
    // from all zero bytes, whatever the hold finds, or is not written.
    if (journal_) {
      journal_->Start(lines_);
      const Potions_Info none{};
      for (uint64_t i = 0; i < n; ++i) lines_.Add(at + i, none, batch[i]);
    }
    bool wrote = false;
    Access(
        [&](runtime::RecordFile& f) {
          if (f.OpenedBytes() != at * kRecordSize) return;
          // Null for what the records held: a write that falls short cuts
          // the file back to where it ended.
          WriteAhead([&] { f.WriteRecords(at, n, batch, nullptr); }, f);
          wrote = true;
        },
        lordlock::MakeWay{kUpdateGapUs, free_since_us});
    if (!wrote) break;
    free_since_us = clock_.MonotonicUs();
    done += n;
  }
  return done;
}

// The loop both walks share. Before each batch: a pending signal ends it,
// then `between`, then `ahead(next)`, then what is left of the pause after
// a full batch. In one hold, `hold(file, next, want)` takes up to `want`
// records from `next` and says how many it took; none left ends the walk.
// With no lock held, `after(next, got)` says how far the walk moves on, or
// nothing to stop it.
template <class Ahead, class Hold, class After>
bool Database::Batches(uint64_t first, uint64_t batch, int64_t gap_us,
                       const std::function<bool()>& between, Ahead&& ahead, Hold&& hold,
                       After&& after) {
  uint64_t next = first;
  // Between two full batches the lock stays free for `gap_us`, more than
  // one poll of a waiting node, so a node that found it held takes it at its
  // next look, unless it oversleeps its poll by more than the spare (a busy
  // machine). The lock unit keeps the pause, watching the lock meanwhile,
  // from this release (-1: none to keep). After a short batch the next hold
  // only looks for records appended meanwhile.
  int64_t free_since_us = -1;
  // Other walks keep the same pause after our full batches, and we after
  // theirs, though neither saw the other's batch: so that two walks never
  // hold the lock one right after the other while a node waits.
  lordlock::GapMark walks(clock_, path_);
  for (;;) {
    // Every walk answers a signal between two batches, whatever its caller.
    runtime::ThrowIfSignalled();
    if (between && !between()) return false;
    // Work done here, with the lock free, counts towards the pause.
    ahead(next);
    walks.Prepare();
    uint64_t got = 0;
    // The pause, and way made for the nodes that waited on a holder the
    // batch finds: the editor's own accesses, like the game's, take the lock
    // at the first look that finds it free.
    Access(
        [&](runtime::RecordFile& f) {
          const uint64_t count = f.OpenedSize();
          if (next >= count) return;  // the end, or a file cut short meanwhile
          got = hold(f, next, std::min(batch, count - next));
          // The last step of the hold, after a short batch too: its own
          // next hold follows at once, but other walks keep the gap.
          if (got > 0) walks.Mark(gap_us);
        },
        lordlock::MakeWay{gap_us, free_since_us, &walks});
    free_since_us = got == batch ? clock_.MonotonicUs() : -1;
    if (got == 0) return true;
    const std::optional<uint64_t> moved = after(next, got);
    if (!moved) return false;
    next += *moved;
  }
}

bool Database::Walk(uint64_t first, const std::function<Step(uint64_t, const Potions_Info&)>& visit,
                    const std::function<bool()>& between) {
  RecordBuffer buf;
  uint64_t room = 0;  // records the buffer holds
  // The buffer is made, and its pages touched, before the first hold, for
  // the records the file holds now (a batch at most): faulted in under the
  // lock, a batch of 32,768 records made the first hold of each walk some
  // 3 ms long. The size is only a hint; a file grown meanwhile gets a
  // larger buffer in the hold.
  runtime::FileInfo st;
  if (runtime::Status(path_, st) == 0 && st.kind == runtime::FileKind::Regular) {
    const uint64_t records = std::min<uint64_t>(batch_.reading, st.size / kRecordSize);
    if (records > 0) {
      buf = NewRecordBuffer(records);
      room = records;
    }
  }
  return Batches(
      first, batch_.reading, kBatchGapUs, between, [](uint64_t) {},
      [&](runtime::RecordFile& f, uint64_t next, uint64_t want) {
        if (want > room) {
          buf = NewRecordBuffer(want);
          room = want;
        }
        return f.ReadRecords(next, want, buf.get());
      },
      [&](uint64_t next, uint64_t got) -> std::optional<uint64_t> {
        // Each record is visited in the buffer, not copied out of it.
        for (uint64_t i = 0; i < got; ++i) {
          const Step step = visit(next + i, buf[i]);
          if (step == Step::Stop) return std::nullopt;
          if (step == Step::Reread) return i + 1;
        }
        return got;
      });
}

bool Database::UpdateWalk(uint64_t first,
                          const std::function<bool(uint64_t, Potions_Info&)>& change,
                          const std::function<bool()>& between,
                          const std::function<void(const UpdatedBatch&)>& done) {
  // Sized for the records the file holds now, a batch at most; a file grown
  // meanwhile gets more room before a hold, or in it.
  UpdateBuffers buf;
  runtime::FileInfo st;
  if (runtime::Status(path_, st) == 0 && st.kind == runtime::FileKind::Regular)
    buf.Grow(std::min<uint64_t>(batch_.updating, st.size / kRecordSize));
  if (journal_) lines_.Reserve(buf.room);
  UpdatedBatch report;
  if (done) report.written.reserve(static_cast<std::size_t>(buf.room));
  uint64_t ahead_first = 0, ahead_got = 0;  // the records read ahead

  // Before the hold, with the lock free: the next batch is read without the
  // lock, changed, and its journal lines made, so that the hold has only to
  // check that the file still holds those bytes. What the game writes
  // meanwhile is found in the hold and dealt with afresh there.
  const auto read_ahead = [&](uint64_t next) {
    ahead_first = next;
    ahead_got = 0;
    if (journal_) journal_->Start(lines_);
    try {
      runtime::RecordFile f(kRecordSize);
      f.OpenReadOnly(path_);
      const uint64_t count = f.OpenedSize();
      if (next >= count) return;
      const uint64_t want = std::min(batch_.updating, count - next);
      buf.Grow(want);
      ahead_got = f.ReadRecords(next, want, buf.ahead.get());
      f.Close();
    } catch (const runtime::RunError&) {
      ahead_got = 0;  // the hold reads and changes everything itself
      return;
    }
    buf.ChangeAhead(next, ahead_got, change, journal_ ? &lines_ : nullptr);
  };

  // In the hold: the batch as the file holds it now, merged with what was
  // read ahead, and its span written in one system call.
  const uint8_t* wrote = nullptr;  // the buffer the hold wrote from
  const auto hold = [&](runtime::RecordFile& f, uint64_t next, uint64_t want) {
    buf.Grow(want);
    const uint64_t got = f.ReadRecords(next, want, buf.was.get());
    // Not a structured binding: clang before 16 cannot capture one.
    const auto span = buf.Merge(next, got, next == ahead_first ? ahead_got : 0, change,
                                journal_ ? &lines_ : nullptr);
    const uint64_t lo = span.lo, hi = span.hi;
    wrote = span.from;
    if (lo == got) return got;  // nothing changed: nothing written
    // The batch's lines, in one write of the journal, then the batch in one
    // write of the file.
    WriteAhead(
        [&] {
          f.WriteRecords(next + lo, hi - lo + 1, wrote + lo * kRecordSize,
                         buf.was.get() + lo * kRecordSize);
        },
        f);
    return got;
  };

  // With the lock given back: what the batch wrote, in the hold's buffers.
  const auto after = [&](uint64_t next, uint64_t got) -> std::optional<uint64_t> {
    if (done) {
      report.first = next;
      report.records = got;
      report.written.clear();
      for (uint64_t i = 0; i < got; ++i)
        if (buf.changed[i])
          report.written.push_back({next + i, RecordIn(buf.was.get(), i), RecordIn(wrote, i)});
      done(report);
    }
    return got;
  };
  return Batches(first, batch_.updating, kUpdateGapUs, between, read_ahead, hold, after);
}

}  // namespace playerdb
