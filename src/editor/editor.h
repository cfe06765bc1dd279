// The editor's process-wide state and procedures. main builds one Editor
// over the real terminal; tests build one over an in-memory screen.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "record.h"
#include "runtime/clock.h"
#include "tolvware/tolvware.h"
#include "ui/dialogs.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace editor {

inline constexpr const char* CfgName = "KORVALIN.CFG";
inline constexpr const char* VaskPlayer_FN = "ExpTrade.dat";
inline constexpr const char* Version = "v1.00";
inline constexpr const char* Compile_Date = "January 23, 2006";
// The command loop's key set.
inline constexpr const char* kKeySet = "1234567890ABCDEFGHIJKLMNOPQRSX][*";

struct Editor {
  Editor(ui::TextScreen& s, ui::Keyboard& k, runtime::Clock& c)
      : scr(s), kbd(k), clock(c), tw(s, k), gold(s, k) {}
  ui::TextScreen& scr;
  ui::Keyboard& kbd;
  runtime::Clock& clock;
  tolvware::TolvWare tw;
  ui::Gold gold;

  // The record Part's state. Record numbers and counts are 32-bit so that
  // databases of more than 255 records work.
  Potions_Info TPEdit;
  Potions_Info TSearch;
  uint32_t RecordNum = 0;
  uint32_t Max_Records = 0;
  std::string IGMDir;   // capacity 80
  std::string Vask_FN;  // capacity 255

  // The record as last read from or written to the file, for the merge
  // that keeps the game's changes to fields the editor did not touch.
  Potions_Info Base;
  bool BaseValid = false;
  uint32_t BaseRecord = 0;
  // Fields (by Fld) that the next write puts in even where TPEdit still
  // equals Base: New Day means 0 in the file, whatever the game wrote since.
  std::bitset<kFieldCount> Forced;

  // The directory of the program file, for "censor.dat" (empty: DoorDir()).
  std::string door_dir;
};

// --- Database file -------------------------------------------------------
// The database path: IGMDir + VaskPlayer_FN, or, when no file of exactly
// that name exists, the entry of the module directory whose name matches it
// in any letter case.
// `last`, the path found by the previous call, is tried before the
// directory is read again: a database of any size is opened several
// thousand times in one search.
std::string DatabasePath(const std::string& igm_dir, const std::string& last = "");
void READ_SHOP_FILE(Editor& e);
void WRITE_SHOP_FILE(Editor& e);
void Search(Editor& e, uint32_t Num);
uint32_t MaxPlayers(Editor& e);

// --- Start-up and the ways out -------------------------------------------
void ReadConfig(Editor& e);
void MakeConfig(Editor& e);
void ShowErrorScreen(Editor& e);
void ExitScreen(Editor& e);
// The program's own start-up after the units: prepares the screen and the
// toolkit, reads the configuration and either runs the editor or shows the
// error screen. Returns the exit code (0 after Q, 2 without a database).
int Program(Editor& e);

// --- Record screen -------------------------------------------------------
void ShowMenu(Editor& e);
std::string Get(const Editor& e, char b);
std::string GetRecordNum(Editor& e);

// --- Command loop, editors, New Day, search ------------------------------
void RunEditor(Editor& e);
// Runs the field editor of `key` (a field key other than 3).
void EditField(Editor& e, char key);
void Do_NewDay(Editor& e);
void Do_PlayerSearch(Editor& e);
// Shows what was written and waits `ms` milliseconds.
void Pause(Editor& e, uint32_t ms);

}  // namespace editor
