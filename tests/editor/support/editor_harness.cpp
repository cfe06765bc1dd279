/*
 * Supplies the editor tests with predictable player records, the files that hold them, and text
 * read back from the screen. Records go to disk as raw bytes laid end to end, so record n starts
 * at n times the record size. A fixture runs the unit start-up, then either loads a database
 * straight into the editor state or lets the program find one through its configuration file. File
 * helpers turn errors into test failures instead of letting exceptions out, and the screen helpers
 * count rows and columns from 1.
 */
#include "editor_support/editor_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/files.h"
#include "sample_db/sample_db.h"
#include "tolvware/tolvware.h"
#include "ui/dialogs.h"

namespace editor::testing {

// --- ScopedChdir -----------------------------------------------------------

namespace {

// Going through char8_t makes the library take the bytes as UTF-8; a plain narrow string would be
// read in the native encoding, which on Windows need not be UTF-8.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

// If the current directory cannot be read, old_ stays empty and the destructor leaves the
// directory alone.
ScopedChdir::ScopedChdir(const std::string& dir) {
  std::error_code ec;
  const std::u8string old = std::filesystem::current_path(ec).u8string();
  if (!ec) old_.assign(old.begin(), old.end());
  std::filesystem::current_path(PathOf(dir), ec);
  if (ec) ADD_FAILURE() << "chdir " << dir << ": " << ec.message();
}

ScopedChdir::~ScopedChdir() {
  std::error_code ec;
  if (!old_.empty()) std::filesystem::current_path(PathOf(old_), ec);
  if (ec) ADD_FAILURE() << "chdir back to " << old_;
}

// --- Records ---------------------------------------------------------------

RecordBuilder& RecordBuilder::Str(Fld f, const std::string& s) {
  rec_.SetStr(f, s);
  return *this;
}

RecordBuilder& RecordBuilder::StrWithTail(Fld f, const std::string& s, char filler) {
  // The length byte and the characters over a full field of `filler`:
  // SetStr would clear the tail.
  const FieldLayout& d = playerdb::FieldOf(f);
  rec_.SetStr(f, std::string(d.cap, filler));
  // Text beyond the field's capacity is cut, so the copy cannot run into the next field. "Edda"
  // over filler 'E' gives length 4, the four letters, then 'E' up to the capacity.
  const std::size_t len = std::min<std::size_t>(s.size(), d.cap);
  rec_.raw[d.offset] = static_cast<uint8_t>(len);
  std::memcpy(rec_.raw.data() + d.offset + 1, s.data(), len);
  return *this;
}

RecordBuilder& RecordBuilder::Set(Fld f, int32_t v) {
  rec_.SetNum(f, v);
  return *this;
}

// The result depends on n alone, so a test can rebuild the record it expects. For n = 7 the real
// name is "Cora Vane 7" over a tail of 'h', and the other name is "Cora`$V" over a tail of 'H'.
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
  for (const FieldDef& d : kFieldEditors) {
    if (d.layout().kind == Kind::Str) continue;
    int32_t v;
    if (d.edit == EditKind::Number) {
      // Widened to 64 bits because hi - lo + 1 can overflow 32 for a full-range field. With limits
      // 0 to 99, offset 10 and n = 3, the value is (23757 + 310) % 100 = 67.
      const int64_t span = static_cast<int64_t>(d.layout().hi) - d.layout().lo + 1;
      v = static_cast<int32_t>(d.layout().lo +
                               (static_cast<int64_t>(n) * 7919 + d.layout().offset * 31) % span);
    } else if (d.edit == EditKind::Toggle) {
      // Alternates from record to record; the offset gives toggles at odd and even offsets
      // opposite values within one record.
      v = static_cast<int32_t>((n + d.layout().offset) % 2);
    } else {
      // Stays within 1 to 150: n = 149 gives 150 and n = 150 starts again at 1.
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
  try {
    return test_support::ReadFile(path);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    // The caller goes on with an empty string, the same result as for an empty file; only the
    // recorded failure tells them apart.
    return {};
  }
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  try {
    test_support::WriteFile(path, bytes);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

bool FileExists(const std::string& path) {
  return runtime::EntryExists(path);
}

void WriteDatabase(const std::string& path, const std::vector<Potions_Info>& records) {
  WriteFileBytes(path, RecordBytes(records));
}

Potions_Info RecordAt(const std::string& path, uint32_t n) {
  Potions_Info rec;
  const std::string bytes = ReadFileBytes(path);
  const std::size_t at = static_cast<std::size_t>(n) * kRecordSize;
  // The whole record must be there: record 2 needs at least three record sizes of bytes. Otherwise
  // the test fails and gets a default record.
  if (bytes.size() < at + kRecordSize) {
    ADD_FAILURE() << path << " holds no record " << n;
    return rec;
  }
  std::memcpy(rec.raw.data(), bytes.data() + at, kRecordSize);
  return rec;
}

// In place, as another node writes: the file is neither truncated nor
// replaced.
void PutRecordAt(const std::string& path, uint32_t n, const Potions_Info& rec) {
  std::fstream f(PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "open " << path;
    return;
  }
  f.seekp(static_cast<std::streamoff>(n) * static_cast<std::streamoff>(kRecordSize));
  f.write(reinterpret_cast<const char*>(rec.raw.data()), kRecordSize);
  // Forces buffered bytes out so that a write error shows in the stream state checked next; the
  // stream's destructor would not report it.
  f.flush();
  if (!f) ADD_FAILURE() << "write " << path << " at record " << n;
}

// --- EditorHarness ---------------------------------------------------------

EditorHarness::EditorHarness() = default;

EditorHarness::~EditorHarness() {
  // The callback may refer to this harness or to a test's locals, so it is dropped before the
  // members are destroyed.
  kbd.on_read = nullptr;
}

void EditorHarness::StartUnits() {
  tolvware::StartUnit(e.tw, dir.path());
  editor::StartUpSettings(e);
}

// READ_SHOP_FILE is handed only the editor state, so the file, the directory and the record number
// must be in place before it runs.
void EditorHarness::LoadDatabase(const std::vector<Potions_Info>& records) {
  WriteDatabase(DatabaseFile(), records);
  e.IGMDir = ModuleDir();
  e.RecordNum = 0;
  READ_SHOP_FILE(e);
}

void EditorHarness::RecordScreensAtRead() {
  // Replaces a handler set earlier; each read appends a copy of the screen until the test clears
  // the list.
  kbd.on_read = [this] { screens_at_read.push_back(scr); };
}

void EditorHarness::RecordScreensDuringWaits() {
  clock.on_wait = [this] { screens_during_waits.push_back(scr); };
}

// --- Screen helpers --------------------------------------------------------

std::string Row(const ui::TextScreen& s, int y) {
  // Trailing blanks are dropped, so an untouched row and one filled with spaces both compare equal
  // to "".
  std::string r = s.RowText(y);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

std::string ScreenText(const ui::TextScreen& s) {
  std::string out;
  for (int y = 1; y <= ui::TextScreen::kRows; ++y) {
    // Newlines go between rows only: a blank screen yields kRows - 1 of them.
    if (y > 1) out += '\n';
    out += Row(s, y);
  }
  return out;
}

std::string Heading(const ui::TextScreen& s) {
  const std::string r = Row(s, 2);
  const std::size_t at = r.find("Record Number: ");
  // 15 is the length of "Record Number: ". Without that label the whole row is returned, so a
  // failed comparison shows what stood there.
  return at == std::string::npos ? r : r.substr(at + 15);
}

// Searches the untrimmed rows, so text ending in a blank can match at a row's end; text wrapped
// over two rows is not found.
bool OnScreen(const ui::TextScreen& s, const std::string& text) {
  for (int y = 1; y <= ui::TextScreen::kRows; ++y)
    if (s.RowText(y).find(text) != std::string::npos) return true;
  return false;
}

int ColumnOf(const ui::TextScreen& s, int y, const std::string& text) {
  const std::size_t at = s.RowText(y).find(text);
  // 0 means absent, since columns start at 1: a match at index 4 is column 5.
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void FillScreen(ui::TextScreen& s, char ch) {
  for (int y = 1; y <= ui::TextScreen::kRows; ++y)
    for (int x = 1; x <= ui::TextScreen::kCols; ++x)
      s.Put(x, y, ui::Cell{static_cast<uint8_t>(ch), 0x07});
}

namespace {

// Long before any test ran.
std::filesystem::file_time_type AgedTime() {
  using namespace std::chrono;
  return file_clock::from_sys(sys_seconds{sys_days{year{1990} / January / 1}});
}

}  // namespace

void AgeFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::last_write_time(PathOf(path), AgedTime(), ec);
  ASSERT_FALSE(ec) << path << ": " << ec.message();
}

// Meaningful only after AgeFile. Testing for a changed time, not a later one than some start,
// catches a write however coarse the file system's clock is; a file that cannot be queried counts
// as not written.
bool WrittenSinceAged(const std::string& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(PathOf(path), ec);
  return !ec && written != AgedTime();
}

}  // namespace editor::testing
