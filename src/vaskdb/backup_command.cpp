// backup and restore: a copy of the database taken under the lock, and
// the records of such a copy written back.
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "lordlock/lordlock.h"
#include "playerdb/journal.h"
#include "runtime/errors.h"
#include "runtime/file.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"

namespace vaskdb {

namespace {

using playerdb::kRecordSize;
using playerdb::Potions_Info;

using runtime::DirectoryOf;
using runtime::LastComponent;

// A name of the journal's: EXPTRADE.JNL, its older parts EXPTRADE.JN1 to
// .JN9, and whatever a rotation makes of one of them on its way out (the
// part it replaces is first renamed to its name and "~", then removed), so
// any name that begins with a part's, in any letter case.
bool JournalsName(const std::string& db, const std::string& name) {
  std::string stem = LastComponent(playerdb::JournalPath(db));
  stem.resize(stem.size() - 1);  // "EXPTRADE.JN"
  if (name.size() <= stem.size() || !runtime::SameIgnoringCase(name.substr(0, stem.size()), stem))
    return false;
  const char c = name[stem.size()];
  return c == 'L' || c == 'l' || (c >= '1' && c <= '9');
}

// FILE is never the database, its lock or its journal: not the same file,
// and not, beside the database, a name that is one of theirs in any
// letter case (the lock and the database are found in any case).
void CheckTarget(const std::string& db, const std::string& file) {
  runtime::FileInfo fst, dst;
  if (runtime::Status(file, fst) == 0) {
    if (fst.kind == runtime::FileKind::Directory)
      throw UsageError("backup: " + runtime::ShownPath(file) + " is a directory");
    if (runtime::Status(db, dst) == 0 && runtime::SameFile(fst, dst))
      throw UsageError("backup: " + runtime::ShownPath(file) + " is the database itself");
  }
  runtime::FileInfo fdir, ddir;
  if (const int err = runtime::Status(DirectoryOf(file), fdir); err != 0)
    runtime::ThrowErrno(err, runtime::Op::Stat, "backup", DirectoryOf(file));
  if (runtime::Status(DirectoryOf(db), ddir) != 0 || !runtime::SameFile(fdir, ddir)) return;
  const std::string name = LastComponent(file);
  const char* whose = runtime::SameIgnoringCase(name, LastComponent(db)) ? "own file"
                      : runtime::SameIgnoringCase(name, lordlock::LockName(LastComponent(db)))
                          ? "lock"
                      : JournalsName(db, name) ? "journal"
                                               : nullptr;
  if (whose != nullptr)
    throw UsageError("backup: " + runtime::ShownPath(file) + " is the name of the database's " +
                     whose);
}

// A backup file's records, read a batch at a time as the restore walks
// them, so that a backup of any size takes little memory. A file that holds
// none, or a partial one, is no backup.
class BackupFile {
 public:
  explicit BackupFile(const std::string& file)
      : name_(file), file_(runtime::OpenToRead(file, true)) {
    if (file_.error != 0)
      throw UsageError("restore: " + runtime::ShownPath(file) + ": " +
                       runtime::OpenFailure(file_.error, true));
    if (!file_.regular)
      throw UsageError("restore: " + runtime::ShownPath(file) + " is no regular file");
    const std::string nothing = "; nothing written";
    if (file_.size == 0)
      throw UsageError("restore: " + runtime::ShownPath(file) + " is empty: it holds no record" +
                       nothing);
    if (file_.size % kRecordSize != 0)
      throw UsageError("restore: " + runtime::ShownPath(file) +
                       " does not hold whole records: " + std::to_string(file_.size) +
                       " bytes is no multiple of " + std::to_string(kRecordSize) + nothing);
  }

  // Whole records, as the file was opened.
  uint64_t records() const { return file_.size / kRecordSize; }

  // Record `n` (below records()): from the batch read last, which holds
  // the records of the walk's batch, or from the batch read from `n` on.
  const Potions_Info& operator[](uint64_t n) {
    if (n >= first_ && n - first_ < held_) return batch_[n - first_];
    return *Read(n, std::min(kBatch, records() - n));
  }

  // Records `n` to `n + count - 1`, read anew, straight into the one
  // buffer that every batch reuses.
  const Potions_Info* Read(uint64_t n, uint64_t count) {
    held_ = 0;  // until the read is whole
    if (batch_.size() < count) batch_.resize(static_cast<std::size_t>(count));
    uint64_t got = 0;
    if (const int err = runtime::ReadOpenedInto(file_, batch_.data(), count * kRecordSize,
                                                n * kRecordSize, got);
        err != 0)
      throw UsageError("restore: " + runtime::ShownPath(name_) + ": " + std::strerror(err));
    if (got != count * kRecordSize)
      throw UsageError("restore: " + runtime::ShownPath(name_) +
                       " was cut short while it was read");
    first_ = n;
    held_ = count;
    return batch_.data();
  }

