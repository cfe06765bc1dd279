// import: vaskdb's own export, edited, taken back. Every value is checked
// before anything is written. A row with its base (the record as exported)
// writes only the cells that differ from it, so the game's progress since
// the export is kept; a row without one, made by hand, writes the cells
// that differ from the file. Each record is merged as the editor's write is.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import_pass.h"
#include "import_reader.h"
#include "import_rows.h"
#include "internal.h"
#include "runtime/files.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"

namespace vaskdb {

namespace {

using importing::Checked;
using importing::CheckedEdits;
using importing::Edit;
using importing::EditBatches;
using importing::ImportFile;
using importing::IsJsonSpace;
using importing::kListedProblems;
using importing::kSingleWrites;
using importing::Plural;
using importing::Rows;
using importing::Shown;
using importing::Source;
using importing::StillAsChecked;
using playerdb::FieldLayout;
using playerdb::FieldSet;
using playerdb::Potions_Info;
using playerdb::Value;

// The largest file taken: this much for each record of the database, and
// the allowance on top. An export takes under 1 KB a record.
constexpr uint64_t kBytesPerRecord = 4096;
constexpr uint64_t kBytesAllowance = 1u << 20;

}  // namespace

int Import(Context& ctx, const std::string& path, const Invocation& inv) {
  const runtime::FileToRead file = runtime::OpenToRead(inv.file, true);
  if (file.error != 0)
    throw UsageError("import: " + runtime::ShownPath(inv.file) + ": " +
                     runtime::OpenFailure(file.error, true));
  if (!file.regular)
    throw UsageError("import: " + runtime::ShownPath(inv.file) + " is no regular file");
  uint64_t records = 0;
  {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    records = db.Count();
  }
  const uint64_t most = records * kBytesPerRecord + kBytesAllowance;
  auto too_large = [&](uint64_t bytes) {
    return UsageError("import: " + runtime::ShownPath(inv.file) + " is " + std::to_string(bytes) +
                      " bytes, more than the " + std::to_string(most) +
                      " taken for a database of " + Plural(records, "record", "records") +
                      " (4 KB a record and 1 MB): nothing read");
  };
  if (file.size > most) throw too_large(file.size);
  Format format = inv.format;
  if (!inv.format_given) {
    // Without --format the file says: an export in JSON starts with '['.
    Source src(file, inv.file, most + 1);
    // A spreadsheet saves its CSV with a UTF-8 byte-order mark in front.
    if (src.Holds(2) && src.text().substr(0, 3) == "\xEF\xBB\xBF") src.Take(3);
    std::size_t first = 0;
    while (src.Holds(first) && IsJsonSpace(src.text()[first])) ++first;
    format = src.Holds(first) && (src.text()[first] == '[' || src.text()[first] == '{')
                 ? Format::Json
                 : Format::Csv;
  }
  // The rows are counted as they are checked: a file that holds more than
  // the database is refused for that, whatever else is wrong with it.
  const ImportFile whole{file, inv.file, most + 1, format};
  Rows rows(ctx.enc, records);
  const Checked checked = importing::Check(whole, rows, ctx.clock, path);
  if (checked.bytes > most) throw too_large(checked.bytes);
  if (checked.given > records)
    throw UsageError("import: " + runtime::ShownPath(inv.file) + " holds " +
                     Plural(checked.given, "row", "rows") + ", more than the " +
                     Plural(records, "record", "records") + " of the database: nothing read");
  const ImportFile f{file, inv.file, checked.bytes, format};
  if (rows.problems() != 0) {
    const std::vector<std::string> listed = rows.listed();
    for (const std::string& p : listed) ctx.err.Put("vaskdb: import: " + p + "\n");
    if (rows.problems() > listed.size())
      ctx.err.Put("vaskdb: import: and " + std::to_string(rows.problems() - listed.size()) +
                  " more\n");
    ctx.err.Put("vaskdb: import: nothing written: " +
                Plural(rows.problems(), "problem", "problems") + "\n");
    return kRefused;
  }

  // The edits, in record order: those held, or the file read again.
  std::optional<CheckedEdits> again;
  if (!checked.all_held()) again.emplace(f, ctx.enc, records, checked);
  const auto changed_since = [&] {
    ctx.err.Put("vaskdb: import: " + runtime::ShownPath(inv.file) +
                " changed after it was checked: nothing of it was written from there on\n");
  };

  std::string& out = ctx.out.buf();
  if (inv.dry_run) {
    const auto describe = [&](const Edit& e) {
      // An edit whose values are all the database's still has its line.
      if (!AppendChanges(out, ctx.enc, e.n + 1, e.base,
                         playerdb::PutIn(e.base, e.edited, e.fields)))
        out += "record " + std::to_string(e.n + 1) + ":";
      out += '\n';
      ctx.out.Written();
    };
    if (!again) {
      for (const Edit& e : checked.held) describe(e);
    } else {
      for (Edit e; again->Next(e);) describe(e);
      if (again->changed()) {
        changed_since();
        return kRefused;
      }
    }
    if (rows.without_base() != 0)
      out += "import: " +
             (rows.without_base() == 1 ? std::string("1 row has no base: each value in it")
                                       : std::to_string(rows.without_base()) +
                                             " rows have no base: each value in them") +
             " that differs from the database is written\n";
    out += "import: " + Plural(checked.edits, "record", "records") + " would change\n";
    return kDone;
  }

  playerdb::Database db = ChangingDatabase(ctx, path);
  int rc = kDone;
  uint64_t written = 0;
  uint64_t overtaken = 0;  // fields the game changed between the check and the write
  auto tell = [&](const Edit& e, const Potions_Info& before, const Potions_Info& after) {
    if (AppendChanges(out, ctx.enc, e.n + 1, before, after)) {
      out += '\n';
      ctx.out.Written();
      ++written;
    }
    for (const FieldLayout& d : playerdb::kFields) {
      if (e.fields.test(static_cast<std::size_t>(d.fld)) &&
          !importing::SameIn(after, e.edited, d)) {
        const Value v = playerdb::ValueOf(after, d);
        if (++overtaken <= kListedProblems)
          ctx.err.Put("vaskdb: import: record " + std::to_string(e.n + 1) + ": " + d.name +
                      " changed to " + Shown(ctx.enc, d, v) + " meanwhile: not written\n");
        rc = kRefused;
      }
    }
  };
  if (checked.edits <= kSingleWrites) {
    for (const Edit& e : checked.held) {
      Potions_Info before;
      const auto after = db.Update(e.n, [&](Potions_Info& r) {
        before = r;
        r = playerdb::PutIn(r, e.edited, StillAsChecked(r, e));
      });
      if (!after) {
        ctx.err.Put("vaskdb: import: " + NoRecord(e.n + 1) + " any more: not written\n");
        rc = kRefused;
        continue;
      }
      tell(e, before, *after);
    }
  } else {
    const std::vector<Edit>& edits = checked.held;
    std::optional<EditBatches> batches;
    if (again) batches.emplace(*again);
    auto edit_of = [&](uint64_t n) -> const Edit* {
      if (batches) return batches->Find(n);
      const auto it = std::lower_bound(edits.begin(), edits.end(), n,
                                       [](const Edit& e, uint64_t m) { return e.n < m; });
      return it != edits.end() && it->n == n ? &*it : nullptr;
    };
    uint64_t reached = 0;
    db.UpdateWalk(
        checked.first,
        [&](uint64_t n, Potions_Info& r) {
          const Edit* e = edit_of(n);
          if (e == nullptr) return false;
          const FieldSet keep = StillAsChecked(r, *e);
          if (keep.none()) return false;
          r = playerdb::PutIn(r, e->edited, keep);
          return true;
        },
        [&] { return reached < checked.last && !(again && again->changed()); },
        [&](const playerdb::UpdatedBatch& batch) {
          reached = batch.first + batch.records - 1;
          for (const playerdb::UpdatedBatch::Record& w : batch.written)
            tell(*edit_of(w.n), w.before, w.after);
        });
    if (again && again->changed()) changed_since();
    if (written < checked.edits) {
      ctx.err.Put("vaskdb: import: " + std::to_string(checked.edits - written) +
                  " records were cut off the file or changed meanwhile: not written\n");
      rc = kRefused;
    }
  }
  if (overtaken > kListedProblems)
    ctx.err.Put("vaskdb: import: and " + std::to_string(overtaken - kListedProblems) +
                " more changed meanwhile: not written\n");
  out += "import: " + Plural(written, "record", "records") + " changed\n";
  return rc;
}

}  // namespace vaskdb
