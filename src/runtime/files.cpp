#include "runtime/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "runtime/errors.h"

namespace runtime {

using platform::OpenRegular;
using platform::OpenText;
using platform::TextOpen;

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z: the DOS end-of-file mark
constexpr std::size_t kAppendScan = 128;
constexpr std::size_t kReadChunk = 4096;

// Writes all of `data` (a text line); a write that makes no progress is a
// disk write error.
void WriteAll(const File& file, const char* data, std::size_t n, const std::string& path) {
  while (n > 0) {
    int err = 0;
    const std::ptrdiff_t w = Write(file, data, n, err);
    if (w < 0) {
      if (err == EINTR) continue;
      ThrowErrno(err, Op::Write, "write", path);
    }
    if (w == 0) ThrowRunError(kDiskWriteError, "write", path, "not all bytes could be written");
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The checked close of the file that `path` named.
void CheckedClose(File& file, const std::string& path) {
  if (!file.IsOpen()) ThrowRunError(kFileNotOpen, "close", path, "file not open");
  if (const int err = Close(file); err != 0) ThrowErrno(err, Op::Close, "close", path);
}

}  // namespace

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Directory:
      return "a directory";
    case FileKind::Pipe:
      return "a named pipe (FIFO)";
    case FileKind::CharDevice:
      return "a character device";
    case FileKind::BlockDevice:
      return "a block device";
    case FileKind::Socket:
      return "a socket";
    case FileKind::Link:
      return "a link";
    case FileKind::Regular:
    case FileKind::Other:
      break;
  }
  return "not a regular file";
}

// ---- Existence -------------------------------------------------------------

bool EntryExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  FileInfo info;
  return EntryStatus(path, info) == 0;
}

bool ReadableFileExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  File file;
  if (OpenExisting(path, Access::Read, Links::Follow, file) != 0) return false;
  FileInfo info;
  // A directory opens for reading here but not as a text file.
  const bool readable = Info(file, info) == 0 && info.kind != FileKind::Directory;
  if (const int err = Close(file); err != 0) ThrowErrno(err, Op::Close, "close", path);
  return readable;
}

bool Resolves(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  FileInfo info;
  return Status(path, info) == 0;
}

// ---- A whole file ----------------------------------------------------------

std::string OpenFailure(int err, bool follow_links) {
  if (err == ELOOP && !follow_links) return "a symbolic link, not followed";
  return std::strerror(err);
}

FileToRead OpenToRead(const std::string& path, bool follow_links) {
  FileToRead f;
  File opened;
  f.error = OpenExisting(path, Access::Read, follow_links ? Links::Follow : Links::Refuse, opened);
  if (f.error != 0) return f;
  FileInfo info;
  f.error = Info(opened, info);
  if (f.error != 0) return f;
  if (info.kind != FileKind::Regular) {
    f.regular = false;
    return f;
  }
  f.size = info.size;
  f.file_ = std::move(opened);
  return f;
}

WholeFile ReadOpened(const FileToRead& file, uint64_t limit, uint64_t from) {
  WholeFile f;
  f.error = file.error;
  f.regular = file.regular;
  if (!file.file_.IsOpen()) return f;
  f.bytes.reserve(static_cast<std::size_t>(std::min(file.size - std::min(file.size, from), limit)));
  // Piece by piece, for a file that grows while it is read.
  constexpr uint64_t kPiece = 65536;
  while (f.bytes.size() < limit) {
    const std::size_t at = f.bytes.size();
    const uint64_t want = std::min<uint64_t>(kPiece, limit - at);
    f.bytes.resize(at + static_cast<std::size_t>(want));
    uint64_t got = 0;
    f.error = ReadOpenedInto(file, f.bytes.data() + at, want, from + at, got);
    f.bytes.resize(at + static_cast<std::size_t>(got));
    if (f.error != 0 || got < want) break;
  }
  return f;
}

int ReadOpenedInto(const FileToRead& file, void* buf, uint64_t n, uint64_t from, uint64_t& got) {
  got = 0;
  if (file.error != 0) return file.error;
  if (!file.file_.IsOpen()) return 0;
  char* to = static_cast<char*>(buf);
  while (got < n) {
    int err = 0;
    const std::ptrdiff_t r =
        ReadAt(file.file_, to + got, static_cast<std::size_t>(n - got), from + got, err);
    if (r < 0 && err == EINTR) continue;
    if (r < 0) return err;
    if (r == 0) break;
    got += static_cast<uint64_t>(r);
  }
  return 0;
}

WholeFile ReadWholeFile(const std::string& path, bool follow_links) {
  return ReadOpened(OpenToRead(path, follow_links));
}

// ---- TextFile --------------------------------------------------------------

void TextFile::Begin(const std::string& path, bool writing) {
  file_.CloseQuietly();
  path_ = path;
  buf_.clear();
  pos_ = 0;
  writing_ = writing;
  eof_ = writing_;
}

void TextFile::Reset(const std::string& path) {
  Begin(path, false);
  file_ = OpenText(path, TextOpen::Read, "open", Op::Open);
}

void TextFile::ResetRegular(const std::string& path) {
  Begin(path, false);
  FileInfo info;
  file_ = OpenRegular(path, Access::Read, info);
}

void TextFile::Rewrite(const std::string& path) {
  Begin(path, true);
  file_ = OpenText(path, TextOpen::Rewrite, "create", Op::Create);
}

void TextFile::Append(const std::string& path) {
  // A DOS editor may have left a Ctrl-Z at the end: new lines go before it,
  // or a reader would stop before them. The open's own status gives the size.
  Begin(path, true);
  FileInfo info;
  file_ = OpenText(path, TextOpen::Append, "open", Op::Open, &info);
  const uint64_t size = info.size;
  const uint64_t start = size > kAppendScan ? size - kAppendScan : 0;
  char tail[kAppendScan];
  const std::size_t want = static_cast<std::size_t>(size - start);
  std::size_t got = 0;
  while (got < want) {
    int err = 0;
    const std::ptrdiff_t r = ReadAt(file_, tail + got, want - got, start + got, err);
    if (r < 0) {
      if (err == EINTR) continue;
      ThrowErrno(err, Op::Read, "read", path);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  const void* mark = std::memchr(tail, kEndOfFile, got);
  if (mark != nullptr) {
    const uint64_t cut = start + static_cast<uint64_t>(static_cast<const char*>(mark) - tail);
    if (const int err = Truncate(file_, cut); err != 0)
      ThrowErrno(err, Op::Write, "truncate", path);
  }
}

void TextFile::FillBuffer() {
  buf_.erase(0, pos_);
  pos_ = 0;
  if (eof_) return;
  const std::size_t old = buf_.size();
  buf_.resize(old + kReadChunk);
  std::ptrdiff_t r;
  int err = 0;
  do {
    r = Read(file_, buf_.data() + old, kReadChunk, err);
  } while (r < 0 && err == EINTR);
  if (r < 0) {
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
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "eof", path_, "file not open");
  if (writing_) return true;
  while (pos_ >= buf_.size() && !eof_) FillBuffer();
  return pos_ >= buf_.size();
}

bool TextFile::ReadLn(std::string& line) {
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "read", path_, "file not open");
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
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "write", path_, "file not open");
  if (!writing_) ThrowRunError(kFileNotOpenForOutput, "write", path_, "file not open for output");
  std::string out = s;
  out += "\r\n";
  WriteAll(file_, out.data(), out.size(), path_);
}

void TextFile::Close() {
  CheckedClose(file_, path_);
  buf_.clear();
  pos_ = 0;
}

}  // namespace runtime
