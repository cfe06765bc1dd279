#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace runtime {

namespace {

// The largest offset both systems take.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

}  // namespace

// ---- RecordFile ------------------------------------------------------------

void RecordFile::Open(const std::string& path) {
  // Read and write, as the old run time opened typed files: a read-only
  // database is refused here (error 5), not at the first write.
  Start(path, Access::ReadWrite);
}

void RecordFile::OpenReadOnly(const std::string& path) {
  Start(path, Access::Read);
  read_only_ = true;
}

void RecordFile::Start(const std::string& path, Access access) {
  file_.CloseQuietly();
  read_only_ = false;
  torn_ = false;
  path_ = path;
  pos_ = 0;
  if (record_size_ == 0) ThrowRunError(kInvalidAccessCode, "open", path, "record size of 0");
  FileInfo info;
  file_ = platform::OpenRegular(path, access, info);
  links_ = info.links;
  opened_bytes_ = info.size;
  opened_size_ = opened_bytes_ / record_size_;
}

void RecordFile::Seek(uint64_t record) {
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "seek", path_, "file not open");
  if (record > kMaxOffset / record_size_) ThrowErrno(EINVAL, Op::Seek, "seek", path_);
  pos_ = record;
}

void RecordFile::Read(void* buf) {
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "read", path_, "file not open");
  const uint64_t at = pos_ * record_size_;
  std::ptrdiff_t r;
  int err = 0;
  do {
    r = ReadAt(file_, buf, record_size_, at, err);
  } while (r < 0 && err == EINTR);
  if (r < 0) ThrowErrno(err, Op::Read, "read", path_);
  if (static_cast<std::size_t>(r) != record_size_)
    ThrowRunError(kDiskReadError, "read", path_, "read past end of file");
  ++pos_;
}

void RecordFile::Write(const void* buf, const void* was) {
  WriteRecords(pos_, 1, buf, was);
}

void RecordFile::CheckWritable() const {
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "write", path_, "file not open");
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
}

void RecordFile::WriteRecords(uint64_t first, uint64_t n, const void* buf, const void* was) {
  CheckWritable();
  torn_ = false;
  if (n == 0) return;
  if (first > kMaxOffset / record_size_ || n > (kMaxOffset - first * record_size_) / record_size_)
    ThrowErrno(EINVAL, Op::Seek, "seek", path_);
  const std::size_t want = static_cast<std::size_t>(n * record_size_);
  const uint64_t at = first * record_size_;
  // One system call for all of it, so a reader on another node never sees
  // half a record. EINTR means nothing was written: try again.
  std::ptrdiff_t w;
  int err = 0;
  do {
    w = WriteAt(file_, buf, want, at, err);
  } while (w < 0 && err == EINTR);
  if (w < 0) ThrowErrno(err, Op::Write, "write", path_);
  if (static_cast<std::size_t>(w) != want) {
    // A file size limit or a full disk stopped it part way: what did reach
    // the file goes back as it was. That space is already the file's, so
    // putting it back does not meet the same limit.
    bool restored;
    if (was == nullptr) {
      restored = Truncate(file_, at) == 0;
    } else {
      std::ptrdiff_t r;
      do {
        r = WriteAt(file_, was, static_cast<std::size_t>(w), at, err);
      } while (r < 0 && err == EINTR);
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
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "read", path_, "file not open");
  if (n == 0) return 0;
  if (first > kMaxOffset / record_size_ || n > (kMaxOffset - first * record_size_) / record_size_)
    ThrowErrno(EINVAL, Op::Seek, "seek", path_);
  const std::size_t want = static_cast<std::size_t>(n * record_size_);
  const uint64_t at = first * record_size_;
  std::size_t got = 0;
  auto* out = static_cast<char*>(buf);
  // One read as a rule; a short read (a signal, a file cut meanwhile) goes on
  // from where it stopped until the end of the file.
  while (got < want) {
    int err = 0;
    const std::ptrdiff_t r = ReadAt(file_, out + got, want - got, at + got, err);
    if (r < 0) {
      if (err == EINTR) continue;
      ThrowErrno(err, Op::Read, "read", path_);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  pos_ = first + got / record_size_;
  return got / record_size_;
}

void RecordFile::Close() {
  if (!file_.IsOpen()) ThrowRunError(kFileNotOpen, "close", path_, "file not open");
  if (const int err = runtime::Close(file_); err != 0) ThrowErrno(err, Op::Close, "close", path_);
}

}  // namespace runtime
