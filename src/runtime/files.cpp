#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/signals.h"

namespace runtime {

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z: the DOS end-of-file mark
constexpr std::size_t kAppendScan = 128;
constexpr std::size_t kReadChunk = 4096;

// Closes quietly; for destructors and for replacing an open file.
void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Checked close. On Linux the descriptor is gone even when close fails, and
// EINTR does not mean the data was lost.
void CheckedClose(int& fd, const std::string& path) {
  if (fd < 0) ThrowRunError(kFileNotOpen, "close", path, "file not open");
  const int rc = ::close(fd);
  fd = -1;
  if (rc != 0 && errno != EINTR) ThrowErrno(errno, Op::kClose, "close", path);
}

// DOS told a missing directory (3, path not found) from a missing file (2);
// Linux says ENOENT for both.
[[noreturn]] void ThrowOpenError(int err, Op op, const char* place, const std::string& path) {
  if (err == ENOENT) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
      ThrowRunError(kPathNotFound, place, path, std::strerror(err));
  }
  ThrowErrno(err, op, place, path);
}

// open() that refuses a directory the way DOS did: access denied.
// `out`, when given, receives the file's status.
int OpenFile(const std::string& path, int flags, const char* place, Op op,
             struct stat* out = nullptr) {
  // A named pipe blocks the open until a writer comes: a signal then breaks
  // it off and ends the program; any other one (a resize) is no reason to.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR && PendingSignal() == 0);
  if (fd < 0) ThrowOpenError(errno, op, place, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowErrno(err, Op::kStat, place, path);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    ThrowErrno(EISDIR, op, place, path);
  }
  if (out != nullptr) *out = st;
  return fd;
}

// What a directory entry is, for the message that refuses it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Owns a descriptor for the length of one open.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { CloseQuietly(fd); }
  void Reset(int f) {
    CloseQuietly(fd);
    fd = f;
  }
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// A link's target, for a message: whoever made the link chose it, so a
// control byte in it must not reach the terminal that shows the report.
std::string Shown(const std::string& target) {
  std::string out = target;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// As many links in a row as the kernel follows.
constexpr int kMaxLinks = 40;

// `name` split at its last '/': the directory (".", "/" or with no trailing
// '/') and the last component ("." for a name ending in '/').
std::pair<std::string, std::string> SplitName(const std::string& name) {
  std::string last = LastComponent(name);
  return {DirectoryOf(name), last.empty() ? "." : std::move(last)};
}

// Opens `path` when it is a symbolic link that may be followed: one that
// belongs to the user who runs the program or to root, the rule the
// kernel's protected_symlinks applies. Each link is opened as itself
// (O_PATH), its owner judged and its target read from that one descriptor,
// and each step is taken from the directory descriptor of the one before,
// so nothing can be swapped in between the judging and the following. An
// entry is looked at (O_PATH opens nothing) before it is opened, and what is
// opened must be the entry that was looked at.
int OpenThroughLinks(const std::string& path, int flags, struct stat& st) {
  const auto [first_dir, first_name] = SplitName(path);
  Descriptor dir(::open(first_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR)
      ThrowRunError(kPathNotFound, "open", path, std::strerror(err));
    ThrowErrno(err, Op::kOpen, "open", path);
  }
  std::string name = first_name;
  std::string via;  // the last link's target, for the messages
  for (int step = 0;; ++step) {
    if (step > kMaxLinks) ThrowErrno(ELOOP, Op::kOpen, "open", path);
    Descriptor entry(::openat(dir.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.fd < 0) {
      const int err = errno;
      if (err == ENOENT && !via.empty())
        ThrowRunError(kFileNotFound, "open", path,
                      "a symbolic link to " + Shown(via) + ", which is not there");
      ThrowErrno(err, Op::kOpen, "open", path);
    }
    struct stat seen {};
    if (::fstat(entry.fd, &seen) != 0) ThrowErrno(errno, Op::kStat, "open", path);
    if (S_ISLNK(seen.st_mode)) {
      if (seen.st_uid != ::geteuid() && seen.st_uid != 0)
        ThrowRunError(kAccessDenied, "open", path,
                      "a symbolic link owned by another user (uid " + std::to_string(seen.st_uid) +
                          "), not followed");
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(entry.fd, "", target, sizeof target);
      if (n < 0) ThrowErrno(errno, Op::kOpen, "open", path);
      if (static_cast<std::size_t>(n) >= sizeof target)
        ThrowErrno(ENAMETOOLONG, Op::kOpen, "open", path);
      via.assign(target, static_cast<std::size_t>(n));
      auto [target_dir, target_name] = SplitName(via);
      if (via.find('/') != std::string::npos) {
        const int next = ::openat(dir.fd, target_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
          const int err = errno;
          if (err == ENOENT || err == ENOTDIR)
            ThrowRunError(kPathNotFound, "open", path,
                          "a symbolic link to " + Shown(via) + ", whose directory is not there");
          ThrowErrno(err, Op::kOpen, "open", path);
        }
        dir.Reset(next);
      }
      name = std::move(target_name);
      continue;
    }
    const std::string what = via.empty() ? "" : "a symbolic link to " + Shown(via) + ", ";
    if (!S_ISREG(seen.st_mode))
      ThrowRunError(kAccessDenied, "open", path,
                    what + KindOf(seen.st_mode) + ", not a regular file");
    // O_NONBLOCK does nothing to a regular file; it keeps the open from
    // blocking on a pipe put there since the look.
    int fd;
    do {
      fd = ::openat(dir.fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && PendingSignal() == 0);
    if (fd < 0) {
      // Replaced by a link since the look: judge that one.
      if (errno == ELOOP) continue;
      ThrowErrno(errno, Op::kOpen, "open", path);
    }
    Descriptor opened(fd);
    if (::fstat(fd, &st) != 0) ThrowErrno(errno, Op::kStat, "open", path);
    // Replaced since the look: look again.
    if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) continue;
    return opened.Release();
  }
}

// Opens the file of records at `path`, which must be a regular file. The
// database lies in a directory that other users may be able to write, and
// the programs are often run as root: a named pipe there would block the
// open for ever with the lock held, and a symbolic link could lead to a file
// that must not be shown or overwritten. So the open never blocks and never
// follows a final symbolic link by itself; a link is followed only as
// OpenThroughLinks allows. `st` receives the file's status.
int OpenRegular(const std::string& path, int flags, struct stat& st) {
  // Every system call would see the name cut at the NUL.
  if (path.find('\0') != std::string::npos)
    ThrowRunError(kFileNotFound, "open", path, "a NUL byte in the name, so no file has it");
  // The common case, a regular file: one open and its status, as ever.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && PendingSignal() == 0);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) return OpenThroughLinks(path, flags, st);
    // A directory opened for writing, a socket: say what it is.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode))
      ThrowRunError(kAccessDenied, "open", path,
                    std::string(KindOf(entry.st_mode)) + ", not a regular file");
    ThrowOpenError(err, Op::kOpen, "open", path);
  }
  Descriptor opened(fd);
  if (::fstat(fd, &st) != 0) ThrowErrno(errno, Op::kStat, "open", path);
  if (!S_ISREG(st.st_mode))
    ThrowRunError(kAccessDenied, "open", path,
                  std::string(KindOf(st.st_mode)) + ", not a regular file");
  return opened.Release();
}

// Writes all of `data` (a text line); a write that makes no progress is a
// disk write error.
void WriteAll(int fd, const char* data, std::size_t n, const std::string& path) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, Op::kWrite, "write", path);
    }
    if (w == 0) ThrowRunError(kDiskWriteError, "write", path, "not all bytes could be written");
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

