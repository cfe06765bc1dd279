// What runtime's file code shares and keeps to itself: the closes, and the
// opens that refuse a directory, a pipe and a link they may not follow.
#pragma once

#include <sys/stat.h>

#include <string>

#include "runtime/errors.h"

namespace runtime::file_open {

// Closes quietly; for destructors and for replacing an open file.
void CloseQuietly(int& fd);

// Checked close. On Linux the descriptor is gone even when close fails, and
// EINTR does not mean the data was lost.
void CheckedClose(int& fd, const std::string& path);

// open() that refuses a directory the way DOS did: access denied.
// `out`, when given, receives the file's status.
int OpenFile(const std::string& path, int flags, const char* place, Op op,
             struct stat* out = nullptr);

// Opens the file of records at `path`, which must be a regular file. The
// database lies in a directory that other users may be able to write, and
// the programs are often run as root: a named pipe there would block the
// open for ever with the lock held, and a symbolic link could lead to a file
// that must not be shown or overwritten. So the open never blocks and never
// follows a final symbolic link by itself; a link is followed only when it
// belongs to the user who runs the program or to root. `st` receives the
// file's status.
int OpenRegular(const std::string& path, int flags, struct stat& st);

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

}  // namespace runtime::file_open
