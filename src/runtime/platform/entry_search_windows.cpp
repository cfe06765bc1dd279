// The directory read on Windows: FindFirstFileExW over the directory's "*",
// and the wildcards matched here, not by the system, whose own rules differ
// ("*.*" matching names without a dot, the short 8.3 names). Names have one
// letter case on Windows, so a-z and A-Z match each other, as when the name
// has no wildcard.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry_search.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "runtime/utf8.h"
#include "windows.h"

namespace runtime {

namespace {

// Calls `each` with every entry's name but "." and "..", until it returns
// true; false when it never did or the directory cannot be read.
bool AnyEntry(const std::string& dir, const std::function<bool(std::wstring_view)>& each) {
  std::string all = dir;
  if (!all.empty() && kDirDelimiters.find(all.back()) == std::string_view::npos) all += '\\';
  all += '*';
  WIN32_FIND_DATAW data{};
  const HANDLE h = FindFirstFileExW(platform::WidePath(all).c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    found = each(name);
  } while (!found && FindNextFileW(h, &data));
  FindClose(h);
  return found;
}

// UTF-16 to characters; a lone surrogate, which a Windows name may hold,
// stays a character of its own.
std::u32string Characters(std::wstring_view w) {
  std::u32string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      out += 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

constexpr char32_t Folded(char32_t c) {
  return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
}

// '*' any run of characters, '?' any one; the last '*' is tried at each
// place in turn.
bool Matches(std::u32string_view wildcard, std::u32string_view name) {
  std::size_t w = 0, n = 0;
  std::size_t star = std::u32string_view::npos, resume = 0;
  while (n < name.size()) {
    if (w < wildcard.size() && wildcard[w] == U'*') {
      star = w++;
      resume = n;
    } else if (w < wildcard.size() &&
               (wildcard[w] == U'?' || Folded(wildcard[w]) == Folded(name[n]))) {
      ++w;
      ++n;
    } else if (star != std::u32string_view::npos) {
      w = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (w < wildcard.size() && wildcard[w] == U'*') ++w;
  return w == wildcard.size();
}

}  // namespace

bool platform::AnyEntryMatches(const std::string& dir, const std::string& wildcard) {
  // Bytes that are no UTF-8 are in no Windows name.
  const std::optional<std::u32string> want = DecodeUtf8(wildcard);
  if (!want) return false;
  return AnyEntry(dir, [&](std::wstring_view name) { return Matches(*want, Characters(name)); });
}

// Equal when a-z and A-Z count as the same, as SameIgnoringCase compares
// the UTF-8: only ASCII letters fold.
bool SameWideIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The name is compared in UTF-16 and only an entry that matches is made
// UTF-8: the lock's every take reads the directory, and an entry's copy
// each would cost allocations in every batch of a walk.
std::vector<std::string> EntriesInAnyCase(const std::string& dir, std::string_view name) {
  std::vector<std::string> found;
  const std::wstring wide = platform::Wide(name);
  AnyEntry(dir, [&](std::wstring_view entry) {
    if (SameWideIgnoringCase(entry, wide)) found.push_back(platform::Narrow(entry));
    return false;
  });
  return found;
}

std::string AsSpelledInDirectory(const std::string& path) {
  const std::size_t start = path.find_last_of(kDirDelimiters) + 1;  // npos + 1: 0
  // The search would take these as wildcards; no Windows name holds them.
  if (start == path.size() || path.find_first_of("*?<>\"", start) != std::string::npos) return path;
  WIN32_FIND_DATAW data{};
  const HANDLE h = FindFirstFileExW(platform::WidePath(path).c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return path;
  FindClose(h);
  return path.substr(0, start) + platform::Narrow(data.cFileName);
}

}  // namespace runtime
