// Shared fixtures for the editor's tests: a temporary module directory, a
// record builder, database file helpers and an Editor over an in-memory
// screen, a scripted keyboard and a test clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/fields.h"
#include "internal.h"
#include "runtime/clock.h"
#include "sample_db/sample_db.h"
#include "test_support/scripted_keyboard.h"
#include "test_support/test_clock.h"
#include "test_support/test_support.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace editor::testing {

// A fresh directory, removed with all it holds.
using TempDir = test_support::ScratchDir;

// Changes the current directory for the life of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

// Builds a record field by field; unset bytes are 0.
class RecordBuilder {
 public:
  RecordBuilder() = default;
  explicit RecordBuilder(const Potions_Info& start) : rec_(start) {}
  RecordBuilder& Real(const std::string& s) { return Str(Fld::RealName, s); }
  RecordBuilder& Lord(const std::string& s) { return Str(Fld::LordName, s); }
  RecordBuilder& Str(Fld f, const std::string& s);
  // Fills the string field's capacity with `filler` first, so the bytes
  // beyond the new length keep a leftover tail.
  RecordBuilder& StrWithTail(Fld f, const std::string& s, char filler = '#');
  RecordBuilder& Set(Fld f, int32_t v);
  Potions_Info Build() const { return rec_; }
  operator Potions_Info() const { return rec_; }

 private:
  Potions_Info rec_;
};

// A plausible player whose every byte depends on `n`, string tails included.
Potions_Info TestPlayer(uint32_t n);
// `count` records TestPlayer(0), TestPlayer(1), ...
std::vector<Potions_Info> TestPlayers(uint32_t count);

// Whole-file helpers; they fail the current test (ADD_FAILURE) on error.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
using sample_db::RecordBytes;
void WriteDatabase(const std::string& path, const std::vector<Potions_Info>& records);
// Record `n` of a database file, read directly (no lock).
Potions_Info RecordAt(const std::string& path, uint32_t n);
// Overwrites record `n` directly, as the game on another node would.
void PutRecordAt(const std::string& path, uint32_t n, const Potions_Info& rec);

// An Editor over a TextScreen, a ScriptedKeyboard and a TestClock, with a
// temporary module directory.
struct EditorHarness {
  EditorHarness();
  ~EditorHarness();

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  test_support::TestClock clock;
  Editor e{scr, kbd, clock};
  TempDir dir;

  // The module directory as the configuration file holds it (ending in '/').
  std::string ModuleDir() const { return dir.path() + "/"; }
  // The database under its configured name, ModuleDir() + "ExpTrade.dat".
  std::string DatabaseFile() const { return ModuleDir() + VaskPlayer_FN; }

  // Starts the utility unit (word list looked for in the temporary
  // directory) and makes the settings the program's start-up makes:
  // backtick colours on, no Help button, no close box, cursor off.
  void StartUnits();
  // Writes `records` as the database, points IGMDir at it, sets RecordNum
  // to 0 and reads record 0, as start-up leaves the editor.
  void LoadDatabase(const std::vector<Potions_Info>& records);

  // Copies of the screen taken each time the program reads a key.
  void RecordScreensAtRead();
  std::vector<ui::TextScreen> screens_at_read;
  // Copies of the screen taken each time the program waits on the clock.
  void RecordScreensDuringWaits();
  std::vector<ui::TextScreen> screens_during_waits;
};

// Row `y` of the screen with trailing blanks removed.
std::string Row(const ui::TextScreen& s, int y);
// All rows, trailing blanks removed, joined with '\n'.
std::string ScreenText(const ui::TextScreen& s);
// The record screen's heading, "n of m", or row 2 when it holds none.
std::string Heading(const ui::TextScreen& s);
// True when `text` occurs on some row.
bool OnScreen(const ui::TextScreen& s, const std::string& text);
// The 1-based column where `text` starts on row `y`, or 0.
int ColumnOf(const ui::TextScreen& s, int y, const std::string& text);
// Fills every cell with `ch` (to see what a later clear or draw covers).
void FillScreen(ui::TextScreen& s, char ch);

// A write leaves a fresh modification time even when the bytes stay the
// same (the write-back puts in only what changed), so tests age the file
// first and look at its time afterwards.
void AgeFile(const std::string& path);
bool WrittenSinceAged(const std::string& path);

}  // namespace editor::testing
