#include "playerdb/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lordlock/lordlock.h"
#include "playerdb/json_value.h"
#include "runtime/files.h"
#include "runtime/utc.h"

namespace playerdb {

namespace {

// Enough of the journal's end to hold its last whole line, as a rule: a
// line is at most about 2 KB (two names of 50 characters, escaped, twice).
// Where it holds none (a NUL tail after a crash, a long damaged line) the
// search goes on backwards, a window at a time.
constexpr std::size_t kTailBytes = 16 * 1024;
constexpr std::size_t kWindowBytes = 64 * 1024;
// The most of a line's start that tells its number: {"seq":, the digits, a
// comma.
constexpr std::size_t kSeqHead = 32;

std::string WithExtension(const std::string& db_path, const char* ext) {
  const std::size_t slash = db_path.find_last_of('/');
  const std::size_t dot = db_path.find_last_of('.');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot < base) return db_path + "." + ext;
  return db_path.substr(0, dot + 1) + ext;
}

// The effective user's name from /etc/passwd, read directly: the editor is
// linked statically, where the C library's user look-up would need its
// shared modules at run time.
std::string UserName() {
  return UserNameIn("/etc/passwd", geteuid());
}

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string NowIso() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  const runtime::UtcTime t = runtime::UtcFromUnixSeconds(ts.tv_sec);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second,
                static_cast<int>(ts.tv_nsec / 1000000));
  return buf;
}

// The sequence number a line starts with, as this file writes it; nothing
// for a number that is no number of this journal's (0, or past kMaxSeq).
std::optional<uint64_t> SeqOf(std::string_view line) {
  constexpr std::string_view kHead = "{\"seq\":";
  if (line.substr(0, kHead.size()) != kHead) return std::nullopt;
  uint64_t v = 0;
  std::size_t i = kHead.size(), digits = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 17; ++i, ++digits)
    v = v * 10 + static_cast<uint64_t>(line[i] - '0');
  if (digits == 0 || i >= line.size() || line[i] != ',') return std::nullopt;
  if (v == 0 || v > kMaxSeq) return std::nullopt;
  return v;
}

// The parts of [0, below) of `fd` that hold data, in order: a sparse
// file's holes read as NUL bytes, which hold no line end. All of it where
// the system cannot tell.
std::vector<std::pair<uint64_t, uint64_t>> DataRanges(int fd, uint64_t below) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  uint64_t at = 0;
  while (at < below) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;
    const off_t hole = data < 0 ? -1 : ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return {{0, below}};
    const auto from = static_cast<uint64_t>(data), to = static_cast<uint64_t>(hole);
    if (from >= below) break;
    out.emplace_back(from, std::min(to, below));
    at = to;
  }
  return out;
}

// Reads [at, at + n) of `fd`; what it cannot read counts as NUL bytes.
void ReadAt(int fd, uint64_t at, std::size_t n, std::string& out) {
  out.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
}

// Looks at a file from its end backwards, one window below the other, for
// the last whole line that starts with a number of this journal's.
class BackwardSearch {
 public:
  // Window [a, b): each line that begins in it and ends in it or after it.
  std::optional<uint64_t> Window(uint64_t a, const std::string& bytes) {
    const uint64_t b = a + bytes.size();
    // The start of the window above, when it lies right after this one: a
    // line's start near the top of this window goes on there.
    text_ = bytes;
    if (head_at_ == b) text_ += head_;
    std::optional<uint64_t> found;
    for (std::size_t i = bytes.size(); i-- > 0 && !found;) {
      if (bytes[i] != '\n') continue;
      found = Line(a, i + 1);
      line_end_ = a + i;
    }
    if (!found && a == 0) found = Line(a, 0);
    head_ = text_.substr(0, kSeqHead);
    head_at_ = a;
    return found;
  }

 private:
  // The line that starts at text_[i] (a + i in the file), if it has its end.
  std::optional<uint64_t> Line(uint64_t a, std::size_t i) const {
    if (line_end_ == kNone) return std::nullopt;
    const uint64_t length = line_end_ - (a + i);
    return SeqOf(std::string_view(text_).substr(i, std::min<uint64_t>(length, kSeqHead)));
  }

  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t line_end_ = kNone;  // the line end after what was looked at
  std::string text_, head_;
  uint64_t head_at_ = kNone;
};

