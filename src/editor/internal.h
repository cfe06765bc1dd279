// What the editor's own files share beyond its public face
// (editor/editor.h); its tests see it too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "playerdb/database.h"
#include "recordview/screen_map.h"

namespace editor {

namespace screen = recordview::screen;
using playerdb::DatabasePath;

// --- Database file -------------------------------------------------------
// The database at Vask_FN, built afresh, with the locked notice in place.
playerdb::Database OpenDatabase(Editor& e);
// Reads record RecordNum into TPEdit again, so an editor acts on what the
// file holds now. False (and RecordGone) when it is no longer in the file.
bool RefreshRecord(Editor& e);
// Reads record RecordNum, lets `change` alter it and writes it, in one
// hold; the result becomes TPEdit. False (and RecordGone) when it is no
// longer in the file: nothing was written.
bool UpdateRecord(Editor& e, const std::function<void(Potions_Info&)>& change);
// Reads record RecordNum into TPEdit again; a record cut off meanwhile
// leaves TPEdit as it is, for the next access to find.
void RereadRecord(Editor& e);
// The record being edited was cut off by the game: a box says so, and the
// editor goes on at the last record, redrawn.
void RecordGone(Editor& e);
// Reads record Num into TSearch.
void Search(Editor& e, uint32_t Num);

// --- Start-up and the ways out -------------------------------------------
// Asks for the module directory and stores it in KORVALIN.CFG (not in a
// read-only session); gives the line as stored.
std::string MakeConfig(Editor& e);
void ShowErrorScreen(Editor& e);
void ExitScreen(Editor& e);

// --- Record screen -------------------------------------------------------
// The heading's record number and count; counts the records.
std::string GetRecordNum(Editor& e);

// --- Command loop, New Day -----------------------------------------------
// The system's key set: every field key, then the other commands.
const std::string& KeySet();
// What the command loop reads: KeySet() and the keys added to it (Ctrl-L,
// #, ?, and ; for F1's scan code).
const std::string& LoopKeySet();
// Row 25 shows `text` for 3 seconds and is then as it was.
void Notice(Editor& e, const std::string& text);
// The same, ended sooner by a key, which is left for the caller to read.
void NoticeUntilKey(Editor& e, const std::string& text);
inline constexpr const char* kReadOnlyNotice = "  `@Read-only: `!nothing was changed.";
inline constexpr const char* kNoRecordsNotice =
    "  `@No records `!in the database file: there is no record to go to.";
// The help box of ? and F1: every key, the added ones too.
void ShowKeys(Editor& e);
// The lines of the help box.
std::vector<std::string> KeysHelpLines(bool read_only);
// New Day on the record as the file holds it after the pause: read, reset
// and written in one hold, then a box for each reset that has a message,
// then TPEdit read again for the caller's redraw. False when the record is
// no longer in the file (RecordGone has told the operator): nothing was
// reset.
bool Do_NewDay(Editor& e);
// Shows what was written and waits `ms` milliseconds.
void Pause(Editor& e, uint32_t ms);

}  // namespace editor
