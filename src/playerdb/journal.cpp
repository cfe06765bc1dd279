#include "playerdb/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "playerdb/journal_identity.h"
#include "playerdb/journal_reader.h"
#include "runtime/file.h"
#include "runtime/files.h"
#include "runtime/paths.h"

namespace playerdb {

namespace {

// `db_path` with its extension, if its last component has one, put as
// `ext`, or else `ext` added.
std::string WithExtension(const std::string& db_path, const char* ext) {
  const std::size_t base = db_path.size() - runtime::LastComponent(db_path).size();
  const std::size_t dot = db_path.find_last_of('.');
  if (dot == std::string::npos || dot < base) return db_path + "." + ext;
  return db_path.substr(0, dot + 1) + ext;
}

using runtime::Access;
using runtime::Links;

bool WriteAll(const runtime::File& file, std::string_view s, std::string& why) {
  std::size_t done = 0;
  while (done < s.size()) {
    int err = 0;
    const std::ptrdiff_t n = runtime::Write(file, s.data() + done, s.size() - done, err);
    if (n < 0 && err == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? std::strerror(err) : "nothing written";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string JournalPath(const std::string& db_path) {
  return WithExtension(db_path, "JNL");
}
std::string JournalPartPath(const std::string& db_path, int part) {
  const char ext[] = {'J', 'N', static_cast<char>('0' + part), '\0'};
  return WithExtension(db_path, ext);
}
std::string OldJournalPath(const std::string& db_path) {
  return JournalPartPath(db_path, 1);
}

void AddDropped(Dropped& into, const Dropped& later) {
  if (into.entries == 0 || later.first < into.first) into.first = later.first;
  into.entries += later.entries;
  into.oldest_kept = later.oldest_kept;
  into.oldest_time = later.oldest_time;
}

Journal::Journal(std::string program, std::function<void(const JournalNotice&)> told)
    : program_(std::move(program)), told_(std::move(told)) {}

Journal::~Journal() {
  HoldEnd();
}

void Journal::Identify() {
  if (identified_) return;
  user_ = UserName();
  host_ = HostName();
  identified_ = true;
}

void Journal::SetDatabase(const std::string& db_path) {
  Identify();
  std::string path = JournalPath(db_path);
  if (path != path_) known_.valid = false;
  path_ = std::move(path);
  parts_.clear();
  for (int part = 1; part <= kJournalParts; ++part)
    parts_.push_back(JournalPartPath(db_path, part));
  aside_path_ = parts_.back() + "~";
}

void Journal::Trouble(const std::string& why) {
  if (told_once_) return;
  told_once_ = true;
  if (told_) told_({why, std::nullopt});
}

// The journal, opened as the database is: a regular file, never through a
// symbolic link, and no wait on a FIFO someone put in its place.
bool Journal::Open(std::string& why) {
  const auto fail = [&](const std::string& reason) {
    why = path_ + ": " + reason;
    file_.CloseQuietly();
    known_.valid = false;
    return false;
  };
  for (int round = 0; round < 2; ++round) {
    int err = runtime::OpenExisting(path_, Access::Append, Links::Refuse, file_);
    bool created = false;
    if (err == ENOENT) {
      err = runtime::CreateNew(path_, Access::Append, file_);
      created = err == 0;
    }
    if (err != 0) return fail(runtime::OpenFailure(err, false));
    runtime::FileInfo st;
    if (runtime::Info(file_, st) != 0 || st.kind != runtime::FileKind::Regular)
      return fail("not a regular file");
    // Another name of the same file may be anyone's file, linked here where
    // the system lets anyone link: appending would write into it.
    if (st.links != 1)
      return fail("the file has " + std::to_string(st.links) +
                  " links (a hard link to it elsewhere), not written");
    // A new one is made readable by every node's user whatever the umask,
    // as the lock is; under the usual umask it already is.
    if (created && st.permissions != 0644 && (err = runtime::SetPermissions(file_, 0644)) != 0)
      return fail(std::strerror(err));
    const uint64_t size = st.size;
    end_ = size;
    if (size > limit_ && round == 0) {
      // Past the limit: it becomes the newest older part, each older one
      // moves one place back, and a new one starts. The last part is first
      // moved aside, and looked at and removed after the hold; each move is
      // onto a name left free: a rename onto an existing file makes ext4
      // write the renamed file's data out before it returns, milliseconds in
      // the hold for 8 MB.
      file_.CloseQuietly();
      known_.valid = false;
      runtime::File out;
      runtime::OpenExisting(parts_.back(), Access::Read, Links::Refuse, out);
      if (runtime::Rename(parts_.back(), aside_path_) == 0 && !remove_aside_) {
        remove_aside_ = true;
        aside_ = std::move(out);
      } else {
        out.CloseQuietly();
      }
      for (std::size_t k = parts_.size() - 1; k > 0; --k) runtime::Rename(parts_[k - 1], parts_[k]);
      if (const int moved = runtime::Rename(path_, parts_[0]); moved != 0)
        return fail(std::strerror(moved));
      continue;
    }
    if (known_.valid && known_ == Known::Of(st)) {
      // The very file this left after its last write, as it left it: nobody
      // appended to it, rotated it or put another in its place since, so
      // its end is known without reading it.
      torn_end_ = false;
      return true;
    }
    std::optional<uint64_t> last = LastSeq(file_, size, &torn_end_);
    // No whole line (a new journal, or one that holds only a torn line or
    // damage): the numbers go on from the newest older part that has one.
    for (std::size_t k = 0; !last && k < parts_.size(); ++k) {
      runtime::File old;
      if (runtime::OpenExisting(parts_[k], Access::Read, Links::Refuse, old) != 0) continue;
      runtime::FileInfo ost;
      if (runtime::Info(old, ost) == 0 && ost.kind == runtime::FileKind::Regular)
        last = LastSeq(old, ost.size, nullptr);
    }
    if (last && *last >= kMaxSeq)
      return fail("no sequence number is left after #" + std::to_string(*last));
    next_seq_ = last ? *last + 1 : 1;
    return true;
  }
  return true;
}

Journal::Known Journal::Known::Of(const runtime::FileInfo& info) {
  return {true, info.volume, info.index, info.size, info.change_ns};
}

void Journal::Start(JournalBatch& lines) {
  try {
    lines.Start({next_seq_, NowIso(), program_, user_, host_}, undoes_);
  } catch (...) {
    lines.Lose();  // out of memory: told at the commit
  }
}

// The lines of one write of the database go in one write of the journal,
// ahead of it: a kill between the two leaves lines the file does not bear
// out, never a change without its line. A write here that fails is told as
// trouble and the change goes ahead, as with a journal that cannot be opened.
void Journal::Commit(JournalBatch& batch) {
  ahead_ = false;
  if (path_.empty() || (batch.lines() == 0 && !batch.lost())) return;
  // The change is made; the journal's own trouble must not undo that. No
  // line half made is written, nor a number given to one.
  if (batch.lost()) return Trouble(path_ + ": out of memory");
  std::string why;
  // Opened only for a write that makes a line.
  if (!file_.IsOpen() && !Open(why)) return Trouble(why);
  std::string_view lines;
  try {
    lines = batch.Numbered(next_seq_, torn_end_);
  } catch (...) {
    return Trouble(path_ + ": out of memory");
  }
  const uint64_t end = end_;
  const bool ok = file_.IsOpen() && WriteAll(file_, lines, why);
  if (!ok) {
    // What did reach the file goes: a piece of a line would be a torn line
    // inside the journal.
    if (!file_.IsOpen() || runtime::Truncate(file_, end) != 0) torn_end_ = true;
    known_.valid = false;
    return Trouble(path_ + ": " + why);
  }
  ahead_ = true;
  ahead_end_ = end;
  ahead_torn_ = torn_end_;
  ahead_last_ = last_seq_;
  next_seq_ += batch.lines();
  torn_end_ = false;
  last_seq_ = next_seq_ - 1;
  runtime::FileInfo st;
  known_ = runtime::Info(file_, st) == 0 ? Known::Of(st) : Known{};
  end_ = known_.valid ? known_.size : end + lines.size();
}

void Journal::TakeBack() {
  if (!ahead_) return;
  ahead_ = false;
  // Should the cut fail, what stays is lines the file does not bear out,
  // which undo and history take as such. Either way the next hold numbers
  // on from what the journal holds.
  if (file_.IsOpen() && runtime::Truncate(file_, ahead_end_) == 0) {
    end_ = ahead_end_;
    torn_end_ = ahead_torn_;
    last_seq_ = ahead_last_;
  }
  known_.valid = false;
}

void Journal::HoldEnd() {
  file_.CloseQuietly();
  ahead_ = false;
  if (remove_aside_) {
    NoteDropped();
    runtime::Remove(aside_path_);
  }
  remove_aside_ = false;
  if (std::optional<Dropped> d = std::exchange(dropped_, std::nullopt); d && told_) {
    try {
      told_({"", std::move(d)});
    } catch (...) {
      // Out of memory: the hold's lines are out; only the notice is lost.
    }
  }
}

// After the hold: what the part pushed out held, through the descriptor
// taken in the hold, and the oldest entry kept, as the parts are now.
void Journal::NoteDropped() {
  runtime::File out = std::move(aside_);
  if (!out.IsOpen()) return;
  const runtime::File& out_file = out;
  try {
    const PartScan out = ScanPart(out_file, false);
    if (out.first) {
      std::optional<Entry> kept;
      for (std::size_t k = parts_.size(); !kept && k-- > 0;)
        kept = ScanPart(parts_[k], false).first;
      if (!kept) kept = ScanPart(path_, false).first;
      Dropped& d = dropped_ ? *dropped_ : dropped_.emplace();
      if (d.entries == 0 || out.first->seq < d.first) d.first = out.first->seq;
      // The numbers run on without a gap as a rule; where they do not, the
      // entries are counted.
      d.entries += kept && kept->seq > out.first->seq ? kept->seq - out.first->seq
                                                      : ScanPart(out_file, true).entries;
      d.oldest_kept.reset();
      d.oldest_time.clear();
      if (kept) {
        d.oldest_kept = kept->seq;
        d.oldest_time = kept->time;
      }
    }
  } catch (...) {
    // Out of memory: the hold's lines are out; only the notice is lost.
  }
  out.CloseQuietly();
}

}  // namespace playerdb
