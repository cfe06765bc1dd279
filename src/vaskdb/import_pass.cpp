/*
 * Checks the rows of an import file against the database, then hands the resulting edits out again
 * for the writing. Check first merges the file's rows with one walk over the database, which works
 * only while record numbers do not fall; otherwise it starts over, holding and sorting the rows.
 * CheckedEdits replays an in-order check, from packed bytes if they fitted in `keep`, else by
 * reading the file again and comparing each row with its mark. EditBatches looks those edits up by
 * record number, for callers that move forward through the database.
 */
#include "import_pass.h"

#include <algorithm>
#include <cstring>

#include "internal.h"
#include "playerdb/database.h"

namespace vaskdb::importing {

namespace {

using playerdb::kFields;

// The check in record order, the rows taken one at a time as the walk over
// the database reaches their records; false, and nothing kept, at the first
// row whose record comes before the one before it.
bool CheckInOrder(const ImportFile& f, Rows& rows, runtime::Clock& clock, const std::string& path,
                  std::size_t keep, Checked& c) {
  FileRows file_rows(f, rows);
  const auto counted = [&] {
    c.given = file_rows.given();
    c.bytes = file_rows.bytes();
  };
  std::optional<Pending> next;
  bool out_of_order = false;
  // Moves on to the file's next row and leaves its mark. A row that goes back ends the merge:
  // `next` is emptied, so the walk stops and the loop after it does not run.
  const auto take_next = [&] {
    const bool had = next.has_value();
    const uint64_t was = had ? next->n : 0;
    next = file_rows.Next();
    if (next && had && next->n < was) {
      out_of_order = true;
      next.reset();
    }
    if (next) c.marks.push_back(Mark(*next));
    return next.has_value();
  };
  // Row `next`'s fields to write, by the record as checked (none past the
  // database's end).
  const auto checked = [&](const FieldSet& fields, const Potions_Info* now) {
    // One entry a row, even when nothing is to be written, so that `fields` and `marks` share an
    // index when CheckedEdits reads them.
    c.fields.push_back(static_cast<uint32_t>(fields.to_ulong()));
    if (fields.none()) return;
    // Only a row without a base of its own needs these bytes: the second reading of the file
    // cannot supply them.
    if (!next->has_base)
      for (const playerdb::FieldLayout& d : kFields)
        if (fields.test(static_cast<std::size_t>(d.fld)))
          c.values.insert(c.values.end(), now->raw.begin() + d.offset,
                          now->raw.begin() + d.offset + static_cast<std::ptrdiff_t>(d.width()));
    if (c.stored_all) {
      // Its record, after the last one's, its fields, and their bytes as
      // edited and as checked.
      if (c.stored.empty()) c.stored.reserve(keep);
      // Seven bits a byte, the lowest first, the high bit set while more follow: a step of 300 is
      // stored as AC 02. The first edit has none before it and stores its record number itself.
      for (uint64_t step = c.edits == 0 ? next->n : next->n - c.last;; step >>= 7) {
        c.stored.push_back(static_cast<uint8_t>((step & 0x7F) | (step > 0x7F ? 0x80 : 0)));
        if (step <= 0x7F) break;
      }
      const uint32_t mask = static_cast<uint32_t>(fields.to_ulong());
      for (int k = 0; k < 4; ++k) c.stored.push_back(static_cast<uint8_t>(mask >> (8 * k)));
      for (const playerdb::FieldLayout& d : kFields) {
        if (!fields.test(static_cast<std::size_t>(d.fld))) continue;
        for (const Potions_Info* r : {static_cast<const Potions_Info*>(&next->edited), now})
          c.stored.insert(c.stored.end(), r->raw.begin() + d.offset,
                          r->raw.begin() + d.offset + static_cast<std::ptrdiff_t>(d.width()));
      }
      // Past `keep` the packed copy is given up for good, and CheckedEdits reads the file again.
      // The swap frees the memory, which clear() would hold on to.
      if (c.stored.size() > keep) {
        c.stored_all = false;
        std::vector<uint8_t>().swap(c.stored);
      }
    }
    if (c.edits++ == 0) c.first = next->n;
    c.last = next->n;
    // Holds up to one edit more than kSingleWrites, so a size above that limit shows that there
    // were too many.
    if (c.held.size() <= kSingleWrites) {
      c.held.push_back(*next);
      c.held.back().fields = fields;
      c.held.back().base = *now;
    }
  };
  if (!take_next()) {
    counted();
    return !out_of_order;
  }
  playerdb::Database db(clock, path, playerdb::OpenMode::ReadOnly);
  // The walk starts at the first row's record and passes over records that no row names.
  db.Walk(next->n, [&](uint64_t n, const Potions_Info& r) {
    if (n < next->n) return playerdb::Step::Next;
    rows.Checking(true);
    const FieldSet fields = Resolve(*next, r, rows);
    rows.Checking(false);
    checked(fields, &r);
    return take_next() ? playerdb::Step::Next : playerdb::Step::Stop;
  });
  // The records cut off the file since it was counted.
  while (next) {
    rows.Checking(true);
    rows.Problem("record " + std::to_string(next->n + 1) + ": " + NoRecord(next->n + 1));
    rows.Checking(false);
    // The null record is never read: with no fields set, `checked` returns before it uses it.
    checked(FieldSet{}, nullptr);
    take_next();
  }
  counted();
  return !out_of_order;
}

// The check of rows in any order: every row that may change its record is
// held, and they are checked in record order.
void CheckHeld(const ImportFile& f, Rows& rows, runtime::Clock& clock, const std::string& path,
               Checked& c) {
  FileRows file_rows(f, rows);
  std::vector<Pending>& pending = c.held;
  for (std::optional<Pending> p; (p = file_rows.Next());) pending.push_back(std::move(*p));
  c.given = file_rows.given();
  c.bytes = file_rows.bytes();
  std::sort(pending.begin(), pending.end(),
            [](const Pending& a, const Pending& b) { return a.n < b.n; });
  rows.Checking(true);
  if (!pending.empty()) {
    playerdb::Database db(clock, path, playerdb::OpenMode::ReadOnly);
    std::size_t k = 0;
    db.Walk(pending.front().n, [&](uint64_t n, const Potions_Info& r) {
      if (n == pending[k].n) {
        Pending& p = pending[k];
        p.fields = Resolve(p, r, rows);
        p.base = r;
        ++k;
      }
      return k == pending.size() ? playerdb::Step::Stop : playerdb::Step::Next;
    });
    for (; k < pending.size(); ++k) {
      rows.Problem("record " + std::to_string(pending[k].n + 1) + ": " +
                   NoRecord(pending[k].n + 1));
      pending[k].fields.reset();
    }
  }
  rows.Checking(false);
  // Rows that change nothing, and those whose record is gone, drop out here, so the count, first
  // and last below speak of real writes only.
  std::erase_if(pending, [](const Pending& p) { return p.fields.none(); });
  c.edits = pending.size();
  if (!pending.empty()) {
    c.first = pending.front().n;
    c.last = pending.back().n;
  }
}

}  // namespace

FileRows::FileRows(const ImportFile& f, Rows& rows)
    : src_(f.file, f.name, f.bytes), rows_(rows), format_(f.format) {
  // A spreadsheet saves its CSV with a UTF-8 byte-order mark in front.
  if (src_.Holds(2) && src_.text().substr(0, 3) == "\xEF\xBB\xBF") {
    // Counted as any other text: the mark fills the CSV's first line.
    objects_.Count(src_.text().substr(0, 3));
    lines_.Count(src_.text().substr(0, 3));
    // Taken before the first row is read, or the header's first name would begin with the mark and
    // "record" would not be found.
    src_.Take(3);
  }
  reader_ = f.format == Format::Json ? JsonRowReader(src_, rows_, objects_)
                                     : CsvRowReader(src_, rows_, lines_);
}

// A reader's Next takes one row and may leave nothing pending, as when the row had a problem; the
// loop then reads on. So at most one row waits here, and clearing after the front is moved out
// loses none.
std::optional<Pending> FileRows::Next() {
  std::vector<Pending>& pending = rows_.pending();
  while (pending.empty()) {
    if (reader_->Next()) continue;
    // The rest of the file, past a row that ends the reading.
    for (;;) {
      const std::string_view rest = src_.text();
      if (format_ == Format::Json)
        objects_.Count(rest);
      else
        lines_.Count(rest);
      src_.Take(rest.size());
      // Asked only after the text at hand is counted and taken, so that the last piece is counted
      // too.
      if (src_.at_end()) break;
      src_.More();
    }
    return std::nullopt;
  }
  std::optional<Pending> p = std::move(pending.front());
  pending.clear();
  return p;
}

Checked Check(const ImportFile& f, Rows& rows, runtime::Clock& clock, const std::string& path,
              std::size_t keep) {
  Checked c;
  if (CheckInOrder(f, rows, clock, path, keep, c)) return c;
  rows.Restart();
  // The broken-off merge has left marks, values and held edits behind; CheckHeld appends to `held`
  // and would mix them in. Marks stay empty after it, so its edits are to be had from `held`, not
  // through CheckedEdits.
  c = Checked{};
  c.in_order = false;
  c.stored_all = false;
  CheckHeld(f, rows, clock, path, c);
  return c;
}

CheckedEdits::CheckedEdits(const ImportFile& f, const Encoding& enc, uint64_t records,
                           const Checked& checked)
    : rows_(enc, records), checked_(checked) {
  if (!checked.stored_all) file_rows_.emplace(f, rows_);
}

// False means either the end or a file that no longer matches its check; `changed_` tells them
// apart. `value_` is an offset into `stored` when all was kept, else into `values`.
bool CheckedEdits::Next(Edit& e) {
  if (checked_.stored_all) {
    const std::vector<uint8_t>& s = checked_.stored;
    if (value_ >= s.size()) return false;
    // Undoes the packing in CheckInOrder: AC 02 gives 44 + (2 << 7) = 300. Number, mask and field
    // bytes must be read in just the order they were written.
    uint64_t step = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = s[value_++];
      step |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    e = Edit{};
    e.n = row_++ == 0 ? step : last_ + step;
    last_ = e.n;
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) mask |= static_cast<uint32_t>(s[value_++]) << (8 * k);
    e.fields = FieldSet(mask);
    for (const playerdb::FieldLayout& d : kFields) {
      if (!e.fields.test(static_cast<std::size_t>(d.fld))) continue;
      for (Potions_Info* r : {&e.edited, &e.base}) {
        std::memcpy(r->raw.data() + d.offset, s.data() + value_, d.width());
        value_ += d.width();
      }
    }
    return true;
  }
  while (!changed_ && !ended_) {
    std::optional<Pending> p = file_rows_->Next();
    if (!p) {
      ended_ = true;
      // Fewer rows than were checked is a change as well, though each one read did match.
      changed_ = row_ != checked_.marks.size() || rows_.problems() != 0;
      break;
    }
    if (row_ >= checked_.marks.size() || Mark(*p) != checked_.marks[row_] ||
        rows_.problems() != 0) {
      changed_ = true;
      break;
    }
    const FieldSet fields(checked_.fields[row_++]);
    // No bytes were put in `values` for such a row, so `value_` stays where it is.
    if (fields.none()) continue;
    if (!p->has_base) {
      // The record as checked, in the fields to write; the rest is not
      // looked at.
      p->base = Potions_Info{};
      for (const playerdb::FieldLayout& d : kFields) {
        if (!fields.test(static_cast<std::size_t>(d.fld))) continue;
        std::memcpy(p->base.raw.data() + d.offset, checked_.values.data() + value_, d.width());
        value_ += d.width();
      }
    }
    p->fields = fields;
    e = std::move(*p);
    return true;
  }
  return false;
}