// The number of the last whole line of `fd` (of `size` bytes) that starts
// as this file writes a line, however far back it lies, and whether the
// file ends inside a line. The last kTailBytes as a rule; past them only
// where they hold no such line.
std::optional<uint64_t> LastSeq(int fd, uint64_t size, bool* torn_end) {
  if (torn_end != nullptr) *torn_end = false;
  if (size == 0) return std::nullopt;
  BackwardSearch search;
  std::string bytes;
  const uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
  ReadAt(fd, from, static_cast<std::size_t>(size - from), bytes);
  if (torn_end != nullptr) *torn_end = bytes.back() != '\n';
  if (auto seq = search.Window(from, bytes)) return seq;
  const std::vector<std::pair<uint64_t, uint64_t>> ranges = DataRanges(fd, from);
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
    for (uint64_t to = r->second; to > r->first;) {
      const uint64_t at = to - r->first > kWindowBytes ? to - kWindowBytes : r->first;
      ReadAt(fd, at, static_cast<std::size_t>(to - at), bytes);
      if (auto seq = search.Window(at, bytes)) return seq;
      to = at;
    }
  return std::nullopt;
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

std::string UserNameIn(const std::string& passwd, uint32_t uid) {
  std::string name = std::to_string(uid);
  std::FILE* f = std::fopen(passwd.c_str(), "re");
  if (f == nullptr) return name;
  const std::string want = ":" + name + ":";
  // Whole lines however long, so that a piece of a long comment field is
  // never taken for a line of its own.
  char* line = nullptr;
  std::size_t room = 0;
  ssize_t got = 0;
  while ((got = ::getline(&line, &room, f)) > 0) {
    // name:password:uid:...
    const std::string_view l(line, static_cast<std::size_t>(got));
    const std::size_t c1 = l.find(':');
    if (c1 == 0 || c1 == std::string_view::npos) continue;
    const std::size_t c2 = l.find(':', c1 + 1);
    if (c2 == std::string_view::npos || l.substr(c2, want.size()) != want) continue;
    name = std::string(l.substr(0, c1));
    break;
  }
  std::free(line);
  std::fclose(f);
  return name;
}

namespace {

// A number's value and its bytes are one to one; a name is its characters.
bool Differs(const FieldLayout& d, const Potions_Info& a, const Potions_Info& b) {
  return d.kind == Kind::Str ? a.StrView(d.fld) != b.StrView(d.fld) : a.Num(d.fld) != b.Num(d.fld);
}

}  // namespace

std::vector<FieldChange> Changes(const Potions_Info& before, const Potions_Info& after) {
  std::vector<FieldChange> out;
  for (const FieldLayout& d : kFields)
    if (Differs(d, before, after)) out.push_back({&d, ValueOf(before, d), ValueOf(after, d)});
  return out;
}

namespace {

// What every line of one hold says between its sequence number and its
// record: `,"time":…,"program":…,"user":…,"host":…,"record":`.
std::string HeadJson(const LineHead& head) {
  std::string out = ",\"time\":";
  AppendJsonString(out, head.time);
  out += ",\"program\":";
  AppendJsonString(out, head.program);
  out += ",\"user\":";
  AppendJsonString(out, head.user);
  out += ",\"host\":";
  AppendJsonString(out, head.host);
  out += ",\"record\":";
  return out;
}

// Each field's key, `"Name":`, made once.
const std::array<std::string, kFieldCount>& Keys() {
  static const auto kKeys = [] {
    std::array<std::string, kFieldCount> k;
    for (std::size_t i = 0; i < kFieldCount; ++i)
      k[i] = std::string("\"") + kFields[i].name + "\":";
    return k;
  }();
  return kKeys;
}

char* PutNumber(char* p, int64_t v) {
  return std::to_chars(p, p + 20, v).ptr;
}

char* PutText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// What a change's line says after its sequence number, straight from the
// record before and after it, into room made for its longest form: in a
// batch's thousands of lines this is most of the journal's time. False,
// with nothing written, when no value changed.
bool AppendLineAfterSeq(std::string& out, std::string_view head_json, uint64_t record,
                        const Potions_Info& before, const Potions_Info& after,
                        std::optional<uint64_t> undoes) {
  const std::array<std::string, kFieldCount>& keys = Keys();
  FieldSet changed;
  std::size_t room = 128 + head_json.size();
  for (const FieldLayout& d : kFields) {
    if (!Differs(d, before, after)) continue;
    const auto i = static_cast<std::size_t>(d.fld);
    changed.set(i);
    room += 2 * (keys[i].size() + 1) + MostJsonBytes(d, before) + MostJsonBytes(d, after);
  }
  if (changed.none()) return false;
  const std::size_t at = out.size();
  out.resize(at + room);
  char* p = out.data() + at;
  p = PutText(p, head_json);
  p = PutNumber(p, static_cast<int64_t>(record));
  for (const Potions_Info* r : {&before, &after}) {
    p = PutText(p, r == &before ? ",\"old\":{" : ",\"new\":{");
    bool first = true;
    for (const FieldLayout& d : kFields) {
      const auto i = static_cast<std::size_t>(d.fld);
      if (!changed.test(i)) continue;
      if (!first) *p++ = ',';
      first = false;
      p = PutText(p, keys[i]);
      p = PutJsonValue(p, d, *r);
    }
    *p++ = '}';
  }
  if (undoes) {
    p = PutText(p, ",\"undoes\":");
    p = PutNumber(p, static_cast<int64_t>(*undoes));
  }
  *p++ = '}';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return true;
}

void AppendSeq(std::string& out, uint64_t seq) {
  char buf[32];
  char* p = PutText(buf, "{\"seq\":");
  p = PutNumber(p, static_cast<int64_t>(seq));
  out.append(buf, p);
}

// The whole line of a change; false, with nothing written, when no value
// changed.
bool AppendLine(std::string& out, uint64_t seq, std::string_view head_json, uint64_t record,
                const Potions_Info& before, const Potions_Info& after,
                std::optional<uint64_t> undoes) {
  const std::size_t at = out.size();
  AppendSeq(out, seq);
  if (AppendLineAfterSeq(out, head_json, record, before, after, undoes)) return true;
  out.resize(at);
  return false;
}

}  // namespace

std::string JournalLine(const LineHead& head, uint64_t record, const Potions_Info& before,
                        const Potions_Info& after, std::optional<uint64_t> undoes) {
  std::string out;
  AppendLine(out, head.seq, HeadJson(head), record, before, after, undoes);
  return out;
}

Journal::Journal(std::string program) : program_(std::move(program)) {}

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
  if (told_) told_(why);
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
    if (fd_ < 0) return fail(std::strerror(errno));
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
      if (prep == nullptr)
        for (const FieldLayout& d : kFields) any = any || Differs(d, before, after);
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
// out, never a change without its line.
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
}

