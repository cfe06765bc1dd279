#include "playerdb/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "playerdb/journal_identity.h"
#include "playerdb/journal_reader.h"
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

bool WriteAll(int fd, std::string_view s, std::string& why) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing written";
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
  failed_this_hold_ = true;
  if (told_once_) return;
  told_once_ = true;
  if (told_) told_({why, std::nullopt});
}

// The journal, opened as the database is: a regular file, never through a
// symbolic link, and no wait on a FIFO someone put in its place.
bool Journal::Open(std::string& why) {
  const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const auto fail = [&](const std::string& reason) {
    why = path_ + ": " + reason;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    known_.valid = false;
    return false;
  };
  for (int round = 0; round < 2; ++round) {
    fd_ = ::open(path_.c_str(), flags);
    bool created = false;
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = ::open(path_.c_str(), flags | O_CREAT | O_EXCL, 0644);
      created = fd_ >= 0;
    }
    if (fd_ < 0) return fail(runtime::OpenFailure(errno, false));
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
    // Another name of the same file may be anyone's file, linked here where
    // the kernel lets anyone link: appending would write into it.
    if (st.st_nlink != 1)
      return fail("the file has " + std::to_string(st.st_nlink) +
                  " links (a hard link to it elsewhere), not written");
    // A new one is made readable by every node's user whatever the umask,
    // as the lock is; under the usual umask it already is.
    if (created && (st.st_mode & 07777) != 0644 && ::fchmod(fd_, 0644) != 0)
      return fail(std::strerror(errno));
    const auto size = static_cast<uint64_t>(st.st_size);
    end_ = size;
    if (size > limit_ && round == 0) {
      // Past the limit: it becomes the newest older part, each older one
      // moves one place back, and a new one starts. The last part is first
      // moved aside, and looked at and removed after the hold; each move is
      // onto a name left free: a rename onto an existing file makes ext4
      // write the renamed file's data out before it returns, milliseconds in
      // the hold for 8 MB.
      ::close(fd_);
      fd_ = -1;
      known_.valid = false;
      const int out = ::open(parts_.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (::rename(parts_.back().c_str(), aside_path_.c_str()) == 0 && !remove_aside_) {
        remove_aside_ = true;
        aside_fd_ = out;
      } else if (out >= 0) {
        ::close(out);
      }
      for (std::size_t k = parts_.size() - 1; k > 0; --k)
        ::rename(parts_[k - 1].c_str(), parts_[k].c_str());
      if (::rename(path_.c_str(), parts_[0].c_str()) != 0) return fail(std::strerror(errno));
      continue;
    }
    if (known_.valid && known_ == Known::Of(st)) {
      // The very file this left after its last write, as it left it: nobody
      // appended to it, rotated it or put another in its place since, so
      // its end is known without reading it.
      torn_end_ = false;
      return true;
    }
    std::optional<uint64_t> last = LastSeq(fd_, size, &torn_end_);
    // No whole line (a new journal, or one that holds only a torn line or
    // damage): the numbers go on from the newest older part that has one.
    for (std::size_t k = 0; !last && k < parts_.size(); ++k) {
      const int old = ::open(parts_[k].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (old < 0) continue;
      struct stat ost {};
      if (fstat(old, &ost) == 0 && S_ISREG(ost.st_mode))
        last = LastSeq(old, static_cast<uint64_t>(ost.st_size), nullptr);
      ::close(old);
    }
    if (last && *last >= kMaxSeq)
      return fail("no sequence number is left after #" + std::to_string(*last));
    next_seq_ = last ? *last + 1 : 1;
    return true;
  }
  return true;
}

Journal::Known Journal::Known::Of(const struct stat& st) {
  return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void Journal::Prepare(uint64_t n, const Potions_Info& before, const Potions_Info& after) {
  if (path_.empty()) return;
  try {
    // The time in every line of a hold is its batch's, taken here, before
    // the hold: a line made ready now and one made afresh in the hold say
    // the same time.
    if (head_json_.empty()) head_json_ = HeadJson({0, NowIso(), program_, user_, host_});
    // Numbered on from this process's last line: right unless another
    // process journalled since, which the hold finds.
    if (preps_.empty()) guess_seq_ = next_guess_ = next_seq_;
    const std::size_t at = prepared_.size();
    AppendSeq(prepared_, next_guess_);
    const std::size_t tail = prepared_.size();
    if (AppendLineAfterSeq(prepared_, head_json_, n + 1, before, after, undoes_)) {
      prepared_ += '\n';
      ++next_guess_;
      preps_.push_back({n, at, tail, prepared_.size()});
    } else {
      prepared_.resize(at);
      preps_.push_back({n, at, at, at});
    }
  } catch (...) {
    // The hold makes the lines afresh.
    prepared_.clear();
    preps_.clear();
  }
}

const Journal::Prep* Journal::PreparedFor(uint64_t n) {
  while (next_prep_ < preps_.size() && preps_[next_prep_].n < n) ++next_prep_;
  if (next_prep_ < preps_.size() && preps_[next_prep_].n == n) return &preps_[next_prep_];
  return nullptr;
}

void Journal::Changed(uint64_t n, const Potions_Info& before, const Potions_Info& after) {
  if (path_.empty() || failed_this_hold_) return;
  Spill();
  Line(n, before, after, nullptr);
}

namespace {

Potions_Info RecordOf(const uint8_t* raw) {
  Potions_Info r;
  std::memcpy(r.raw.data(), raw, kRecordSize);
  return r;
}

}  // namespace

void Journal::ChangedAsPrepared(uint64_t n, const uint8_t* before, const uint8_t* after) {
  if (path_.empty() || failed_this_hold_) return;
  const Prep* p = PreparedFor(n);
  if (p != nullptr && in_order_ && static_cast<std::size_t>(p - preps_.data()) == used_) {
    // The common case: the changes told are the prepared ones from the
    // first, and WriteAhead() writes prepared_ as it stands.
    ++used_;
    if (p->end == p->at) return;  // no value changed: no line
    if (fd_ < 0) {
      std::string why;
      if (!Open(why)) return Trouble(why);
    }
    ++used_lines_;
    if (used_lines_ == 1 && (torn_end_ || next_seq_ != guess_seq_)) Spill();
    return;
  }
  Spill();
  Line(n, RecordOf(before), RecordOf(after), p);
}

// The lines told as prepared so far go into pending_ with their right
// numbers, and every line after them is made there.
void Journal::Spill() {
  if (!in_order_) return;
  in_order_ = false;
  if (used_lines_ == 0) return;
  const std::size_t was = pending_.size();
  const uint64_t seq = next_seq_;
  try {
    if (pending_.empty() && torn_end_) pending_ = "\n";
    for (std::size_t k = 0; k < used_; ++k) {
      const Prep& p = preps_[k];
      if (p.end == p.at) continue;
      AppendSeq(pending_, next_seq_++);
      pending_.append(prepared_, p.tail, p.end - p.tail);
    }
  } catch (...) {
    // No line half made is written, nor a number given to one.
    pending_.resize(was);
    next_seq_ = seq;
    Trouble(path_ + ": out of memory");
  }
  used_lines_ = 0;
}

void Journal::Line(uint64_t n, const Potions_Info& before, const Potions_Info& after,
                   const Prep* prep) {
  if (path_.empty() || failed_this_hold_) return;
  const std::size_t was = pending_.size();
  const uint64_t seq = next_seq_;
  try {
    std::string why;
    if (fd_ < 0) {
      // Opened only for a change that makes a line.
      bool any = prep != nullptr && prep->end > prep->at;
      if (prep == nullptr) any = AnyChange(before, after);
      if (!any) return;
      if (!Open(why)) return Trouble(why);
    }
    // One time for the hold's lines: a hold lasts a few milliseconds at most.
    if (head_json_.empty()) head_json_ = HeadJson({0, NowIso(), program_, user_, host_});
    const std::size_t at = pending_.size();
    if (at == 0 && torn_end_) pending_ = "\n";
    bool line = false;
    if (prep != nullptr) {
      if (prep->end > prep->at) {
        // Its own number, and what follows it as prepared, line end included.
        AppendSeq(pending_, next_seq_);
        pending_.append(prepared_, prep->tail, prep->end - prep->tail);
        ++next_seq_;
        return;
      }
    } else {
      line = AppendLine(pending_, next_seq_, head_json_, n + 1, before, after, undoes_);
    }
    if (line) {
      pending_ += '\n';
      ++next_seq_;
    } else {
      pending_.resize(at);
    }
  } catch (...) {
    // The change is made; the journal's own trouble must not undo that. No
    // line half made is written, nor a number given to one.
    pending_.resize(was);
    next_seq_ = seq;
    Trouble(path_ + ": out of memory");
  }
}

void Journal::Expect(uint64_t records) {
  // A line of a night's New Day is some 450 bytes; the room is made, and
  // its pages touched, here with no lock held rather than in the hold.
  const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(records, 1u << 16)) * 512;
  try {
    for (std::string* s : {&pending_, &prepared_}) {
      if (s->capacity() >= want) continue;
      s->resize(want);
      s->clear();
    }
    preps_.reserve(static_cast<std::size_t>(std::min<uint64_t>(records, 1u << 16)));
  } catch (...) {
    // The hold grows them as it goes.
  }
}

// The lines of one write of the database go in one write of the journal,
// ahead of it: a kill between the two leaves lines the file does not bear
// out, never a change without its line. A write here that fails is told as
// trouble and the change goes ahead, as with a journal that cannot be opened.
void Journal::WriteAhead() {
  ahead_ = false;
  std::string_view lines = pending_;
  uint64_t numbered = 0;  // lines whose numbers are still to be counted
  if (in_order_ && used_lines_ > 0) {
    // What was told is prepared_'s beginning, numbered right.
    lines = std::string_view(prepared_).substr(0, preps_[used_ - 1].end);
    numbered = used_lines_;
  }
  if (lines.empty()) return;
  std::string why;
  const uint64_t end = end_;
  const bool ok = fd_ >= 0 && WriteAll(fd_, lines, why);
  pending_.clear();
  // Whatever is told after this write is made afresh.
  in_order_ = false;
  used_lines_ = 0;
  if (!ok) {
    // What did reach the file goes: a piece of a line would be a torn line
    // inside the journal.
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(end)) != 0) torn_end_ = true;
    known_.valid = false;
    return Trouble(path_ + ": " + why);
  }
  ahead_ = true;
  ahead_end_ = end;
  ahead_torn_ = torn_end_;
  ahead_last_ = last_seq_;
  next_seq_ += numbered;
  torn_end_ = false;
  last_seq_ = next_seq_ - 1;
  struct stat st {};
  known_ = fstat(fd_, &st) == 0 ? Known::Of(st) : Known{};
  end_ = known_.valid ? known_.size : end + lines.size();
}

void Journal::TakeBack() {
  if (!ahead_) return;
  ahead_ = false;
  // Should the cut fail, what stays is lines the file does not bear out,
  // which undo and history take as such. Either way the next hold numbers
  // on from what the journal holds.
  if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(ahead_end_)) == 0) {
    end_ = ahead_end_;
    torn_end_ = ahead_torn_;
    last_seq_ = ahead_last_;
  }
  known_.valid = false;
}

void Journal::HoldEnd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ahead_ = false;
  if (remove_aside_) {
    NoteDropped();
    ::unlink(aside_path_.c_str());
  }
  remove_aside_ = false;
  failed_this_hold_ = false;
  pending_.clear();
  DropPrepared();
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
  const int out_fd = aside_fd_;
  aside_fd_ = -1;
  if (out_fd < 0) return;
  try {
    const PartScan out = ScanPart(out_fd, false);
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
                                                      : ScanPart(out_fd, true).entries;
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
  ::close(out_fd);
}

void Journal::DropPrepared() {
  head_json_.clear();
  prepared_.clear();
  preps_.clear();
  next_prep_ = 0;
  used_ = 0;
  used_lines_ = 0;
  in_order_ = true;
}

}  // namespace playerdb