// The edit of record `n`, or null if it has none. Two batches are kept, so a caller may step back
// into the one before; anything older is gone and gives null. The pointer is into a batch, which a
// later refill may reuse.
const Edit* EditBatches::Find(uint64_t n) {
  Batch* in = nullptr;
  for (Batch* b : {&now_, &before_})
    if (n >= b->first && n < b->end) in = b;
  if (in == nullptr) {
    if (n < now_.end) return nullptr;
    // The older batch is the one overwritten. The new one starts at `n` itself: with batches of
    // 100 records, asking for 250 covers 250 to 349.
    std::swap(now_, before_);
    now_.first = n;
    now_.end = n + playerdb::kUpdateBatchRecords;
    now_.edits.clear();
    for (;;) {
      if (!ahead_) {
        Edit e;
        if (!edits_.Next(e)) break;
        ahead_ = std::move(e);
      }
      // The first edit past the batch waits in `ahead_` for a later refill, since `edits_` cannot
      // give it twice. Edits before `n` are dropped.
      if (ahead_->n >= now_.end) break;
      if (ahead_->n >= n) now_.edits.push_back(*ahead_);
      ahead_.reset();
    }
    in = &now_;
  }
  const auto it = std::lower_bound(in->edits.begin(), in->edits.end(), n,
                                   [](const Edit& e, uint64_t m) { return e.n < m; });
  return it != in->edits.end() && it->n == n ? &*it : nullptr;
}

}  // namespace vaskdb::importing
