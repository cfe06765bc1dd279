// The guarded opens on Windows: the text file's, and the file of records',
// which is only a regular file on a disk: a device (NUL, CON, COM1, by its
// reserved name or its type), a pipe and a directory are refused, and a
// symbolic link or a junction is followed only when its owner is the user
// who runs the program or the Administrators group.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "files_windows.h"
#include "runtime/paths.h"
#include "runtime/shown_text.h"
#include "windows.h"

namespace runtime::platform {

namespace {

// As many links in a row as the system follows.
constexpr int kMaxLinks = 63;

// Owns a handle for the length of one open.
struct Owned {
  HANDLE h = INVALID_HANDLE_VALUE;
  Owned() = default;
  explicit Owned(HANDLE handle) : h(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE Release() {
    const HANDLE r = h;
    h = INVALID_HANDLE_VALUE;
    return r;
  }
};

// The reparse data of a link or a junction, as the system hands it out.
struct ReparseData {
  ULONG tag;
  USHORT length;
  USHORT reserved;
  USHORT substitute_offset, substitute_length, print_offset, print_length;
};
constexpr ULONG kSymlinkRelative = 1;  // SYMLINK_FLAG_RELATIVE
constexpr DWORD kMaxReparseData = 16 * 1024;

// A link's target, for a message: whoever made the link chose it.
std::string Shown(const std::string& target) {
  return ShownText(target, Controls::Marks);
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  ThrowRunError(kAccessDenied, "open", path, why);
}

// Windows tells a missing directory (3) from a missing file (2), as DOS did.
[[noreturn]] void ThrowOpenError(DWORD code, Op op, const char* place, const std::string& path) {
  if (code == ERROR_PATH_NOT_FOUND)
    ThrowRunError(kPathNotFound, place, path, std::strerror(ENOENT));
  ThrowErrno(ErrnoFromWin32(code), op, place, path);
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and CONIN$, CONOUT$) name a device in
// any directory, with any extension and in any letter case.
bool IsReservedName(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of("\\/:") + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  char up[8] = {};
  if (name.size() >= sizeof up) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    up[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  const std::string_view n(up, name.size());
  if (n == "CON" || n == "PRN" || n == "AUX" || n == "NUL" || n == "CONIN$" || n == "CONOUT$")
    return true;
  return n.size() == 4 && (n.starts_with("COM") || n.starts_with("LPT")) && n[3] >= '0' &&
         n[3] <= '9';
}

DWORD ReparseTag(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return 0;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
}

// Who owns the link: the user who runs the program and the Administrators
// group may be followed, as root's and the user's own links are on Linux.
// Empty when it may be followed, else who owns it, for the message.
std::string OwnerRefused(HANDLE link) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &sd) != ERROR_SUCCESS)
    return "an owner that cannot be read";
  std::unique_ptr<void, decltype(&LocalFree)> free_sd(sd, &LocalFree);
  bool allowed = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    alignas(TOKEN_USER) unsigned char buf[512];
    DWORD got = 0;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &got))
      allowed = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
    CloseHandle(token);
  }
  unsigned char admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  if (!allowed && CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size))
    allowed = EqualSid(owner, admins);
  if (allowed) return {};
  wchar_t name[256], domain[256];
  DWORD name_n = 256, domain_n = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, owner, name, &name_n, domain, &domain_n, &use))
    return Narrow(domain) + "\\" + Narrow(name);
  LPWSTR text = nullptr;
  if (ConvertSidToStringSidW(owner, &text)) {
    std::string s = Narrow(text);
    LocalFree(text);
    return s;
  }
  return "an unknown owner";
}

// Where the link or junction open as `link` (at `path`) leads: as the link
// holds it, for a message, and as a path the next step opens; empty when
// the data cannot be read.
struct Target {
  std::string held, path;
};
Target TargetOf(HANDLE link, DWORD tag, const std::string& path) {
  std::vector<unsigned char> buf(kMaxReparseData);
  DWORD got = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(),
                       static_cast<DWORD>(buf.size()), &got, nullptr) ||
      got < sizeof(ReparseData))
    return {};
  const auto* data = reinterpret_cast<const ReparseData*>(buf.data());
  ULONG flags = 0;
  std::size_t names = sizeof(ReparseData);
  if (tag == IO_REPARSE_TAG_SYMLINK) {
    std::memcpy(&flags, buf.data() + names, sizeof flags);
    names += sizeof flags;
  } else if (tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return {};
  }
  const std::size_t from = names + data->substitute_offset;
  if (from + data->substitute_length > got) return {};
  std::wstring target(data->substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buf.data() + from, data->substitute_length);
  // "\??\C:\dir" is C:\dir to the Win32 API; "\??\UNC\host\share" \\host\share.
  if (target.starts_with(L"\\??\\UNC\\")) {
    target = L"\\\\" + target.substr(8);
  } else if (target.starts_with(L"\\??\\")) {
    target = target.substr(4);
  }
  std::string narrow = Narrow(target);
  if (tag == IO_REPARSE_TAG_SYMLINK && (flags & kSymlinkRelative) != 0)
    return {narrow, WithSeparator(DirectoryOf(path)) + narrow};
  return {narrow, narrow};
}

}  // namespace

