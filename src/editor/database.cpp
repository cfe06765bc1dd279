// The player database: every access is one short bracket of lock, open,
// seek, one transfer, unlock, close, so the game on other nodes can use the
// file between any two of them.
#include <dirent.h>
#include <sys/stat.h>

#include <bitset>
#include <cstring>
#include <limits>
#include <string_view>

#include "editor.h"
#include "lordlock/lordlock.h"
#include "runtime/files.h"
#include "tolvware/tolvware.h"

namespace editor {

namespace {

// The letter case the unit's s2u ignores: a-z only, as DOS names had it.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && tolvware::s2u(std::string(a)) == tolvware::s2u(std::string(b));
}

// Holds the database's lock from construction to Release. When the access
// fails in between, the destructor removes the lock file, so an error never
// leaves it behind for the game to wait three seconds on.
class HeldLock {
 public:
  HeldLock(runtime::Clock& clock, const std::string& name) : name_(name) {
    lordlock::LockFile(clock, name_);
    held_ = true;
  }
  ~HeldLock() {
    if (!held_) return;
    try {
      lordlock::UnLockFile(name_);
    } catch (...) {
      // Already unwinding from the first error; main removes what is left.
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release() {
    held_ = false;
    lordlock::UnLockFile(name_);
  }

 private:
  std::string name_;
  bool held_ = false;
};

// One locked access to the database at e.Vask_FN. The lock is released
// before the file is closed, as the game's own code does.
template <class Transfer>
void Access(Editor& e, Transfer&& transfer) {
  runtime::RecordFile Editor_File(kRecordSize);
  HeldLock lock(e.clock, e.Vask_FN);
  Editor_File.Open(e.Vask_FN);
  transfer(Editor_File);
  lock.Release();
  Editor_File.Close();
}

// `now` with every field that the editor changed (TPEdit against Base) or
// forced put in; string fields move with all their capacity bytes.
Potions_Info PutInEdits(const Potions_Info& now, const Potions_Info& base,
                        const Potions_Info& edited, const std::bitset<kFieldCount>& forced) {
  Potions_Info out = now;
  for (const FieldDef& d : kFields) {
    const std::size_t width = d.kind == Kind::Str ? 1u + d.cap : d.cap;
    const uint8_t* mine = edited.raw.data() + d.offset;
    if (forced.test(static_cast<std::size_t>(d.fld)) ||
        std::memcmp(mine, base.raw.data() + d.offset, width) != 0)
      std::memcpy(out.raw.data() + d.offset, mine, width);
  }
  return out;
}

void KeepAsBase(Editor& e) {
  e.Base = e.TPEdit;
  e.BaseValid = true;
  e.BaseRecord = e.RecordNum;
  e.Forced.reset();
}

}  // namespace

std::string DatabasePath(const std::string& igm_dir, const std::string& last) {
  const std::string exact = igm_dir + VaskPlayer_FN;
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) return exact;

  // The module and the game call the file EXPTRADE.DAT; on a file system
  // that tells cases apart, look for it in the directory part of the path.
  // The prefix is kept verbatim, so the lock file lands beside the file.
  const std::size_t slash = exact.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : exact.substr(0, slash + 1);
  const std::string name = exact.substr(prefix.size());
  if (last.size() == exact.size() && last.compare(0, prefix.size(), prefix) == 0 &&
      SameIgnoringAsciiCase(std::string_view(last).substr(prefix.size()), name) &&
      stat(last.c_str(), &st) == 0)
    return last;
  DIR* d = opendir(prefix.empty() ? "." : prefix.c_str());
  if (d == nullptr) return exact;
  std::string found;
  while (const dirent* ent = readdir(d)) {
    const std::string_view entry = ent->d_name;
    // Of several spellings, the first in byte order: upper case first.
    if (SameIgnoringAsciiCase(entry, name) && (found.empty() || entry < found))
      found = std::string(entry);
  }
  closedir(d);
  return found.empty() ? exact : prefix + found;
}

void READ_SHOP_FILE(Editor& e) {
  e.Vask_FN = DatabasePath(e.IGMDir, e.Vask_FN);
  Access(e, [&](runtime::RecordFile& f) {
    f.Seek(e.RecordNum);
    f.Read(e.TPEdit.raw.data());
  });
  KeepAsBase(e);
}

// Under the lock the record is read as it is now and only the fields that
// the editor changed since it last read or wrote this record are put in, so
// what the game wrote meanwhile on another node is kept. The result becomes
// the editor's copy.
void WRITE_SHOP_FILE(Editor& e) {
  e.Vask_FN = DatabasePath(e.IGMDir, e.Vask_FN);
  Access(e, [&](runtime::RecordFile& f) {
    Potions_Info out = e.TPEdit;
    // Without a copy of this record as last read there is nothing to merge
    // against, and a record beyond the end (the file was cut meanwhile) is
    // written whole, as before.
    if (e.BaseValid && e.BaseRecord == e.RecordNum && e.RecordNum < f.Size()) {
      Potions_Info now;
      f.Seek(e.RecordNum);
      f.Read(now.raw.data());
      out = PutInEdits(now, e.Base, e.TPEdit, e.Forced);
    }
    f.Seek(e.RecordNum);
    f.Write(out.raw.data());
    e.TPEdit = out;
  });
  KeepAsBase(e);
}

void Search(Editor& e, uint32_t Num) {
  e.Vask_FN = DatabasePath(e.IGMDir, e.Vask_FN);
  Access(e, [&](runtime::RecordFile& f) {
    f.Seek(Num);
    f.Read(e.TSearch.raw.data());
  });
}

uint32_t MaxPlayers(Editor& e) {
  e.Vask_FN = DatabasePath(e.IGMDir, e.Vask_FN);
  // A missing file counts as one record and leaves Max_Records alone.
  if (!tolvware::Exist(e.Vask_FN)) return 1;
  uint64_t count = 0;
  Access(e, [&](runtime::RecordFile& f) { count = f.Size(); });
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  e.Max_Records = static_cast<uint32_t>(count > kMax ? kMax : count);
  return e.Max_Records;
}

}  // namespace editor
