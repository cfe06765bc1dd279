// The lock file's entry on POSIX: lstat, an exclusive open that follows no
// link, unlink, and the directory read in one getdents64 buffer.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "lock_platform.h"
#include "runtime/pstring.h"

namespace lordlock::platform {

static_assert(kPathRoom == PATH_MAX);

namespace {

// The lock holds no data: every user may see it.
constexpr mode_t kLockMode = 0644;

Stamp StampOf(const struct stat& st) {
  Stamp s;
  s.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_ctim.tv_sec), static_cast<uint64_t>(st.st_ctim.tv_nsec)};
  s.size = static_cast<uint64_t>(st.st_size);
  return s;
}

}  // namespace

bool Look(const char* path, Stamp& stamp) noexcept {
  struct stat st {};
  if (::lstat(path, &st) != 0) return false;
  stamp = StampOf(st);
  return true;
}

Made CreateExclusive(const char* path) {
  Made made;
  const int fd =
      ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, kLockMode);
  if (fd < 0) {
    made.error = errno;
    return made;
  }
  // A game node of another user tests for the lock by opening it for
  // reading: under a umask of 077 it would see none. The mode is the
  // create's own, whatever the umask; under the usual umask it already is,
  // and the change is spared. A file system without modes (FAT) refuses the
  // change; the lock still works there, as it always has. The status the
  // give-back compares is taken after any change of mode, which moves the
  // change time.
  struct stat st {};
  if (::fstat(fd, &st) == 0) made.stamp = StampOf(st);
  if ((st.st_mode & 07777) != kLockMode && ::fchmod(fd, kLockMode) == 0)
    made.stamp = ::fstat(fd, &st) == 0 ? StampOf(st) : Stamp{};
  if (::close(fd) != 0 && errno != EINTR) made.close_error = errno;
  return made;
}

int Remove(const char* path) noexcept {
  return ::unlink(path) == 0 ? 0 : errno;
}

// Read with getdents64 into one buffer: a read that leaves room for another
// entry of the longest name has read them all, so a module directory of a
// few files costs one open, one read and one close.
std::string OtherSpelling(const std::string& lock) {
  const std::size_t slash = lock.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : lock.substr(0, slash + 1);
  const std::string_view name = std::string_view(lock).substr(prefix.size());
  const int fd =
      ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  alignas(8) static char buf[32768];
  constexpr long kLongestEntry = static_cast<long>(offsetof(dirent64, d_name)) + NAME_MAX + 1 + 8;
  std::string found;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n && found.empty();) {
      const auto* ent = reinterpret_cast<const dirent64*>(buf + at);
      const std::string_view entry = ent->d_name;
      if (entry != name && runtime::SameIgnoringCase(entry, name))
        found = prefix + std::string(entry);
      at += ent->d_reclen;
    }
    if (!found.empty() || n + kLongestEntry <= static_cast<long>(sizeof buf)) break;
  }
  ::close(fd);
  return found;
}

}  // namespace lordlock::platform
