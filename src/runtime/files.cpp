#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_open.h"
#include "runtime/errors.h"

namespace runtime {

using file_open::CheckedClose;
using file_open::CloseQuietly;
using file_open::Descriptor;
using file_open::OpenFile;
using file_open::OpenRegular;

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z: the DOS end-of-file mark
constexpr std::size_t kAppendScan = 128;
constexpr std::size_t kReadChunk = 4096;

// Writes all of `data` (a text line); a write that makes no progress is a
// disk write error.
void WriteAll(int fd, const char* data, std::size_t n, const std::string& path) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, Op::Write, "write", path);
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
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, Op::Close, "close", path);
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

std::string OpenFailure(int err, bool follow_links) {
  if (err == ELOOP && !follow_links) return "a symbolic link, not followed";
  return std::strerror(err);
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
  Start(path, O_RDONLY, "open", Op::Open);
}

void TextFile::ResetRegular(const std::string& path) {
  Begin(path, O_RDONLY);
  struct stat st {};
  fd_ = OpenRegular(path, O_RDONLY, st);
}

void TextFile::Rewrite(const std::string& path) {
  Start(path, O_WRONLY | O_CREAT | O_TRUNC, "create", Op::Create);
}

void TextFile::Append(const std::string& path) {
  // A DOS editor may have left a Ctrl-Z at the end: new lines go before it,
  // or a reader would stop before them. The open's own status gives the size.
  struct stat st {};
  Start(path, O_RDWR | O_APPEND, "open", Op::Open, &st);
  const off_t size = st.st_size;
  const off_t start = size > static_cast<off_t>(kAppendScan) ? size - kAppendScan : 0;
  char tail[kAppendScan];
  const std::size_t want = static_cast<std::size_t>(size - start);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t r = ::pread(fd_, tail + got, want - got, start + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, Op::Read, "read", path);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  const void* mark = std::memchr(tail, kEndOfFile, got);
  if (mark != nullptr) {
    const off_t cut = start + (static_cast<const char*>(mark) - tail);
    if (::ftruncate(fd_, cut) != 0) ThrowErrno(errno, Op::Write, "truncate", path);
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
    ThrowErrno(err, Op::Read, "read", path_);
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

}  // namespace runtime
