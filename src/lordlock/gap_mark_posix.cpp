#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "gap_mark_file.h"

namespace lordlock::gap_file {

namespace {

// Readable by every user: a walk of another user reads it.
constexpr mode_t kMarkMode = 0644;

bool Same(const struct stat& st, const GapMark::Held& id) {
  return static_cast<uint64_t>(st.st_dev) == id.volume &&
         static_cast<uint64_t>(st.st_ino) == id.index;
}

void LetGo(GapMark::Held& held) noexcept {
  if (held.view != nullptr) ::munmap(held.view, kMarkBytes);
  if (held.handle >= 0) ::close(static_cast<int>(held.handle));
  held = {};
}

}  // namespace

bool Create(const std::string& path, std::string_view text, GapMark::Held& held) {
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        kMarkMode);
  if (fd < 0) return false;
  held.handle = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 ||
      ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    ::unlink(path.c_str());
    LetGo(held);
    return false;
  }
  held.volume = static_cast<uint64_t>(st.st_dev);
  held.index = static_cast<uint64_t>(st.st_ino);
  // Whatever the umask. A file system without modes (FAT) refuses the
  // change, and the mark is as readable there as anything.
  if ((st.st_mode & 07777) != kMarkMode) ::fchmod(fd, kMarkMode);
  void* view = ::mmap(nullptr, kMarkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    ::unlink(path.c_str());
    LetGo(held);
    return false;
  }
  held.view = view;
  return true;
}

bool Ready(GapMark::Held& held) {
  struct stat st {};
  // Cut short, a write to its page would end the program (SIGBUS); only
  // its owner could cut it, and no walk does.
  if (held.view == nullptr || ::fstat(static_cast<int>(held.handle), &st) != 0 ||
      st.st_nlink == 0 || st.st_size < static_cast<off_t>(kMarkBytes))
    return false;
  // A page written back since our last write is writable again only after
  // a fault, in which the file system may wait on its journal: taken here.
  volatile char* first = static_cast<volatile char*>(held.view);
  *first = *first;
  return true;
}

void Write(GapMark::Held& held, std::string_view text) noexcept {
  if (held.view != nullptr) std::memcpy(held.view, text.data(), text.size());
}

std::optional<std::string> Read(const std::string& path, GapMark::Held& id) {
  // Never through a link, and never waiting on a device or a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[kMarkBytes];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    if (n > 0) text.emplace(buf, static_cast<std::size_t>(n));
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.index = static_cast<uint64_t>(st.st_ino);
  }
  ::close(fd);
  return text;
}

void RemoveIfSame(const std::string& path, const GapMark::Held& id) noexcept {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && Same(st, id)) ::unlink(path.c_str());
}

void Remove(const std::string& path, GapMark::Held& held) noexcept {
  if (held.handle < 0) return;
  RemoveIfSame(path, held);
  LetGo(held);
}

}  // namespace lordlock::gap_file
