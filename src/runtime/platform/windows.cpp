/*
 * Converts text between UTF-8 and UTF-16 for the wide system calls, and turns the system's error
 * codes into errno values. Both converters call the system twice, first for the length and then
 * for the text itself. WidePath builds on Wide, and nothing here keeps state between calls.
 */
#include "windows.h"

#include <windows.h>

#include <cerrno>

namespace runtime::platform {

std::wstring Wide(std::string_view utf8) {
  // The system call refuses a length of 0, so empty text is answered here.
  if (utf8.empty()) return {};
  // Without an output buffer the call only returns the units needed. The length is passed
  // explicitly, so no terminating null is counted: the bytes C3 A9 give n = 1.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring WidePath(const std::string& path) {
  std::wstring w = Wide(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  // "C:\x" passes, but "C:x" depends on the drive's current directory and cannot take the prefix.
  const bool drive_absolute = w.size() >= 3 && w[1] == L':' && w[2] == L'\\';
  // The limit counts the terminating null, so 260 units already need the prefix. Slashes must be
  // replaced before this, because the system does not convert them in a prefixed path.
  if (w.size() >= MAX_PATH && drive_absolute) w.insert(0, L"\\\\?\\");
  return w;
}

int ErrnoFromWin32(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_PIPE_BUSY:
      return EBUSY;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    // An unlisted code still counts as a failure: only ERROR_SUCCESS gives 0.
    default:
      return EIO;
  }
}

}  // namespace runtime::platform
