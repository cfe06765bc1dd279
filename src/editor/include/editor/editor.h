// The editor's public face: its process-wide state and the procedures that
// the program, the benchmarks and the fuzz targets call. main builds one
// Editor over the real terminal; tests build one over an in-memory screen.
//
// Names (doc/architecture.md, "Names"): the system's state and procedures keep the
// system's names (TPEdit, Max_Records, READ_SHOP_FILE); what this port adds
// is named in the modern way (base_valid, forced, RefreshRecord).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/fields.h"
#include "playerdb/config.h"
#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "runtime/clock.h"
#include "tolvware/tolvware.h"
#include "ui/dialogs.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace editor {

using playerdb::CfgName;
using playerdb::VaskPlayer_FN;
inline constexpr const char* Version = "v1.00";
inline constexpr const char* Compile_Date = "January 23, 2006";

struct Editor {
  Editor(ui::TextScreen& s, ui::Keyboard& k, runtime::Clock& c)
      : scr(s), kbd(k), clock(c), tw(s, k), gold(s, k) {}
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;
  ui::TextScreen& scr;
  ui::Keyboard& kbd;
  runtime::Clock& clock;
  tolvware::TolvWare tw;
  ui::Gold gold;

  // The record's state. Record numbers and counts are 32-bit so that
  // databases of more than 255 records work.
  Potions_Info TPEdit;
  Potions_Info TSearch;
  uint32_t RecordNum = 0;
  uint32_t Max_Records = 0;
  std::string IGMDir;  // capacity 80
  // KORVALIN.CFG's line was longer than IGMDir holds: the error screen says
  // so when the database is then not found.
  bool igm_dir_cut = false;
  std::string Vask_FN;  // capacity 255
  // The module directory given on the command line (--dir): it stands in
  // for KORVALIN.CFG, which is then neither read nor written.
  std::optional<std::string> dir_option;

  // The record as last read from or written to the file, for the merge
  // that keeps the game's changes to fields the editor did not touch.
  Potions_Info base;
  bool base_valid = false;
  uint32_t base_record = 0;
  // Fields that the next write puts in even where TPEdit still equals base:
  // New Day means 0 in the file, and a value confirmed with Enter means that
  // value, whatever the game wrote since.
  FieldSet forced;

  // Row 25 as it was before the locked-database notice covered it.
  ui::TextScreen::Saved locked_notice;

  // Every write goes into the journal beside the database. The first time
  // a line cannot be written, the reason waits here for row 25, and so does
  // what the write's lines pushed out of the journal's last part.
  playerdb::Journal journal{"korvalin", [this](const playerdb::JournalNotice& told) {
                              if (!told.trouble.empty()) journal_trouble = told.trouble;
                              if (told.dropped)
                                playerdb::AddDropped(journal_dropped, *told.dropped);
                            }};
  std::string journal_trouble;
  playerdb::Dropped journal_dropped;

  // A read-only session: the database is opened for reading only, and the
  // keys that would change a record show a notice instead.
  bool read_only = false;
};

// --- Database file -------------------------------------------------------
// Each builds Vask_FN afresh from IGMDir and is one locked access; while one
// waits long for another node's lock, row 25 says so.
// Reads record RecordNum into TPEdit.
void READ_SHOP_FILE(Editor& e);
// Writes TPEdit over record RecordNum, merged with what the file holds now
// (see database.cpp). False when the record is no longer in the file: then
// nothing was written, the operator has been told, and the editor is on the
// last record.
bool WRITE_SHOP_FILE(Editor& e);
// The record count, also kept in Max_Records; 1 when the file is missing.
uint32_t MaxPlayers(Editor& e);

// --- Start-up ------------------------------------------------------------
// The toolkit's settings the editor starts with: no cursor, backtick colour
// codes, no Help button in the prompt dialogs, windows without a close box.
// The program and every harness that drives the editor call it.
void StartUpSettings(Editor& e);
void ReadConfig(Editor& e);
// The program's own start-up after the units: prepares the screen and the
// toolkit, reads the configuration and either runs the editor or shows the
// error screen. Returns the exit code (0 after Q, 2 without a database).
int Program(Editor& e);

// --- Record screen (drawn by the record view, recordview/) ---------------
// Counts the records, then draws the whole screen for TPEdit and RecordNum.
void ShowMenu(Editor& e);
// The same with the count already taken (MaxPlayers' result, which also
// left Max_Records as the count line shows it).
void ShowMenu(Editor& e, uint32_t count);
// What the record screen shows of TPEdit's field of key `b`, upper- or
// lower-case; "" for a key that selects no field.
std::string Get(const Editor& e, char b);

// --- Command loop, editors, search ---------------------------------------
void RunEditor(Editor& e);
// Runs the field editor of `key`, as the system's Do_Strength does for I
// and so on: one table row per field (kFieldEditors) instead of 27
// procedures; nothing for a key without one.
void EditField(Editor& e, char key);
void Do_PlayerSearch(Editor& e);

}  // namespace editor