// ---- Existence -------------------------------------------------------------

bool EntryExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool ReadableFileExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A directory opens for reading here but not as a text file.
  const bool readable = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, Op::kClose, "close", path);
  return readable;
}

bool Resolves(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// ---- TextFile --------------------------------------------------------------

FileToRead::~FileToRead() {
  CloseQuietly(fd_);
}

FileToRead::FileToRead(FileToRead&& other) noexcept
    : error(other.error), regular(other.regular), size(other.size), fd_(other.fd_) {
  other.fd_ = -1;
}

FileToRead& FileToRead::operator=(FileToRead&& other) noexcept {
  if (this == &other) return *this;
  CloseQuietly(fd_);
  error = other.error;
  regular = other.regular;
  size = other.size;
  fd_ = other.fd_;
  other.fd_ = -1;
  return *this;
}

FileToRead OpenToRead(const std::string& path, bool follow_links) {
  FileToRead f;
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  Descriptor opened(::open(path.c_str(), flags));
  if (opened.fd < 0) {
    f.error = errno;
    return f;
  }
  struct stat st {};
  if (::fstat(opened.fd, &st) != 0) {
    f.error = errno;
    return f;
  }
  if (!S_ISREG(st.st_mode)) {
    f.regular = false;
    return f;
  }
  f.size = static_cast<uint64_t>(st.st_size);
  f.fd_ = opened.Release();
  return f;
}

WholeFile ReadOpened(const FileToRead& file, uint64_t limit, uint64_t from) {
  WholeFile f;
  f.error = file.error;
  f.regular = file.regular;
  if (file.fd_ < 0) return f;
  f.bytes.reserve(static_cast<std::size_t>(std::min(file.size - std::min(file.size, from), limit)));
  char buf[65536];
  while (f.bytes.size() < limit) {
    const uint64_t want = std::min<uint64_t>(sizeof buf, limit - f.bytes.size());
    const ssize_t n = ::pread(file.fd_, buf, static_cast<std::size_t>(want),
                              static_cast<off_t>(from + f.bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f.error = errno;
      return f;
    }
    if (n == 0) break;
    f.bytes.append(buf, static_cast<std::size_t>(n));
  }
  return f;
}

WholeFile ReadWholeFile(const std::string& path, bool follow_links) {
  return ReadOpened(OpenToRead(path, follow_links));
}

TextFile::~TextFile() {
  CloseQuietly(fd_);
}

void TextFile::Begin(const std::string& path, int flags) {
  CloseQuietly(fd_);
  path_ = path;
  buf_.clear();
  pos_ = 0;
  writing_ = (flags & O_ACCMODE) != O_RDONLY;
  eof_ = writing_;
}

void TextFile::Start(const std::string& path, int flags, const char* place, Op op,
                     struct stat* st) {
  Begin(path, flags);
  fd_ = OpenFile(path, flags, place, op, st);
}

void TextFile::Reset(const std::string& path) {
  Start(path, O_RDONLY, "open", Op::kOpen);
}

void TextFile::ResetRegular(const std::string& path) {
  Begin(path, O_RDONLY);
  struct stat st {};
  fd_ = OpenRegular(path, O_RDONLY, st);
}

void TextFile::Rewrite(const std::string& path) {
  Start(path, O_WRONLY | O_CREAT | O_TRUNC, "create", Op::kCreate);
}

void TextFile::Append(const std::string& path) {
  // A DOS editor may have left a Ctrl-Z at the end: new lines go before it,
  // or a reader would stop before them. The open's own status gives the size.
  struct stat st {};
  Start(path, O_RDWR | O_APPEND, "open", Op::kOpen, &st);
  const off_t size = st.st_size;
  const off_t start = size > static_cast<off_t>(kAppendScan) ? size - kAppendScan : 0;
  char tail[kAppendScan];
  const std::size_t want = static_cast<std::size_t>(size - start);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t r = ::pread(fd_, tail + got, want - got, start + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, Op::kRead, "read", path);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  const void* mark = std::memchr(tail, kEndOfFile, got);
  if (mark != nullptr) {
    const off_t cut = start + (static_cast<const char*>(mark) - tail);
    if (::ftruncate(fd_, cut) != 0) ThrowErrno(errno, Op::kWrite, "truncate", path);
  }
}

void TextFile::FillBuffer() {
  buf_.erase(0, pos_);
  pos_ = 0;
  if (eof_) return;
  const std::size_t old = buf_.size();
  buf_.resize(old + kReadChunk);
  ssize_t r;
  do {
    r = ::read(fd_, buf_.data() + old, kReadChunk);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    const int err = errno;
    buf_.resize(old);
    ThrowErrno(err, Op::kRead, "read", path_);
  }
  buf_.resize(old + static_cast<std::size_t>(r));
  if (r == 0) eof_ = true;
  // Nothing after a Ctrl-Z belongs to the text.
  const std::size_t mark = buf_.find(kEndOfFile, old);
  if (mark != std::string::npos) {
    buf_.resize(mark);
    eof_ = true;
  }
}

bool TextFile::Eof() {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "eof", path_, "file not open");
  if (writing_) return true;
  while (pos_ >= buf_.size() && !eof_) FillBuffer();
  return pos_ >= buf_.size();
}

bool TextFile::ReadLn(std::string& line) {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "read", path_, "file not open");
  if (writing_) ThrowRunError(kFileNotOpenForInput, "read", path_, "file not open for input");
  line.clear();
  if (Eof()) return false;
  for (;;) {
    const std::size_t lf = buf_.find('\n', pos_);
    if (lf != std::string::npos) {
      line.append(buf_, pos_, lf - pos_);
      pos_ = lf + 1;
      break;
    }
    line.append(buf_, pos_, std::string::npos);
    pos_ = buf_.size();
    if (eof_) return true;  // last line without a line end
    FillBuffer();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void TextFile::WriteLn(const std::string& s) {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "write", path_, "file not open");
  if (!writing_) ThrowRunError(kFileNotOpenForOutput, "write", path_, "file not open for output");
  std::string out = s;
  out += "\r\n";
  WriteAll(fd_, out.data(), out.size(), path_);
}

void TextFile::Close() {
  CheckedClose(fd_, path_);
  buf_.clear();
  pos_ = 0;
}

// ---- RecordFile ------------------------------------------------------------

RecordFile::~RecordFile() {
  CloseQuietly(fd_);
}

void RecordFile::Open(const std::string& path) {
  // Read and write, as the old run time opened typed files: a read-only
  // database is refused here (error 5), not at the first write.
  Start(path, O_RDWR);
}

void RecordFile::OpenReadOnly(const std::string& path) {
  Start(path, O_RDONLY);
  read_only_ = true;
}

void RecordFile::Start(const std::string& path, int flags) {
  CloseQuietly(fd_);
  read_only_ = false;
  torn_ = false;
  path_ = path;
  pos_ = 0;
  if (record_size_ == 0) ThrowRunError(kInvalidAccessCode, "open", path, "record size of 0");
  struct stat st {};
  fd_ = OpenRegular(path, flags, st);
  links_ = static_cast<uint64_t>(st.st_nlink);
  opened_bytes_ = static_cast<uint64_t>(st.st_size);
  opened_size_ = opened_bytes_ / record_size_;
}

void RecordFile::Seek(uint64_t record) {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "seek", path_, "file not open");
  constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  if (record > kMaxOffset / record_size_) ThrowErrno(EINVAL, Op::kSeek, "seek", path_);
  pos_ = record;
}

