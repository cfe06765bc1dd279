#include <windows.h>

#include <cstring>

#include "gap_mark_file.h"
#include "platform/windows.h"

namespace lordlock::gap_file {

namespace {

// Another process may read a mark while its walk holds it open. A file
// with a view of it open cannot be removed on this system: a mark is taken
// over as stale only once its walk is gone.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Native(const GapMark::Held& held) {
  return reinterpret_cast<HANDLE>(held.handle);
}

bool Identity(HANDLE h, GapMark::Held& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Still at its name: neither removed nor waiting to be.
bool Linked(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
         !info.DeletePending && info.NumberOfLinks > 0;
}

void Delete(HANDLE h) {
  FILE_DISPOSITION_INFO gone{TRUE};
  SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

void LetGo(GapMark::Held& held) noexcept {
  if (held.view != nullptr) UnmapViewOfFile(held.view);
  if (held.handle >= 0) CloseHandle(Native(held));
  held = {};
}

}  // namespace

bool Create(const std::string& path, std::string_view text, GapMark::Held& held) {
  // CREATE_NEW is the exclusive create; a file has no modes to set here.
  const HANDLE h =
      CreateFileW(runtime::platform::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                  kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  held.handle = reinterpret_cast<intptr_t>(h);
  DWORD wrote = 0;
  HANDLE mapping = nullptr;
  if (Identity(h, held) &&
      WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
      wrote == text.size())
    mapping = CreateFileMappingW(h, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  if (mapping != nullptr) {
    held.view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kMarkBytes);
    CloseHandle(mapping);  // the view keeps it
  }
  if (held.view == nullptr) {
    Delete(h);
    LetGo(held);
    return false;
  }
  return true;
}

bool Ready(GapMark::Held& held) {
  if (held.view == nullptr || !Linked(Native(held))) return false;
  volatile char* first = static_cast<volatile char*>(held.view);
  *first = *first;
  return true;
}

void Write(GapMark::Held& held, std::string_view text) noexcept {
  if (held.view != nullptr) std::memcpy(held.view, text.data(), text.size());
}

std::optional<std::string> Read(const std::string& path, GapMark::Held& id) {
  const HANDLE h =
      CreateFileW(runtime::platform::WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> text;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileType(h) == FILE_TYPE_DISK &&
      GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      Identity(h, id)) {
    char buf[kMarkBytes];
    DWORD n = 0;
    if (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.emplace(buf, n);
  }
  CloseHandle(h);
  return text;
}

void RemoveIfSame(const std::string& path, const GapMark::Held& id) noexcept {
  const HANDLE h =
      CreateFileW(runtime::platform::WidePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                  kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  GapMark::Held now;
  // Through the handle: the file removed is the one judged.
  if (Identity(h, now) && now.volume == id.volume && now.index == id.index) Delete(h);
  CloseHandle(h);
}

void Remove(const std::string&, GapMark::Held& held) noexcept {
  if (held.handle < 0) return;
  // A file with a view of it open cannot be removed: the view goes first.
  if (held.view != nullptr) UnmapViewOfFile(held.view);
  held.view = nullptr;
  if (Linked(Native(held))) Delete(Native(held));
  LetGo(held);
}

}  // namespace lordlock::gap_file
