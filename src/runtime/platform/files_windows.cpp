// The plain file steps on Windows. Every open shares reading, writing and
// deletion, as the game's nodes open the files; reads and writes at an
// offset are one call each with the offset in an OVERLAPPED, and a file
// opened to append writes at its end the same way.
#include "files_windows.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "files.h"
#include "runtime/errors.h"
#include "runtime/file.h"
#include "runtime/paths.h"
#include "windows.h"

namespace runtime {

namespace {

using platform::ErrnoFromWin32;
using platform::Handle;
using platform::WidePath;

// At most this much in one call: a DWORD counts the bytes, and a console
// takes no more at once.
constexpr std::size_t kMaxMove = 1u << 20;

int LastErrno() {
  return ErrnoFromWin32(GetLastError());
}

DWORD Count(std::size_t n) {
  return static_cast<DWORD>(std::min(n, kMaxMove));
}

OVERLAPPED At(uint64_t at) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(at >> 32);
  return o;
}

std::ptrdiff_t Moved(BOOL ok, DWORD n, int& err, bool reading = false) {
  if (ok) {
    err = 0;
    return static_cast<std::ptrdiff_t>(n);
  }
  const DWORD code = GetLastError();
  // The end of the file, or of a pipe whose writer went away.
  if (reading && (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE)) {
    err = 0;
    return 0;
  }
  err = ErrnoFromWin32(code);
  return -1;
}

// The status of what `path` names, followed or as itself.
int StatusOf(const std::string& path, DWORD flags, FileInfo& out) {
  const HANDLE h = CreateFileW(WidePath(path).c_str(), 0, platform::kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  const int err = platform::InfoOf(h, out);
  CloseHandle(h);
  return err;
}

}  // namespace

namespace platform {

int InfoOf(HANDLE h, FileInfo& out) {
  out = FileInfo{};
  out.links = 1;
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
      out.kind = FileKind::CharDevice;
      return 0;
    case FILE_TYPE_PIPE:
      out.kind = FileKind::Pipe;
      return 0;
    case FILE_TYPE_DISK:
      break;
    default:
      if (GetLastError() != NO_ERROR) return LastErrno();
      out.kind = FileKind::Other;
      return 0;
  }
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!GetFileInformationByHandle(h, &fi)) return LastErrno();
  if (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    out.kind = FileKind::Link;
  } else if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.kind = FileKind::Directory;
  } else {
    out.kind = FileKind::Regular;
  }
  out.size = (static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
  out.links = fi.nNumberOfLinks;
  out.volume = fi.dwVolumeSerialNumber;
  out.index = (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
  const uint64_t written = (static_cast<uint64_t>(fi.ftLastWriteTime.dwHighDateTime) << 32) |
                           fi.ftLastWriteTime.dwLowDateTime;
  out.change_ns = static_cast<int64_t>(written) * 100;
  out.permissions = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return 0;
}

DWORD DesiredAccess(Access access) {
  return access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
}

}  // namespace platform