void RecordFile::Read(void* buf) {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "read", path_, "file not open");
  const off_t at = static_cast<off_t>(pos_ * record_size_);
  ssize_t r;
  do {
    r = ::pread(fd_, buf, record_size_, at);
  } while (r < 0 && errno == EINTR);
  if (r < 0) ThrowErrno(errno, Op::kRead, "read", path_);
  if (static_cast<std::size_t>(r) != record_size_)
    ThrowRunError(kDiskReadError, "read", path_, "read past end of file");
  ++pos_;
}

void RecordFile::Write(const void* buf, const void* was) {
  WriteRecords(pos_, 1, buf, was);
}

void RecordFile::WriteRecords(uint64_t first, uint64_t n, const void* buf, const void* was) {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "write", path_, "file not open");
  // The system would say "bad descriptor" (error 6); what the caller did is
  // write a file it opened for reading only.
  if (read_only_) ThrowRunError(kAccessDenied, "write", path_, "file open for reading only");
  // Another name of the same file may be anyone's: a hard link made to
  // another user's file where the kernel lets anyone link. The descriptor
  // is the file that was opened, so its count at the open is the one that
  // matters.
  if (links_ != 1)
    ThrowRunError(kAccessDenied, "write", path_,
                  "the file has " + std::to_string(links_) +
                      " links (a hard link to it elsewhere), not written");
  torn_ = false;
  constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  if (n == 0) return;
  if (first > kMaxOffset / record_size_ || n > (kMaxOffset - first * record_size_) / record_size_)
    ThrowErrno(EINVAL, Op::kSeek, "seek", path_);
  const std::size_t want = static_cast<std::size_t>(n * record_size_);
  const off_t at = static_cast<off_t>(first * record_size_);
  // One system call for all of it, so a reader on another node never sees
  // half a record. EINTR means nothing was written: try again.
  ssize_t w;
  do {
    w = ::pwrite(fd_, buf, want, at);
  } while (w < 0 && errno == EINTR);
  if (w < 0) ThrowErrno(errno, Op::kWrite, "write", path_);
  if (static_cast<std::size_t>(w) != want) {
    // A file size limit or a full disk stopped it part way: what did reach
    // the file goes back as it was. That space is already the file's, so
    // putting it back does not meet the same limit.
    bool restored;
    if (was == nullptr) {
      restored = ::ftruncate(fd_, at) == 0;
    } else {
      ssize_t r;
      do {
        r = ::pwrite(fd_, was, static_cast<std::size_t>(w), at);
      } while (r < 0 && errno == EINTR);
      restored = r == w;
    }
    torn_ = !restored;
    ThrowRunError(kDiskWriteError, "write", path_,
                  restored ? "not all bytes could be written"
                           : "not all bytes could be written, nor the old ones put back");
  }
  pos_ = first + n;
}

uint64_t RecordFile::ReadRecords(uint64_t first, uint64_t n, void* buf) {
  if (fd_ < 0) ThrowRunError(kFileNotOpen, "read", path_, "file not open");
  constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  if (n == 0) return 0;
  if (first > kMaxOffset / record_size_ || n > (kMaxOffset - first * record_size_) / record_size_)
    ThrowErrno(EINVAL, Op::kSeek, "seek", path_);
  const std::size_t want = static_cast<std::size_t>(n * record_size_);
  const off_t at = static_cast<off_t>(first * record_size_);
  std::size_t got = 0;
  auto* out = static_cast<char*>(buf);
  // One read as a rule; a short read (a signal, a file cut meanwhile) goes on
  // from where it stopped until the end of the file.
  while (got < want) {
    const ssize_t r = ::pread(fd_, out + got, want - got, at + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, Op::kRead, "read", path_);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  pos_ = first + got / record_size_;
  return got / record_size_;
}

void RecordFile::Close() {
  CheckedClose(fd_, path_);
}

}  // namespace runtime
