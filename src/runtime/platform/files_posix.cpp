// The plain file steps on POSIX: each is the one system call it names.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix.h"
#include "runtime/errors.h"
#include "runtime/file.h"
#include "runtime/paths.h"

namespace runtime {

namespace {

using platform::AccessFlags;
using platform::Fd;

// O_NONBLOCK does nothing to a regular file; it keeps an open from blocking
// on a pipe or a device put at the name.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// On failure errno is returned before anything else can change it, and `out` keeps the file it
// held. On success Adopt closes that earlier file first.
int Opened(int fd, Access access, File& out) {
  if (fd < 0) return errno;
  FileAccess::Adopt(out, fd, access == Access::Append);
  return 0;
}

// A short count goes back to the caller as it is, and so does EINTR, as -1 with `err` set; nothing
// is retried here.
std::ptrdiff_t Result(ssize_t n, int& err) {
  err = n < 0 ? errno : 0;
  return n;
}

}  // namespace

namespace platform {

FileInfo InfoFromStat(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::Directory;
  } else if (S_ISFIFO(st.st_mode)) {
    info.kind = FileKind::Pipe;
  } else if (S_ISCHR(st.st_mode)) {
    info.kind = FileKind::CharDevice;
  } else if (S_ISBLK(st.st_mode)) {
    info.kind = FileKind::BlockDevice;
  } else if (S_ISSOCK(st.st_mode)) {
    info.kind = FileKind::Socket;
  } else if (S_ISLNK(st.st_mode)) {
    // stat follows links, so only an lstat result, as in EntryStatus, gets here.
    info.kind = FileKind::Link;
  }
  info.size = static_cast<uint64_t>(st.st_size);
  info.links = static_cast<uint64_t>(st.st_nlink);
  info.volume = static_cast<uint64_t>(st.st_dev);
  info.index = static_cast<uint64_t>(st.st_ino);
  // The inode change time, which moves on a chmod or a new link as well as on a write. 5 s and 20
  // ns give 5000000020.
  info.change_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  // Keeps the set-id and sticky bits with the rwx bits and drops the file type: 0100644 becomes
  // 0644.
  info.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  return info;
}

}  // namespace platform

void File::CloseQuietly() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

int OpenExisting(const std::string& path, Access access, Links links, File& out) {
  // Only a link as the last component is refused, with ELOOP; links among the directories before
  // it are still followed.
  const int nofollow = links == Links::Refuse ? O_NOFOLLOW : 0;
  return Opened(::open(path.c_str(), AccessFlags(access) | nofollow | kOpenFlags), access, out);
}

// O_EXCL makes any entry at the name, even a dangling link, fail with EEXIST. The umask may take
// bits from 0644.
int CreateNew(const std::string& path, Access access, File& out) {
  return Opened(
      ::open(path.c_str(), AccessFlags(access) | O_NOFOLLOW | kOpenFlags | O_CREAT | O_EXCL, 0644),
      access, out);
}

// On Linux the descriptor is gone even when close fails, and EINTR does not
// mean the data was lost.
int Close(File& file) {
  if (!file.IsOpen()) return EBADF;
  // Release empties the File before the close, so a later CloseQuietly cannot close a descriptor
  // number that has since been given to another file.
  const int rc = ::close(static_cast<int>(FileAccess::Release(file)));
  return rc != 0 && errno != EINTR ? errno : 0;
}

// Asks the descriptor, so the answer stays with the opened file even when its name now leads to
// another.
int Info(const File& file, FileInfo& out) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return errno;
  out = platform::InfoFromStat(st);
  return 0;
}

int Status(const std::string& path, FileInfo& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  out = platform::InfoFromStat(st);
  return 0;
}

int EntryStatus(const std::string& path, FileInfo& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  out = platform::InfoFromStat(st);
  return 0;
}

int SetPermissions(const File& file, uint32_t permissions) {
  return ::fchmod(Fd(file), static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
}

std::ptrdiff_t Read(const File& file, void* buf, std::size_t n, int& err) {
  return Result(::read(Fd(file), buf, n), err);
}

std::ptrdiff_t Write(const File& file, const void* buf, std::size_t n, int& err) {
  return Result(::write(Fd(file), buf, n), err);
}

std::ptrdiff_t ReadAt(const File& file, void* buf, std::size_t n, uint64_t at, int& err) {
  return Result(::pread(Fd(file), buf, n, static_cast<off_t>(at)), err);
}

// On Linux a descriptor opened with O_APPEND writes at the end whatever `at` says.
std::ptrdiff_t WriteAt(const File& file, const void* buf, std::size_t n, uint64_t at, int& err) {
  return Result(::pwrite(Fd(file), buf, n, static_cast<off_t>(at)), err);
}

// A size beyond the end lengthens the file, and the added part reads as zeros.
int Truncate(const File& file, uint64_t size) {
  return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int Sync(const File& file) {
  return ::fsync(Fd(file)) == 0 ? 0 : errno;
}

int Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

void ReplaceWhole(const std::string& path, std::span<const uint8_t> bytes, uint32_t permissions,
                  const char* place) {
  // Beside the target, so that the rename stays within one directory; mkstemp replaces the X's in
  // place.
  std::string tmp = DirectoryOf(path) + "/." + LastComponent(path) + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  // The temporary file is the caller's own business: errors name `path`.
  if (fd < 0) ThrowErrno(errno, Op::Create, place, path);
  // Relies on ThrowErrno not returning: the write loop would otherwise go on to add a negative
  // count to `done`. `err` is passed by value, so the close and unlink cannot change it.
  auto fail = [&](int err, Op op) {
    ::close(fd);
    ::unlink(tmp.c_str());
    ThrowErrno(err, op, place, path);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take less than asked: of 10 bytes, if 6 go, the next call starts at byte 6 with
    // 4 left.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC, Op::Write);
    done += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file for its owner alone; the wanted bits are set before the rename shows it
  // under `path`, and fchmod ignores the umask.
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) fail(errno, Op::Other);
  // The bytes must reach the disk before the rename, or a crash could leave `path` naming an
  // incomplete file.
  if (::fsync(fd) != 0) fail(errno, Op::Write);
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    ThrowErrno(errno, Op::Close, place, path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved first, as unlink may overwrite errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    ThrowErrno(err, Op::Other, place, path);
  }
}

std::ptrdiff_t WriteToStream(int stream, const void* buf, std::size_t n, int& err) {
  return Result(::write(stream, buf, n), err);
}

}  // namespace runtime
