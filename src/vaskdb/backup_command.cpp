// backup and restore: a copy of the database taken under the lock, and
// the records of such a copy written back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "lordlock/lordlock.h"
#include "playerdb/journal.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "vaskdb/commands.h"

namespace vaskdb {

namespace {

using playerdb::kRecordSize;
using playerdb::Potions_Info;

using runtime::DirectoryOf;
using runtime::LastComponent;

// Device and inode together identify a file, so two different paths, a hard link or a followed
// symbolic link to one file compare as equal.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// FILE is never the database, its lock or its journal: not the same file,
// and not, beside the database, a name that is one of theirs in any
// letter case (the lock and the database are found in any case).
void CheckTarget(const std::string& db, const std::string& file) {
  struct stat fst {
  }, dst{};
  // A FILE that does not exist yet passes this block, since there is nothing to compare. stat
  // follows symbolic links, so a link that leads to the database is refused as well.
  if (::stat(file.c_str(), &fst) == 0) {
    if (S_ISDIR(fst.st_mode)) throw UsageError("backup: " + file + " is a directory");
    if (::stat(db.c_str(), &dst) == 0 && SameFile(fst, dst))
      throw UsageError("backup: " + file + " is the database itself");
  }
  struct stat fdir {
  }, ddir{};
  // FILE may be new but its directory must exist, because the temporary file is created there.
  if (::stat(DirectoryOf(file).c_str(), &fdir) != 0)
    runtime::ThrowErrno(errno, runtime::Op::kStat, "backup", DirectoryOf(file));
  // In another directory a name like the journal's does no harm, so the names are compared only
  // when both directories are the same one.
  if (::stat(DirectoryOf(db).c_str(), &ddir) != 0 || !SameFile(fdir, ddir)) return;
  const std::string lock = lordlock::LockName(LastComponent(db));
  // The names count even when no such file exists yet: beside EXPTRADE.DAT, `exptrade.jnl` is
  // refused before any journal has been written.
  const std::string name = LastComponent(file);
  for (const std::string& theirs :
       {LastComponent(db), lock, LastComponent(playerdb::JournalPath(db)),
        LastComponent(playerdb::OldJournalPath(db))})
    if (runtime::SameIgnoringCase(name, theirs))
      throw UsageError("backup: " + file + " is the name of the database's " +
                       (theirs == lock                ? "lock"
                        : theirs == LastComponent(db) ? "own file"
                                                      : "journal"));
}

// Writes `bytes` to a new file beside `file` and renames it into place, so
// FILE is the old copy or the whole new one, never a part.
void WriteReplacing(const std::string& file, const std::vector<uint8_t>& bytes, mode_t mode) {
  // The temporary file shares FILE's directory because rename cannot move a file to another file
  // system. For `b.dat` its name is `.b.dat.` and six characters that mkstemp fills in within this
  // string, so later calls see the real name.
  std::string tmp = DirectoryOf(file) + "/." + LastComponent(file) + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) runtime::ThrowErrno(errno, runtime::Op::kCreate, "backup", tmp);
  // The error number comes in as an argument, read before close and unlink can change errno. The
  // message names FILE, not the temporary file.
  auto fail = [&](int err, runtime::Op op) {
    ::close(fd);
    ::unlink(tmp.c_str());
    runtime::ThrowErrno(err, op, "backup", file);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than offered: if 600 of 1000 go out, the next turn offers the
    // other 400. An interrupted call is repeated, and a write of nothing is reported as a full
    // disk, so the loop cannot spin.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC, runtime::Op::kWrite);
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file for its owner alone, so the wanted permissions are set here; fchmod
  // is not subject to the umask.
  if (::fchmod(fd, mode) != 0) fail(errno, runtime::Op::kOther);
  // The data must reach the disk before the rename, or a crash could leave FILE's name on an
  // incomplete copy.
  if (::fsync(fd) != 0) fail(errno, runtime::Op::kWrite);
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    runtime::ThrowErrno(errno, runtime::Op::kClose, "backup", file);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    // Saved first, because the unlink may set errno itself.
    const int err = errno;
    ::unlink(tmp.c_str());
    runtime::ThrowErrno(err, runtime::Op::kOther, "backup", file);
  }
}

// The whole records of a backup file.
std::vector<Potions_Info> ReadBackup(const std::string& file, std::string& why) {
  std::vector<Potions_Info> out;
  const runtime::WholeFile f = runtime::ReadWholeFile(file, true);
  if (f.error != 0) throw UsageError("restore: " + file + ": " + std::strerror(f.error));
  if (!f.regular) throw UsageError("restore: " + file + " is no regular file");
  // An empty file passes as a backup of zero records. A bad length is told through `why`, which
  // Restore turns into a refusal, while an unreadable file throws a usage error.
  if (f.bytes.size() % kRecordSize != 0) {
    why = file + " does not hold whole records: " + std::to_string(f.bytes.size()) +
          " bytes is no multiple of " + std::to_string(kRecordSize);
    return out;
  }
  out.resize(f.bytes.size() / kRecordSize);
  for (std::size_t i = 0; i < out.size(); ++i)
    std::memcpy(out[i].raw.data(), f.bytes.data() + i * kRecordSize, kRecordSize);
  return out;
}

std::string Records(uint64_t a, uint64_t b) {
  return a == b ? "record " + std::to_string(a)
                : "records " + std::to_string(a) + "-" + std::to_string(b);
}

}  // namespace

