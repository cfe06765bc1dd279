// What the Windows implementations of the file units share: the HANDLE
// inside a File, the sharing every open gives, and the status of a handle.
#pragma once

#include <windows.h>

#include "files.h"
#include "runtime/file.h"

namespace runtime::platform {

// Reading, writing and deletion (a rename included) by others while the
// file is open: the game's nodes and the other programs open it so too.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline HANDLE Handle(const File& f) {
  return reinterpret_cast<HANDLE>(FileAccess::Handle(f));
}

inline void Adopt(File& f, HANDLE h, bool append) {
  FileAccess::Adopt(f, reinterpret_cast<std::intptr_t>(h), append);
}

DWORD DesiredAccess(Access access);

// The status of the open handle: a device or a pipe by its type, anything
// else from the file system.
int InfoOf(HANDLE h, FileInfo& out);

// The handle, opened as itself, is a symbolic link, a junction or another
// reparse point that stands for a name elsewhere.
bool IsNameSurrogate(HANDLE h);

}  // namespace runtime::platform
