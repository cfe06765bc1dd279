// The lock file's entry as the system sees it: looked at, made exclusively,
// removed, and sought in another letter case. lock_posix.cpp and
// lock_windows.cpp implement it; lock_file.cpp keeps the convention's
// steps above it. Failures come back as errno values, so the run-time errors
// they turn into are the same on both systems.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lordlock::platform {

// Room for a lock's path in the record of the held lock, a fixed buffer so
// that giving it back on the way out needs no allocation.
inline constexpr std::size_t kPathRoom = 4096;

// What tells a lock file from another made later under the same name: a file
// deleted and made again may get the same inode number (or, on Windows, the
// same creation time) back, but not the same change (or last write) time.
struct Stamp {
  std::array<uint64_t, 4> id{};
  uint64_t size = 0;  // ours stays empty
};

inline bool SameEntry(const Stamp& a, const Stamp& b) {
  return a.id == b.id;
}

// Whether any entry is at `path`, of whatever kind (a file we may not read, a
// symbolic link, dangling or not): the exclusive create would fail on it.
// Nothing is followed or opened; async-signal-safe on POSIX.
bool Look(const char* path, Stamp& stamp) noexcept;

// The exclusive create of the empty lock file, never through a symbolic link,
// readable by every user, closed at once. `error` is 0 when it was made (its
// stamp then in `stamp`), EEXIST when an entry is there already, or the
// errno value of the failure; `close_error` that of a failed close of the
// file made.
struct Made {
  int error = 0;
  int close_error = 0;
  Stamp stamp;
};
Made CreateExclusive(const char* path);

// Removes the entry at `path`: 0, or the errno value of the failure (ENOENT:
// none was there). Async-signal-safe on POSIX.
int Remove(const char* path) noexcept;

// The path of an entry beside `lock` whose name is the lock's in another
// letter case (a-z and A-Z counting as one), or empty. A directory we may
// not read has none to offer.
std::string OtherSpelling(const std::string& lock);

}  // namespace lordlock::platform
