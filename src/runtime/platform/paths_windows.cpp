// Paths on Windows: '\' and '/' both separate, a drive's root is "C:\",
// and the program's file comes from the module's name.
#include <windows.h>

#include "paths.h"
#include "windows.h"

namespace runtime::platform {

const std::string_view kPathSeparators = "\\/";

std::size_t RootLength(const std::string& path) {
  const auto separator = [&](std::size_t i) {
    return i < path.size() && (path[i] == '\\' || path[i] == '/');
  };
  if (path.size() >= 2 && path[1] == ':') return separator(2) ? 3 : 2;
  return separator(0) ? 1 : 0;
}

std::string ProgramPath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    // A full buffer may hold a cut path, which would name some other file.
    if (n < buf.size()) return Narrow(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
}

}  // namespace runtime::platform
