// The lock file's entry on Windows: CreateFileW with CREATE_NEW, which is
// exclusive, DeleteFileW, and the directory's entries through runtime's
// any-case scan. An entry is looked at through the directory, never opened:
// a handle of ours would keep a file another node deletes in "delete
// pending", where its name refuses every create until we let go.
#include <windows.h>

#include <cerrno>
#include <string_view>

#include "lock_platform.h"
#include "platform/windows.h"
#include "runtime/files.h"

namespace lordlock::platform {

namespace {

using runtime::platform::ErrnoFromWin32;
using runtime::platform::WidePath;

// How long a removal is tried again while another process has the file open
// without delete sharing (a node testing for the lock by opening it).
constexpr ULONGLONG kSharedRemoveMs = 2000;

uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Where the name begins: after the last separator, or a drive's colon.
std::size_t NameStart(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

}  // namespace

bool Look(const char* path, Stamp& stamp) noexcept {
  const std::string_view p = path;
  // The directory search takes these as wildcards; no Windows name holds
  // them, so nothing is there.
  if (p.empty() || p.find_first_of("*?<>\"", NameStart(p)) != std::string_view::npos) return false;
  try {
    WIN32_FIND_DATAW data{};
    const HANDLE h = FindFirstFileExW(WidePath(path).c_str(), FindExInfoBasic, &data,
                                      FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    stamp.id = {Ticks(data.ftCreationTime), Ticks(data.ftLastWriteTime), 0, 0};
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
  } catch (...) {
    return false;  // no memory for the wide path
  }
}

Made CreateExclusive(const char* path) {
  Made made;
  // Read, write and delete sharing, as the game's nodes open their files; a
  // reparse point in the way is the entry itself, never followed.
  const HANDLE h = CreateFileW(
      WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    Stamp there;
    // A lock another node is deleting while a third has it open stays
    // under its name until that one lets go, refusing creates as "access
    // denied": it is still held.
    made.error = code == ERROR_ACCESS_DENIED && Look(path, there) ? EEXIST : ErrnoFromWin32(code);
    return made;
  }
  if (!CloseHandle(h)) made.close_error = ErrnoFromWin32(GetLastError());
  // The stamp as the looks that follow will see it, from the directory.
  if (!Look(path, made.stamp)) made.stamp = Stamp{};
  return made;
}

int Remove(const char* path) noexcept {
  try {
    const std::wstring wide = WidePath(path);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      if (DeleteFileW(wide.c_str())) return 0;
      const DWORD code = GetLastError();
      if (code != ERROR_SHARING_VIOLATION || GetTickCount64() - start >= kSharedRemoveMs)
        return ErrnoFromWin32(code);
      Sleep(1);
    }
  } catch (...) {
    return ENOMEM;
  }
}

std::string OtherSpelling(const std::string& lock) {
  const std::size_t start = NameStart(lock);
  const std::string dir = lock.substr(0, start);
  const std::string_view name = std::string_view(lock).substr(start);
  // A directory that tells cases apart (a Unix one through Wine, or one
  // made case-sensitive) may hold another node's spelling beside ours.
  for (const std::string& entry : runtime::EntriesInAnyCase(dir, name))
    if (entry != name) return dir + entry;
  return std::string();
}

}  // namespace lordlock::platform
