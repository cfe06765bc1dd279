// The guarded opens on POSIX: the text file's, and the file of records',
// which follows a final symbolic link only of the user or root.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "posix.h"
#include "runtime/paths.h"
#include "runtime/shown_text.h"
#include "runtime/signals.h"

namespace runtime::platform {

namespace {

// DOS told a missing directory (3, path not found) from a missing file (2);
// Linux says ENOENT for both.
[[noreturn]] void ThrowOpenError(int err, Op op, const char* place, const std::string& path) {
  if (err == ENOENT) {
    const std::string dir = DirectoryOf(path);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
      ThrowRunError(kPathNotFound, place, path, std::strerror(err));
  }
  ThrowErrno(err, op, place, path);
}

// What a directory entry is, for the message that refuses it.
const char* KindOf(const struct stat& st) {
  return KindName(InfoFromStat(st).kind);
}

// A link's target, for a message: whoever made the link chose it, so a
// control character in it must not reach the terminal that shows the report.
std::string Shown(const std::string& target) {
  return ShownText(target, Controls::Marks);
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
    ThrowErrno(err, Op::Open, "open", path);
  }
  std::string name = first_name;
  std::string via;  // the last link's target, for the messages
  for (int step = 0;; ++step) {
    if (step > kMaxLinks) ThrowErrno(ELOOP, Op::Open, "open", path);
    Descriptor entry(::openat(dir.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.fd < 0) {
      const int err = errno;
      if (err == ENOENT && !via.empty())
        ThrowRunError(kFileNotFound, "open", path,
                      "a symbolic link to " + Shown(via) + ", which is not there");
      ThrowErrno(err, Op::Open, "open", path);
    }
    struct stat seen {};
    if (::fstat(entry.fd, &seen) != 0) ThrowErrno(errno, Op::Stat, "open", path);
    if (S_ISLNK(seen.st_mode)) {
      if (seen.st_uid != ::geteuid() && seen.st_uid != 0)
        ThrowRunError(kAccessDenied, "open", path,
                      "a symbolic link owned by another user (uid " + std::to_string(seen.st_uid) +
                          "), not followed");
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(entry.fd, "", target, sizeof target);
      if (n < 0) ThrowErrno(errno, Op::Open, "open", path);
      if (static_cast<std::size_t>(n) >= sizeof target)
        ThrowErrno(ENAMETOOLONG, Op::Open, "open", path);
      via.assign(target, static_cast<std::size_t>(n));
      auto [target_dir, target_name] = SplitName(via);
      if (via.find('/') != std::string::npos) {
        const int next = ::openat(dir.fd, target_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
          const int err = errno;
          if (err == ENOENT || err == ENOTDIR)
            ThrowRunError(kPathNotFound, "open", path,
                          "a symbolic link to " + Shown(via) + ", whose directory is not there");
          ThrowErrno(err, Op::Open, "open", path);
        }
        dir.Reset(next);
      }
      name = std::move(target_name);
      continue;
    }
    const std::string what = via.empty() ? "" : "a symbolic link to " + Shown(via) + ", ";
    if (!S_ISREG(seen.st_mode))
      ThrowRunError(kAccessDenied, "open", path, what + KindOf(seen) + ", not a regular file");
    // O_NONBLOCK does nothing to a regular file; it keeps the open from
    // blocking on a pipe put there since the look.
    int fd;
    do {
      fd = ::openat(dir.fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && PendingSignal() == 0);
    if (fd < 0) {
      // Replaced by a link since the look: judge that one.
      if (errno == ELOOP) continue;
      ThrowErrno(errno, Op::Open, "open", path);
    }
    Descriptor opened(fd);
    if (::fstat(fd, &st) != 0) ThrowErrno(errno, Op::Stat, "open", path);
    // Replaced since the look: look again.
    if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) continue;
    return opened.Release();
  }
}

// The open flags of each way a text file is opened.
int TextFlags(TextOpen how) {
  switch (how) {
    case TextOpen::Read:
      return O_RDONLY;
    case TextOpen::Rewrite:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case TextOpen::Append:
      break;
  }
  return O_RDWR | O_APPEND;
}

}  // namespace

int AccessFlags(Access access) {
  switch (access) {
    case Access::Read:
      return O_RDONLY;
    case Access::ReadWrite:
      return O_RDWR;
    case Access::Append:
      break;
  }
  return O_RDWR | O_APPEND;
}

File OpenText(const std::string& path, TextOpen how, const char* place, Op op, FileInfo* out) {
  // A named pipe blocks the open until a writer comes: a signal then breaks
  // it off and ends the program; any other one (a resize) is no reason to.
  int fd;
  do {
    fd = ::open(path.c_str(), TextFlags(how) | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR && PendingSignal() == 0);
  if (fd < 0) ThrowOpenError(errno, op, place, path);
  Descriptor opened(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowErrno(errno, Op::Stat, place, path);
  if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR, op, place, path);
  if (out != nullptr) *out = InfoFromStat(st);
  return opened.Into(how == TextOpen::Append);
}

// A link is followed as OpenThroughLinks allows.
File OpenRegular(const std::string& path, Access access, FileInfo& info) {
  // Every system call would see the name cut at the NUL.
  if (path.find('\0') != std::string::npos)
    ThrowRunError(kFileNotFound, "open", path, "a NUL byte in the name, so no file has it");
  const int flags = AccessFlags(access);
  const bool append = access == Access::Append;
  // The common case, a regular file: one open and its status, as ever.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && PendingSignal() == 0);
  struct stat st {};
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) {
      Descriptor opened(OpenThroughLinks(path, flags, st));
      info = InfoFromStat(st);
      return opened.Into(append);
    }
    // A directory opened for writing, a socket: say what it is.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode))
      ThrowRunError(kAccessDenied, "open", path,
                    std::string(KindOf(entry)) + ", not a regular file");
    ThrowOpenError(err, Op::Open, "open", path);
  }
  Descriptor opened(fd);
  if (::fstat(fd, &st) != 0) ThrowErrno(errno, Op::Stat, "open", path);
  if (!S_ISREG(st.st_mode))
    ThrowRunError(kAccessDenied, "open", path, std::string(KindOf(st)) + ", not a regular file");
  info = InfoFromStat(st);
  return opened.Into(append);
}

}  // namespace runtime::platform