 private:
  static constexpr uint64_t kBatch = playerdb::kUpdateBatchRecords;
  const std::string& name_;
  runtime::FileToRead file_;
  uint64_t first_ = 0, held_ = 0;  // the records batch_ holds
  std::vector<Potions_Info> batch_;
};

std::string Records(uint64_t a, uint64_t b) {
  return a == b ? "record " + std::to_string(a)
                : "records " + std::to_string(a) + "-" + std::to_string(b);
}

}  // namespace

int Backup(Context& ctx, const std::string& path, const std::string& file) {
  CheckTarget(path, file);
  runtime::FileInfo dst;
  const uint32_t mode = runtime::Status(path, dst) == 0 ? (dst.permissions & 0666) : 0644;
  playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
  std::vector<uint8_t> bytes;
  uint64_t holds = 0, records = 0;
  // A file that fits in one batch is copied in one hold; the walk's look
  // for records appended after it is not taken.
  db.Walk(
      0,
      [&](uint64_t, const Potions_Info& r) {
        bytes.insert(bytes.end(), r.raw.begin(), r.raw.end());
        ++records;
        return playerdb::Step::Next;
      },
      [&] { return holds++ == 0 || records == (holds - 1) * playerdb::kBatchRecords; });
  const uint64_t batches = (records + playerdb::kBatchRecords - 1) / playerdb::kBatchRecords;
  // FILE is the old copy or the whole new one, never a part.
  runtime::ReplaceWhole(file, bytes, mode, "backup");
  if (batches > 1)
    ctx.err.Put("vaskdb: backup: the database is larger than one batch of " +
                std::to_string(playerdb::kBatchRecords) + " records: it was copied in " +
                std::to_string(batches) +
                " lock holds, and the copy is consistent only within each batch\n");
  ctx.out.Put("backup: " + std::to_string(records) + " records copied to " +
              runtime::ShownPath(file) + "\n");
  return kDone;
}

int Restore(Context& ctx, const std::string& path, const Invocation& inv) {
  BackupFile backup(inv.file);
  const uint64_t have = backup.records();
  uint64_t seen = 0, differing = 0;
  std::string& out = ctx.out.buf();
  auto tell = [&](uint64_t n, const Potions_Info& now) {
    if (!AppendChanges(out, ctx.enc, n + 1, now, backup[n])) {
      out += "record ";
      out += std::to_string(n + 1);
      out += n < seen ? ": the bytes after a name's end" : ": every value zero or empty";
    }
    out += '\n';
    ctx.out.Written();
  };
  // The backup's records past the database's end (a file cut or emptied
  // since) go back at the end, `back` of them; never after a partial record.
  uint64_t back = 0, told = 0;  // `told` of them told
  bool partial_end = false;
  if (!inv.yes) {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    db.Walk(0, [&](uint64_t n, const Potions_Info& r) {
      seen = n + 1;
      if (n < have && r != backup[n]) {
        ++differing;
        tell(n, r);
      }
      return playerdb::Step::Next;
    });
    partial_end = db.Bytes() % kRecordSize != 0;
    if (have > seen && !partial_end) back = have - seen;
  } else {
    playerdb::Database db = ChangingDatabase(ctx, path);
    // All or nothing: records the file cannot take back, behind a partial
    // record at its end, refuse the restore before anything is written.
    const uint64_t bytes = db.Bytes();
    if (bytes % kRecordSize != 0 && have > bytes / kRecordSize) {
      out += "restore: nothing written: " + Records(bytes / kRecordSize + 1, have) +
             " of the backup past the database's end cannot be written back, the database "
             "ends in a partial record\n";
      ctx.out.Written();
      return kRefused;
    }
    db.UpdateWalk(
        0,
        [&](uint64_t n, Potions_Info& r) {
          if (n >= have || r == backup[n]) return false;
          r = backup[n];
          return true;
        },
        {},
        [&](const playerdb::UpdatedBatch& batch) {
          seen = batch.first + batch.records;
          for (const playerdb::UpdatedBatch::Record& w : batch.written) tell(w.n, w.before);
          differing += batch.written.size();
        });
    partial_end = db.Bytes() % kRecordSize != 0;
    // The records of each batch written are told before the next is read,
    // in the pause between two holds, from the batch they were written from.
    if (have > seen && !partial_end)
      back = db.Append(seen, have - seen, [&](uint64_t done, uint64_t n) {
        for (; told < done; ++told) tell(seen + told, Potions_Info{});
        return backup.Read(seen + done, n);
      });
  }
  for (; told < back; ++told) tell(seen + told, Potions_Info{});
  differing += back;
  const std::string past_end = " of the backup past the database's end ";
  if (back > 0)
    out += Records(seen + 1, seen + back) + past_end +
           (inv.yes ? "written back\n" : "would be written back\n");
  const bool left = seen + back < have;
  if (left)
    out += Records(seen + back + 1, have) + past_end +
           (partial_end ? "cannot be written back: the database ends in a partial record\n"
                        : "not written: the database's end moved meanwhile; restore again\n");
  if (seen > have) out += Records(have + 1, seen) + " past the backup's end left as they are\n";
  if (partial_end && seen >= have)
    out += "the partial record at the database's end left as it is\n";
  const bool same = differing == 0 && seen == have && !partial_end;
  out += "restore: " + std::to_string(differing) + (differing == 1 ? " record " : " records ") +
         (inv.yes         ? "written"
          : differing > 0 ? "would change; give --yes to write them"
          : same          ? "would change: the database is as the backup"
                          : "would change") +
         "\n";
  ctx.out.Written();
  return left || (!inv.yes && differing > 0) ? kRefused : kDone;
}

}  // namespace vaskdb
