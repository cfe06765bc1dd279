// What runtime's file code shares with its platform units and keeps to
// itself: the handle inside a File, and the guarded opens that refuse a
// directory, a device, a pipe and a link they may not follow. POSIX's are in
// open_posix.cpp and files_posix.cpp, Windows's in open_windows.cpp and
// files_windows.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/errors.h"
#include "runtime/file.h"

namespace runtime {

struct FileAccess {
  static std::intptr_t Handle(const File& f) { return f.handle_; }
  static void Adopt(File& f, std::intptr_t handle, bool append) {
    f.CloseQuietly();
    f.handle_ = handle;
    f.append_ = append;
  }
  static std::intptr_t Release(File& f) {
    const std::intptr_t h = f.handle_;
    f.handle_ = File::kNone;
    return h;
  }
  static bool Appends(const File& f) { return f.append_; }
};

namespace platform {

// How a text file is opened: to read, created or cut to nothing, or to add
// lines at its end.
enum class TextOpen : uint8_t { Read, Rewrite, Append };

// The text file's open, which refuses a directory the way DOS did: access
// denied. A missing directory is error 3, a missing file error 2. `out`,
// when given, receives the file's status. An open that blocks (a named
// pipe waiting for a writer) is broken off only by a signal that ends the
// program.
File OpenText(const std::string& path, TextOpen how, const char* place, Op op,
              FileInfo* out = nullptr);

// Opens the file of records at `path`, which must be a regular file. The
// database lies in a directory that other users may be able to write, and
// the programs are often run with every privilege: a named pipe there would
// block the open for ever with the lock held, and a link could lead to a
// file that must not be shown or overwritten. So the open never blocks and
// never follows a final link by itself; a link is followed only when it
// belongs to the user who runs the program or to the system's own (root;
// on Windows the Administrators group). Anything else is error 5, the
// report saying what it is. `info` receives the file's status.
File OpenRegular(const std::string& path, Access access, FileInfo& info);

}  // namespace platform
}  // namespace runtime
