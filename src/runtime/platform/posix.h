// What the POSIX implementations of the platform units share: a
// descriptor's owner for the length of one open, and the status as a
// FileInfo.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include "files.h"
#include "runtime/file.h"

namespace runtime::platform {

inline int Fd(const File& f) {
  return static_cast<int>(FileAccess::Handle(f));
}

FileInfo InfoFromStat(const struct stat& st);
// The open flags of each kind of access.
int AccessFlags(Access access);

// Owns a descriptor for the length of one open.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  void Reset(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
  // Into `file`, which owns it from now on.
  File Into(bool append) {
    File file;
    FileAccess::Adopt(file, Release(), append);
    return file;
  }
};

}  // namespace runtime::platform