namespace {

// The first entry of the journal's part open as `fd`, read from its start
// a window at a time, and with `count`, how many entries it holds (all of
// it read then).
struct PartScan {
  std::optional<Entry> first;
  uint64_t entries = 0;
};
PartScan ScanPart(int fd, bool count) {
  // A line longer than any entry is damage: only its start is kept, which
  // tells that it is no entry.
  constexpr std::size_t kLongestLine = 1u << 20;
  PartScan out;
  struct stat st {};
  if (fstat(fd, &st) != 0) return out;
  std::string bytes, line;
  bool damaged = false;  // the line so far is no entry, whatever follows
  uint64_t pos = 0;      // where the bytes looked at end
  for (const auto& [from, to] : DataRanges(fd, static_cast<uint64_t>(st.st_size))) {
    // A hole reads as NUL bytes: the line it lies in is no entry.
    if (from != pos) damaged = true;
    for (uint64_t at = from; at < to; at += bytes.size()) {
      ReadAt(fd, at, static_cast<std::size_t>(std::min<uint64_t>(kWindowBytes, to - at)), bytes);
      for (const char c : bytes) {
        if (c != '\n') {
          if (line.size() < kLongestLine)
            line += c;
          else
            damaged = true;
          continue;
        }
        if (!damaged && SeqOf(line)) {
          if (std::optional<Entry> e = ParseEntry(line)) {
            if (!out.first) out.first = std::move(e);
            ++out.entries;
            if (!count) return out;
          }
        }
        line.clear();
        damaged = false;
      }
    }
    pos = to;
  }
  return out;
}

PartScan ScanPart(const std::string& path, bool count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  PartScan out;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out = ScanPart(fd, count);
  ::close(fd);
  return out;
}

}  // namespace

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

