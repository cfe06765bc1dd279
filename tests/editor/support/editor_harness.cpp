#include "editor/support/editor_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tolvware/tolvware.h"
#include "ui/dialogs.h"

namespace editor::testing {

// --- TempDir ---------------------------------------------------------------

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/korvalin-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << tmpl << ": " << std::strerror(errno);
    return;
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may have made files read-only; removal needs only the directory.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  DIR* d = opendir(path_.c_str());
  if (d == nullptr) return names;
  while (const dirent* ent = readdir(d)) {
    const std::string n = ent->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// --- ScopedChdir -----------------------------------------------------------

ScopedChdir::ScopedChdir(const std::string& dir) {
  char buf[4096];
  if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
  if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir << ": " << std::strerror(errno);
}

ScopedChdir::~ScopedChdir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "chdir back to " << old_;
}

// --- Records ---------------------------------------------------------------

RecordBuilder& RecordBuilder::Str(Fld f, const std::string& s) {
  rec_.SetStr(f, s);
  return *this;
}

RecordBuilder& RecordBuilder::StrWithTail(Fld f, const std::string& s, char filler) {
  const FieldSpec& d = playerdb::FieldOf(f);
  rec_.SetStr(f, std::string(d.cap, filler));
  rec_.SetStr(f, s);
  return *this;
}

RecordBuilder& RecordBuilder::Set(Fld f, int32_t v) {
  rec_.SetNum(f, v);
  return *this;
}

Potions_Info TestPlayer(uint32_t n) {
  static const char* const kReal[] = {"Ada Stone", "Bram Holt", "Cora Vane", "Dov Reyes",
                                      "Edda Park"};
  static const char* const kLord[] = {"`%Ada`0", "`@Bram", "Cora`$V", "`!Dov`#R", "Edda"};
  RecordBuilder b;
  b.StrWithTail(Fld::RealName, std::string(kReal[n % 5]) + " " + std::to_string(n),
                static_cast<char>('a' + n % 26))
      .StrWithTail(Fld::LordName, kLord[n % 5], static_cast<char>('A' + n % 26));
  // Every number field gets a value inside its editor limits that differs
  // from record to record.
  for (const FieldDef& d : kFields) {
    if (d.spec().kind == Kind::Str) continue;
    int32_t v;
    if (d.edit == EditKind::Number) {
      const int64_t span = static_cast<int64_t>(d.spec().hi) - d.spec().lo + 1;
      v = static_cast<int32_t>(d.spec().lo +
                               (static_cast<int64_t>(n) * 7919 + d.spec().offset * 31) % span);
    } else if (d.edit == EditKind::Toggle) {
      v = static_cast<int32_t>((n + d.spec().offset) % 2);
    } else {
      v = static_cast<int32_t>(1 + n % 150);  // PlayNum
    }
    b.Set(d.fld, v);
  }
  return b;
}

std::vector<Potions_Info> TestPlayers(uint32_t count) {
  std::vector<Potions_Info> v;
  v.reserve(count);
  for (uint32_t i = 0; i < count; ++i) v.push_back(TestPlayer(i));
  return v;
}

// --- Files -----------------------------------------------------------------

std::string ReadFileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
    return {};
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "create " << path << ": " << std::strerror(errno);
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "write " << path << ": " << std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string RecordBytes(const std::vector<Potions_Info>& records) {
  std::string out;
  out.reserve(records.size() * kRecordSize);
  for (const Potions_Info& r : records)
    out.append(reinterpret_cast<const char*>(r.raw.data()), r.raw.size());
  return out;
}

void WriteDatabase(const std::string& path, const std::vector<Potions_Info>& records) {
  WriteFileBytes(path, RecordBytes(records));
}

Potions_Info RecordAt(const std::string& path, uint32_t n) {
  Potions_Info rec;
  const std::string bytes = ReadFileBytes(path);
  const std::size_t at = static_cast<std::size_t>(n) * kRecordSize;
  if (bytes.size() < at + kRecordSize) {
    ADD_FAILURE() << path << " holds no record " << n;
    return rec;
  }
  std::memcpy(rec.raw.data(), bytes.data() + at, kRecordSize);
  return rec;
}

void PutRecordAt(const std::string& path, uint32_t n, const Potions_Info& rec) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) {
    ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
    return;
  }
  const off_t at = static_cast<off_t>(n) * static_cast<off_t>(kRecordSize);
  if (pwrite(fd, rec.raw.data(), kRecordSize, at) != static_cast<ssize_t>(kRecordSize))
    ADD_FAILURE() << "pwrite " << path << ": " << std::strerror(errno);
  close(fd);
}

// --- EditorHarness ---------------------------------------------------------

EditorHarness::EditorHarness() = default;

EditorHarness::~EditorHarness() {
  kbd.on_read = nullptr;
}

void EditorHarness::StartUnits() {
  tolvware::StartUnit(e.tw, dir.path());
  ui::CursorOff(e.gold);
  e.tw.UseLordColors = true;
  e.gold.ReadVars.ReadHelp = nullptr;
  e.gold.WinNoClose = true;
}

void EditorHarness::LoadDatabase(const std::vector<Potions_Info>& records) {
  WriteDatabase(DatabaseFile(), records);
  e.IGMDir = ModuleDir();
  e.RecordNum = 0;
  READ_SHOP_FILE(e);
}

void EditorHarness::RecordScreensAtRead() {
  kbd.on_read = &EditorHarness::OnRead;
  kbd.on_read_ctx = this;
}

void EditorHarness::OnRead(void* self) {
  auto* h = static_cast<EditorHarness*>(self);
  h->screens_at_read.push_back(h->scr);
}

void EditorHarness::RecordScreensDuringWaits() {
  clock.on_wait = &EditorHarness::OnWait;
  clock.on_wait_ctx = this;
}

void EditorHarness::OnWait(void* self) {
  auto* h = static_cast<EditorHarness*>(self);
  h->screens_during_waits.push_back(h->scr);
}

// --- Screen helpers --------------------------------------------------------

std::string Row(const ui::TextScreen& s, int y) {
  std::string r = s.RowText(y);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

std::string ScreenText(const ui::TextScreen& s) {
  std::string out;
  for (int y = 1; y <= ui::TextScreen::kRows; ++y) {
    if (y > 1) out += '\n';
    out += Row(s, y);
  }
  return out;
}

bool OnScreen(const ui::TextScreen& s, const std::string& text) {
  for (int y = 1; y <= ui::TextScreen::kRows; ++y)
    if (s.RowText(y).find(text) != std::string::npos) return true;
  return false;
}

int ColumnOf(const ui::TextScreen& s, int y, const std::string& text) {
  const std::size_t at = s.RowText(y).find(text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void FillScreen(ui::TextScreen& s, char ch) {
  for (int y = 1; y <= ui::TextScreen::kRows; ++y)
    for (int x = 1; x <= ui::TextScreen::kCols; ++x)
      s.Put(x, y, ui::Cell{static_cast<uint8_t>(ch), 0x07});
}

void AgeFile(const std::string& path) {
  const timespec times[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool WrittenSinceAged(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec != 0;
}

}  // namespace editor::testing