void File::CloseQuietly() {
  if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

int OpenExisting(const std::string& path, Access access, Links links, File& out) {
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(WidePath(path).c_str(), platform::DesiredAccess(access),
                         platform::kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  if (links == Links::Refuse && platform::IsNameSurrogate(h)) {
    CloseHandle(h);
    return ELOOP;
  }
  platform::Adopt(out, h, access == Access::Append);
  return 0;
}

int CreateNew(const std::string& path, Access access, File& out) {
  const HANDLE h = CreateFileW(WidePath(path).c_str(), platform::DesiredAccess(access),
                               platform::kShareAll, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  platform::Adopt(out, h, access == Access::Append);
  return 0;
}

int Close(File& file) {
  if (!file.IsOpen()) return EBADF;
  const HANDLE h = reinterpret_cast<HANDLE>(FileAccess::Release(file));
  return CloseHandle(h) ? 0 : LastErrno();
}

int Info(const File& file, FileInfo& out) {
  return platform::InfoOf(Handle(file), out);
}

int Status(const std::string& path, FileInfo& out) {
  return StatusOf(path, 0, out);
}

int EntryStatus(const std::string& path, FileInfo& out) {
  return StatusOf(path, FILE_FLAG_OPEN_REPARSE_POINT, out);
}

// Windows has no mode bits: a file takes the access its directory gives.
int SetPermissions(const File&, uint32_t) {
  return 0;
}

std::ptrdiff_t Read(const File& file, void* buf, std::size_t n, int& err) {
  DWORD got = 0;
  const BOOL ok = ReadFile(Handle(file), buf, Count(n), &got, nullptr);
  return Moved(ok, got, err, true);
}

std::ptrdiff_t Write(const File& file, const void* buf, std::size_t n, int& err) {
  DWORD put = 0;
  // Both halves all ones: at the end of the file, as one step.
  OVERLAPPED end{};
  end.Offset = end.OffsetHigh = 0xFFFFFFFFu;
  const BOOL ok =
      WriteFile(Handle(file), buf, Count(n), &put, FileAccess::Appends(file) ? &end : nullptr);
  return Moved(ok, put, err);
}

std::ptrdiff_t ReadAt(const File& file, void* buf, std::size_t n, uint64_t at, int& err) {
  OVERLAPPED o = At(at);
  DWORD got = 0;
  const BOOL ok = ReadFile(Handle(file), buf, Count(n), &got, &o);
  return Moved(ok, got, err, true);
}

std::ptrdiff_t WriteAt(const File& file, const void* buf, std::size_t n, uint64_t at, int& err) {
  OVERLAPPED o = At(at);
  DWORD put = 0;
  const BOOL ok = WriteFile(Handle(file), buf, Count(n), &put, &o);
  return Moved(ok, put, err);
}

int Truncate(const File& file, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : LastErrno();
}

int Sync(const File& file) {
  return FlushFileBuffers(Handle(file)) ? 0 : LastErrno();
}

int Rename(const std::string& from, const std::string& to) {
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastErrno();
}

int Remove(const std::string& path) {
  return DeleteFileW(WidePath(path).c_str()) ? 0 : LastErrno();
}

void ReplaceWhole(const std::string& path, std::span<const uint8_t> bytes, uint32_t,
                  const char* place) {
  // A name of its own beside the file: this process's and a count's.
  static std::atomic<unsigned> made{0};
  const std::string stem = WithSeparator(DirectoryOf(path)) + "." + LastComponent(path) + ".";
  std::string tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
    h = CreateFileW(WidePath(tmp).c_str(), GENERIC_WRITE, platform::kShareAll, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  // The temporary file is the caller's own business: errors name `path`.
  if (h == INVALID_HANDLE_VALUE) ThrowErrno(LastErrno(), Op::Create, place, path);
  const std::wstring wide_tmp = WidePath(tmp);
  auto fail = [&](int err, Op op) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(wide_tmp.c_str());
    ThrowErrno(err, op, place, path);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, Count(bytes.size() - done), &put, nullptr))
      fail(LastErrno(), Op::Write);
    if (put == 0) fail(ENOSPC, Op::Write);
    done += put;
  }
  if (!FlushFileBuffers(h)) fail(LastErrno(), Op::Write);
  const BOOL closed = CloseHandle(h);
  h = INVALID_HANDLE_VALUE;
  if (!closed) fail(LastErrno(), Op::Close);
  if (!MoveFileExW(wide_tmp.c_str(), WidePath(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(LastErrno(), Op::Other);
}

// WriteFile on the stream's own handle: no C library text mode between, so
// a CR LF stays one.
std::ptrdiff_t WriteToStream(int stream, const void* buf, std::size_t n, int& err) {
  HANDLE h;
  if (stream == kStandardOutput) {
    h = GetStdHandle(STD_OUTPUT_HANDLE);
  } else if (stream == kStandardError) {
    h = GetStdHandle(STD_ERROR_HANDLE);
  } else {
    h = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
  }
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    err = EBADF;
    return -1;
  }
  DWORD put = 0;
  if (WriteFile(h, buf, Count(n), &put, nullptr)) {
    err = 0;
    return static_cast<std::ptrdiff_t>(put);
  }
  err = LastErrno();
  return -1;
}

}  // namespace runtime
