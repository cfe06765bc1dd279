// A sparse file's holes on Windows: FSCTL_QUERY_ALLOCATED_RANGES, which
// gives a file that is not sparse as one range, all of it data. A file
// system that cannot say knows no hole.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <optional>

#include "files_windows.h"
#include "runtime/file.h"

namespace runtime {

namespace {

using platform::Handle;

std::optional<uint64_t> Size(HANDLE h) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

// The data of [from, to), a range at a time, in order, to `take`, which
// returns false to stop. False where the system cannot say.
template <class Take>
bool EachRange(HANDLE h, uint64_t from, uint64_t to, Take&& take) {
  std::array<FILE_ALLOCATED_RANGE_BUFFER, 32> out{};
  while (from < to) {
    FILE_ALLOCATED_RANGE_BUFFER in{};
    in.FileOffset.QuadPart = static_cast<LONGLONG>(from);
    in.Length.QuadPart = static_cast<LONGLONG>(to - from);
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &in, sizeof in, out.data(),
                                    static_cast<DWORD>(sizeof out), &bytes, nullptr);
    if (!ok && GetLastError() != ERROR_MORE_DATA) return false;
    const std::size_t n = bytes / sizeof out[0];
    for (std::size_t i = 0; i < n; ++i) {
      const auto start = static_cast<uint64_t>(out[i].FileOffset.QuadPart);
      const uint64_t end = start + static_cast<uint64_t>(out[i].Length.QuadPart);
      if (!take(std::max(start, from), std::min(end, to))) return true;
      from = std::max(from, end);
    }
    if (ok || n == 0) break;
  }
  return true;
}

}  // namespace

uint64_t NextData(const File& file, uint64_t at) {
  const HANDLE h = Handle(file);
  const std::optional<uint64_t> size = Size(h);
  if (!size || at >= *size) return at;
  uint64_t data = *size;
  if (!EachRange(h, at, *size, [&](uint64_t start, uint64_t) {
        data = start;
        return false;
      }))
    return at;
  return std::max(data, at);
}

// Spans that end at `at`, each twice as long as the one before, until one
// holds data: the end of its last data is where the hole starts.
uint64_t HoleStartBefore(const File& file, uint64_t at) {
  const HANDLE h = Handle(file);
  const std::optional<uint64_t> size = Size(h);
  if (!size) return at;
  // Past the end is a hole: it reads as nothing, which a reader takes as NULs.
  const uint64_t below = std::min(at, *size);
  for (uint64_t window = 64 * 1024;; window *= 2) {
    const uint64_t from = below > window ? below - window : 0;
    std::optional<uint64_t> end;
    if (!EachRange(h, from, below, [&](uint64_t, uint64_t e) {
          end = e;
          return true;
        }))
      return at;
    if (end) return std::min(*end, below);
    if (from == 0) return 0;
  }
}

}  // namespace runtime
