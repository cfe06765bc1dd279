// A sparse file's holes on POSIX: lseek's SEEK_DATA and SEEK_HOLE, which
// move the descriptor's position (the face says so).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "posix.h"
#include "runtime/file.h"

namespace runtime {

namespace {

constexpr uint64_t kNoData = UINT64_MAX;

// The start of the data at or after `at`: kNoData where none follows,
// nothing where the system cannot say.
std::optional<uint64_t> SeekData(int fd, uint64_t at) {
  const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
  if (data >= 0) return static_cast<uint64_t>(data);
  if (errno == ENXIO) return kNoData;
  return std::nullopt;
}

}  // namespace

uint64_t NextData(const File& file, uint64_t at) {
  const int fd = platform::Fd(file);
  const std::optional<uint64_t> data = SeekData(fd, at);
  if (!data) return at;
  if (*data != kNoData) return std::max(*data, at);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return at;
  return std::max(static_cast<uint64_t>(st.st_size), at);
}

// Spans that end at `at`, each twice as long as the one before, until one
// holds data: the end of its last data is where the hole starts.
uint64_t HoleStartBefore(const File& file, uint64_t at) {
  const int fd = platform::Fd(file);
  for (uint64_t window = 64 * 1024;; window *= 2) {
    const uint64_t from = at > window ? at - window : 0;
    std::optional<uint64_t> data = SeekData(fd, from);
    if (!data) return at;
    if (*data < at) {
      uint64_t end = from;
      while (*data < at) {
        const off_t hole = ::lseek(fd, static_cast<off_t>(*data), SEEK_HOLE);
        if (hole < 0) return at;
        if (static_cast<uint64_t>(hole) >= at) return at;
        end = static_cast<uint64_t>(hole);
        data = SeekData(fd, end);
        if (!data) return at;
      }
      return end;
    }
    if (from == 0) return 0;
  }
}

}  // namespace runtime