int Backup(Context& ctx, const std::string& path, const std::string& file) {
  CheckTarget(path, file);
  struct stat dst {};
  // The copy gets the database's read and write permissions without execute or special bits: 0750
  // becomes 0640.
  const mode_t mode = ::stat(path.c_str(), &dst) == 0 ? (dst.st_mode & 0666) : 0644;
  playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
  // All records are gathered in memory before FILE is touched, so a failed read leaves an older
  // backup as it was.
  std::vector<uint8_t> bytes;
  // The last callback agrees to another hold only while the earlier ones came back full. If a
  // batch were 100 records, 250 records would end it after three holds, since 250 is not 300.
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
  // Rounds up: with batches of 100, 250 records make 3 and an empty database makes 0.
  const uint64_t batches = (records + playerdb::kBatchRecords - 1) / playerdb::kBatchRecords;
  WriteReplacing(file, bytes, mode);
  if (batches > 1)
    ctx.err.Put("vaskdb: backup: the database is larger than one batch of " +
                std::to_string(playerdb::kBatchRecords) + " records: it was copied in " +
                std::to_string(batches) +
                " lock holds, and the copy is consistent only within each batch\n");
  ctx.out.Put("backup: " + std::to_string(records) + " records copied to " + file + "\n");
  return kDone;
}

int Restore(Context& ctx, const std::string& path, const Invocation& inv) {
  std::string why;
  const std::vector<Potions_Info> backup = ReadBackup(inv.file, why);
  if (!why.empty()) {
    ctx.err.Put("vaskdb: restore: " + why + "; nothing written\n");
    return kRefused;
  }
  const uint64_t have = backup.size();
  uint64_t seen = 0, differing = 0;
  std::string& out = ctx.out.buf();
  auto tell = [&](uint64_t n, const Potions_Info& now) {
    // `now` is the record before the restore. The list can be empty although the records differ,
    // when the difference lies in bytes that belong to no field's value.
    std::vector<playerdb::FieldChange> changes = playerdb::Changes(now, backup[n]);
    if (changes.empty())
      out += "record " + std::to_string(n + 1) + ": the bytes after a name's end\n";
    else
      out += DescribeChanges(ctx.enc, n + 1, changes) + "\n";
    ctx.out.Written();
  };
  if (!inv.yes) {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    db.Walk(0, [&](uint64_t n, const Potions_Info& r) {
      seen = n + 1;
      // The bound is tested first, because the database may hold more records than the backup.
      if (n < have && r != backup[n]) {
        ++differing;
        tell(n, r);
      }
      return playerdb::Step::Next;
    });
  } else {
    playerdb::Database db = ChangingDatabase(ctx, path);
    db.UpdateWalk(
        0,
        [&](uint64_t n, Potions_Info& r) {
          // Returning false leaves the record alone, so equal records and those past the backup's
          // end are not rewritten.
          if (n >= have || r == backup[n]) return false;
          r = backup[n];
          return true;
        },
        {},
        [&](const playerdb::UpdatedBatch& batch) {
          // Reporting waits for the finished batch, which carries each written record's old
          // contents. A batch that starts at 200 and holds 50 records makes `seen` 250.
          seen = batch.first + batch.records;
          for (const playerdb::UpdatedBatch::Record& w : batch.written) tell(w.n, w.before);
          differing += batch.written.size();
        });
  }
  // With 10 records in the backup and 12 in the database this names records 11-12. The reverse
  // case is told below; restore neither shortens nor extends the database.
  if (seen > have) out += Records(have + 1, seen) + " past the backup's end left as they are\n";
  if (have > seen)
    out += Records(seen + 1, have) + " of the backup past the database's end not written\n";
  out += "restore: " + std::to_string(differing) + (differing == 1 ? " record " : " records ") +
         (inv.yes          ? "written"
          : differing == 0 ? "would change: the database is as the backup"
                           : "would change; give --yes to write them") +
         "\n";
  ctx.out.Written();
  // A preview that finds differences exits as refused, so a script can use it as a comparison.
  return !inv.yes && differing > 0 ? kRefused : kDone;
}

}  // namespace vaskdb
