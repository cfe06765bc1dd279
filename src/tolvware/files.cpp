// File and path helpers. Exist and DeleteFile report what they find and
// never end the program; AddText ends it (RunError) when the file fails.
#include "runtime/files.h"

#include <string>

#include "runtime/file.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "tolvware/tolvware.h"

namespace tolvware {
namespace {

bool IsReadOnly(const runtime::FileInfo& st) {
  return st.kind == runtime::FileKind::Regular && (st.permissions & 0222) == 0;
}

}  // namespace

// A directory search for the name with every entry kind allowed: files,
// directories, links (even dangling ones); the file is never opened.
bool Exist(const std::string& Filename) {
  return runtime::MatchingEntryExists(runtime::Cap(Filename));
}

// -1 no such entry, 0 deleted, 1 the delete failed. A file without any
// write permission is treated as the old read-only attribute: it is not
// deleted, even where the directory would allow it.
int8_t DeleteFile(const std::string& Filename) {
  const std::string name = runtime::Cap(Filename);
  if (!Exist(name)) return -1;
  runtime::FileInfo st;
  if (runtime::EntryStatus(name, st) == 0 && IsReadOnly(st)) return 1;
  return runtime::Remove(name) == 0 ? 0 : 1;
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
