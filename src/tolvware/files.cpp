// File and path helpers. Exist and DeleteFile report what they find and
// never end the program; AddText ends it (RunError) when the file fails.
#include "runtime/files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "tolvware/tolvware.h"

namespace tolvware {
namespace {

using runtime::kSeparator;

bool IsWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// The old directory search knew only "*" and "?": a "[" is an ordinary
// character, and so is a backslash.
std::string FnmatchPattern(const std::string& wildcard) {
  std::string p;
  for (char c : wildcard) {
    if (c == '[') {
      p += "[[]";
    } else {
      p += c;
    }
  }
  return p;
}

// True when an entry of `dir` other than "." and ".." matches `pattern`.
// Hidden (dot) entries match as well: the old search allowed every kind.
bool AnyEntryMatches(const std::string& dir, const std::string& pattern) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const std::string p = FnmatchPattern(pattern);
  bool found = false;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(p.c_str(), e->d_name, FNM_NOESCAPE) == 0) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

bool IsReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// A directory search for the name with every entry kind allowed: files,
// directories, links (even dangling ones); the file is never opened.
bool Exist(const std::string& Filename) {
  const std::string name = runtime::Cap(Filename);
  // No entry has a NUL in its name; the system calls would look for the
  // part before it.
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  if (!IsWildcard(name)) return runtime::EntryExists(name);
  // Wildcards apply to the last component, as in the old search.
  const std::size_t slash = name.rfind(kSeparator);
  if (slash == std::string::npos) return AnyEntryMatches(".", name);
  const std::string dir = slash == 0 ? std::string(1, kSeparator) : name.substr(0, slash);
  const std::string pattern = name.substr(slash + 1);
  if (pattern.empty()) return false;
  return AnyEntryMatches(dir, pattern);
}

// -1 no such entry, 0 deleted, 1 the delete failed. A file without any
// write permission is treated as the old read-only attribute: it is not
// deleted, even where the directory would allow it.
int8_t DeleteFile(const std::string& Filename) {
  const std::string name = runtime::Cap(Filename);
  if (!Exist(name)) return -1;
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && IsReadOnly(st)) return 1;
  return unlink(name.c_str()) == 0 ? 0 : 1;
}

// The separator rules and the program's own directory are runtime's
// (runtime/paths.h); the unit adds its texts' capacity.
std::string AddBack(const std::string& DirName) {
  return runtime::Cap(runtime::WithSeparator(DirName));
}

std::string NoBack(const std::string& s) {
  return runtime::WithoutSeparator(runtime::Cap(s));
}

// Empty when the platform does not tell, or when the directory does not fit
// in a text: a cut path would name some other directory.
std::string DoorDir() {
  std::string dir = runtime::ProgramDirectory();
  if (dir.size() > runtime::kMaxString) return std::string();
  return dir;
}

// Adds `s` as the last line of the text file; with Kill the file holds only
// that line afterwards. A file that cannot be deleted is appended to.
void AddText(const std::string& s, const std::string& TextFN, bool Kill) {
  const std::string name = runtime::Cap(TextFN);
  if (Kill) DeleteFile(name);
  if (!Exist(name)) {  // NewTextFile
    runtime::TextFile f;
    f.Rewrite(name);
    f.Close();
  }
  runtime::TextFile f;
  f.Append(name);
  f.WriteLn(runtime::Cap(s));
  f.Close();
}

}  // namespace tolvware
