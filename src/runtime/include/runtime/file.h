// An open file and what the system says of a file, without the platform:
// the handle is a descriptor on POSIX and a HANDLE on Windows, the status a
// FileInfo on both. These are the plain steps, each reporting failure as an
// errno value (0 for none); what throws RunError is in files.h.
//
// Every open here is shared as the game's nodes expect it (on Windows, with
// read, write and delete sharing), never waits on a pipe or a device, and
// gives no terminal to the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace runtime {

enum class FileKind : uint8_t {
  Regular,
  Directory,
  Pipe,
  CharDevice,
  BlockDevice,
  Socket,
  Link,  // a symbolic link, a junction or another reparse point
  Other,
};

// What stands at a name, or behind an open file.
struct FileInfo {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
  uint64_t links = 0;  // names the file has
  // Which file it is: two names of one file have the same pair.
  uint64_t volume = 0, index = 0;
  // The last change to the file or its status, in nanoseconds of the
  // system's own epoch: only ever compared with another of its kind.
  int64_t change_ns = 0;
  // The permission bits as POSIX gives them (0777). Windows has only its
  // read-only attribute: 0444 with it, 0666 without.
  uint32_t permissions = 0;
};

inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.volume == b.volume && a.index == b.index;
}

// "a directory", "a named pipe (FIFO)", ...: what a message calls the kind.
const char* KindName(FileKind kind);

// An open file, owned: closed quietly when destroyed, or by Close() checked.
class File {
 public:
  File() = default;
  ~File() { CloseQuietly(); }
  File(File&& other) noexcept : handle_(other.handle_), append_(other.append_) {
    other.handle_ = kNone;
  }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
      handle_ = other.handle_;
      append_ = other.append_;
      other.handle_ = kNone;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return handle_ != kNone; }
  void CloseQuietly();

 private:
  friend struct FileAccess;  // the platform's implementation
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
  bool append_ = false;  // every write goes to the end
};

enum class Access : uint8_t { Read, ReadWrite, Append /* read, and write at the end */ };
enum class Links : uint8_t { Follow, Refuse /* a final link fails with ELOOP */ };

// Opens the file at `path`, which must be there.
int OpenExisting(const std::string& path, Access access, Links links, File& out);
// Makes the file at `path`, which must not be there, readable by every user
// (0644 whatever the umask is not promised: see SetPermissions). A final
// link is never followed.
int CreateNew(const std::string& path, Access access, File& out);
// The checked close: the file is closed either way.
int Close(File& file);

// The status of the open file, of what `path` leads to (links followed) and
// of the entry itself (a link as a link).
int Info(const File& file, FileInfo& out);
int Status(const std::string& path, FileInfo& out);
int EntryStatus(const std::string& path, FileInfo& out);
// POSIX's permission bits; Windows keeps what the directory gives.
int SetPermissions(const File& file, uint32_t permissions);

// One system call each, as POSIX's read, write, pread and pwrite: the bytes
// moved, or -1 with the errno value in `err` (EINTR: nothing moved, try
// again). Write goes to the position, or to the end of a file opened with
// Access::Append.
std::ptrdiff_t Read(const File& file, void* buf, std::size_t n, int& err);
std::ptrdiff_t Write(const File& file, const void* buf, std::size_t n, int& err);
std::ptrdiff_t ReadAt(const File& file, void* buf, std::size_t n, uint64_t at, int& err);
std::ptrdiff_t WriteAt(const File& file, const void* buf, std::size_t n, uint64_t at, int& err);
int Truncate(const File& file, uint64_t size);
// The file's data on the disk.
int Sync(const File& file);

// A sparse file's holes, which read as NUL bytes, for a reader that would
// pass over them unread: where the first data at or after `at` starts (the
// file's end where only a hole follows), and where the hole that ends at
// `at` starts (`at` itself where data lies right before it). Where the
// system cannot say, no hole is known: both give `at`. Either may move the
// file's position, which only Read and Write go by.
uint64_t NextData(const File& file, uint64_t at);
uint64_t HoleStartBefore(const File& file, uint64_t at);

// Renames, replacing what has the new name; removes a name.
int Rename(const std::string& from, const std::string& to);
int Remove(const std::string& path);

// `bytes` as the file at `path`, whole: written to a new file beside it,
// given `permissions`, put on the disk and renamed into place, so that the
// file is the old one or the whole new one, never a part. A failure throws
// RunError at `place`, naming `path`; no temporary file is left.
void ReplaceWhole(const std::string& path, std::span<const uint8_t> bytes, uint32_t permissions,
                  const char* place);

// The standard streams by the C library's numbers, and one write to one of
// them or to another descriptor that library opened, as Write: byte for
// byte, no line end changed (binary on Windows too).
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;
std::ptrdiff_t WriteToStream(int stream, const void* buf, std::size_t n, int& err);

}  // namespace runtime