bool IsNameSurrogate(HANDLE h) {
  const DWORD tag = ReparseTag(h);
  return tag != 0 && IsReparseTagNameSurrogate(tag);
}

File OpenText(const std::string& path, TextOpen how, const char* place, Op op, FileInfo* out) {
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  if (how == TextOpen::Rewrite) {
    access = GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else if (how == TextOpen::Append) {
    access = GENERIC_READ | GENERIC_WRITE;
  }
  // A directory opens (backup semantics) so that it is refused as DOS did.
  Owned opened(CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (opened.h == INVALID_HANDLE_VALUE) ThrowOpenError(GetLastError(), op, place, path);
  FileInfo info;
  if (const int err = InfoOf(opened.h, info); err != 0) ThrowErrno(err, Op::Stat, place, path);
  if (info.kind == FileKind::Directory) ThrowErrno(EISDIR, op, place, path);
  if (out != nullptr) *out = info;
  File file;
  Adopt(file, opened.Release(), how == TextOpen::Append);
  return file;
}

// Each link is opened as itself and kept open without delete sharing while
// the next step is taken, so that it cannot be swapped for another between
// its judging and its following; its owner is judged and its target read
// from that one handle.
File OpenRegular(const std::string& path, Access access, FileInfo& info) {
  // Every call would see the name cut at the NUL.
  if (path.find('\0') != std::string::npos)
    ThrowRunError(kFileNotFound, "open", path, "a NUL byte in the name, so no file has it");
  std::vector<std::unique_ptr<Owned>> held;  // the links on the way, judged
  // The name to open: the path, then each link's target; the last link's
  // target as it holds it. The common case, a file, makes no copy.
  std::string next, via;
  const std::string* at = &path;
  for (int step = 0;; ++step) {
    if (step > kMaxLinks) ThrowErrno(ELOOP, Op::Open, "open", path);
    const std::string& name = *at;
    const auto what = [&] {
      return via.empty() ? std::string() : "a symbolic link to " + Shown(via) + ", ";
    };
    if (IsReservedName(name))
      Refuse(path, what() + KindName(FileKind::CharDevice) + ", not a regular file");
    Owned opened(CreateFileW(WidePath(name).c_str(), DesiredAccess(access), kShareAll, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (opened.h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // A pipe whose every instance is taken is a pipe all the same.
      if (code == ERROR_PIPE_BUSY)
        Refuse(path, what() + KindName(FileKind::Pipe) + ", not a regular file");
      // A directory opened for writing: say what it is.
      const DWORD attributes = GetFileAttributesW(WidePath(name).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        Refuse(path, what() + KindName(FileKind::Directory) + ", not a regular file");
      if (!via.empty() && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND))
        ThrowRunError(code == ERROR_FILE_NOT_FOUND ? kFileNotFound : kPathNotFound, "open", path,
                      what() + "which is not there");
      ThrowOpenError(code, Op::Open, "open", path);
    }
    if (const int err = InfoOf(opened.h, info); err != 0) ThrowErrno(err, Op::Stat, "open", path);
    if (info.kind == FileKind::Link) {
      const DWORD tag = ReparseTag(opened.h);
      if (!IsReparseTagNameSurrogate(tag))
        Refuse(path, what() + "a reparse point of another kind, not followed");
      // Held without delete sharing: no one renames or removes it until the
      // open is over. It must still be the entry that was looked at.
      auto link = std::make_unique<Owned>(
          CreateFileW(WidePath(name).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (link->h == INVALID_HANDLE_VALUE) ThrowOpenError(GetLastError(), Op::Open, "open", path);
      FileInfo again;
      if (InfoOf(link->h, again) != 0 || !SameFile(again, info)) continue;
      if (const std::string owner = OwnerRefused(link->h); !owner.empty())
        Refuse(path, "a symbolic link owned by another user (" + Shown(owner) + "), not followed");
      Target target = TargetOf(link->h, tag, name);
      if (target.path.empty())
        Refuse(path, what() + "a link whose target cannot be read, not followed");
      held.push_back(std::move(link));
      via = std::move(target.held);
      next = std::move(target.path);
      at = &next;
      continue;
    }
    if (info.kind != FileKind::Regular)
      Refuse(path, what() + KindName(info.kind) + ", not a regular file");
    File file;
    Adopt(file, opened.Release(), access == Access::Append);
    return file;
  }
}

}  // namespace runtime::platform