std::optional<int64_t> ParseTime(std::string_view t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  auto digits = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > t.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  if (!digits(0, 4, y) || t.size() < 10 || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' ||
      !digits(8, 2, d))
    return std::nullopt;
  std::size_t at = 10;
  if (at < t.size() && (t[at] == 'T' || t[at] == ' ')) {
    if (!digits(at + 1, 2, h) || at + 3 >= t.size() || t[at + 3] != ':' || !digits(at + 4, 2, mi))
      return std::nullopt;
    at += 6;
    if (at < t.size() && t[at] == ':') {
      if (!digits(at + 1, 2, s)) return std::nullopt;
      at += 3;
      if (at < t.size() && t[at] == '.') {
        if (!digits(at + 1, 3, ms)) return std::nullopt;
        at += 4;
      }
    }
  }
  if (at < t.size() && t[at] == 'Z') ++at;
  if (at != t.size() || mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // A day the month has: 2026-02-30 is no date.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d < 1 || d > kDays[mo - 1] + (mo == 2 && leap)) return std::nullopt;
  const int64_t seconds = runtime::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  return seconds * 1000 + ms;
}

std::optional<Entry> ParseEntry(std::string_view line) {
  std::size_t pos = 0;
  std::string why;
  const std::optional<Json> j = ParseJson(line, pos, why);
  if (!j || j->type != Json::Type::Object) return std::nullopt;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\r')) ++pos;
  if (pos != line.size()) return std::nullopt;
  Entry e;
  e.line = std::string(line);
  const Json* seq = j->Member("seq");
  const Json* time = j->Member("time");
  const Json* record = j->Member("record");
  const Json* olds = j->Member("old");
  const Json* news = j->Member("new");
  if (seq == nullptr || seq->type != Json::Type::Number || seq->number < 1 ||
      static_cast<uint64_t>(seq->number) > kMaxSeq)
    return std::nullopt;
  if (time == nullptr || time->type != Json::Type::String) return std::nullopt;
  if (record == nullptr || record->type != Json::Type::Number || record->number < 1)
    return std::nullopt;
  if (olds == nullptr || news == nullptr || olds->type != Json::Type::Object ||
      news->type != Json::Type::Object || olds->members.size() != news->members.size())
    return std::nullopt;
  const std::optional<int64_t> ms = ParseTime(time->text);
  if (!ms) return std::nullopt;
  e.seq = static_cast<uint64_t>(seq->number);
  e.time = time->text;
  e.time_ms = *ms;
  e.record = static_cast<uint64_t>(record->number);
  for (const auto& [key, out] :
       {std::pair{"program", &e.program}, std::pair{"user", &e.user}, std::pair{"host", &e.host}}) {
    const Json* v = j->Member(key);
    if (v != nullptr && v->type == Json::Type::String) *out = v->text;
  }
  if (const Json* u = j->Member("undoes")) {
    if (u->type != Json::Type::Number || u->number < 1 ||
        static_cast<uint64_t>(u->number) > kMaxSeq)
      return std::nullopt;
    e.undoes = static_cast<uint64_t>(u->number);
  }
  for (const auto& [key, value] : olds->members) {
    const FieldLayout* d = FieldByName(key);
    const Json* nv = news->Member(key);
    if (d == nullptr || nv == nullptr) return std::nullopt;
    FieldChange c;
    c.layout = d;
    auto a = FieldValueFromJson(*d, value, why);
    auto b = FieldValueFromJson(*d, *nv, why);
    if (!a || !b) return std::nullopt;
    c.old_value = std::move(*a);
    c.new_value = std::move(*b);
    e.changes.push_back(std::move(c));
  }
  return e;
}

namespace {

// The lines of a part of the journal, opened as `path`; false with
// `error` when it exists and cannot be read. Only the bytes it held when it
// was opened: a line appended since belongs to a later read.
bool ReadLines(const runtime::FileToRead& part, const std::string& path, JournalRead& out,
               bool last_part) {
  const runtime::WholeFile f = runtime::ReadOpened(part, part.size);
  if (f.error == ENOENT) return true;
  if (f.error != 0 || !f.regular) {
    out.error = path + ": " + (f.error != 0 ? std::strerror(f.error) : "not a regular file");
    return false;
  }
  const std::string& text = f.bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool whole = end != std::string::npos;
    if (!whole) end = text.size();
    const std::string_view line = std::string_view(text).substr(at, end - at);
    if (!line.empty()) {
      if (std::optional<Entry> e = ParseEntry(line); e && whole)
        out.entries.push_back(std::move(*e));
      else
        ++out.skipped;
      if (!whole && last_part) out.torn_end = true;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

JournalRead ReadJournal(runtime::Clock& clock, const std::string& db_path,
                        const std::function<void()>& taken) {
  // Oldest first: .JN9 to .JN1, then the journal.
  std::vector<std::string> paths;
  for (int part = kJournalParts; part >= 1; --part) paths.push_back(JournalPartPath(db_path, part));
  paths.push_back(JournalPath(db_path));
  std::vector<runtime::FileToRead> parts;
  {
    // A writer rotates the parts, and appends, only in a hold of this lock:
    // the opens in one hold see one moment's parts, whole lines each.
    lordlock::ScopedLock lock(clock, db_path);
    for (const std::string& path : paths) parts.push_back(runtime::OpenToRead(path, false));
    lock.Release();
  }
  if (taken) taken();
  JournalRead out;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (!ReadLines(parts[k], paths[k], out, k + 1 == parts.size())) break;
  return out;
}

}  // namespace playerdb
