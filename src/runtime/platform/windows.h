// What the Windows implementations of the platform units share: paths and
// text in UTF-16 for the wide API, and the system's error codes told as the
// errno values the rest of the program reports.
#pragma once

#include <string>
#include <string_view>

namespace runtime::platform {

// UTF-8 (the program's paths and texts) to UTF-16 and back. Bytes that are
// no UTF-8 come through as U+FFFD: no Windows name holds them.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A path for CreateFileW and its kin: '/' becomes '\', and an absolute path
// longer than MAX_PATH gets the "\\?\" prefix.
std::wstring WidePath(const std::string& path);

// GetLastError()'s code as an errno value (ENOENT, EACCES, ENOSPC, ...), so
// that the run-time error numbers and messages are the same on both systems.
int ErrnoFromWin32(unsigned long code);

}  // namespace runtime::platform
