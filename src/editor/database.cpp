// The editor's four operations on the player database, over the player
// database library: each builds the path afresh and is one locked access.
#include "playerdb/database.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "internal.h"
#include "tolvware/tolvware.h"

namespace editor {

namespace {

constexpr const char* kLockedNotice =
    "  `0Database locked by another node: taken as stale after about 3 seconds.";

// Row 25 tells the operator why nothing happens while another node holds
// the lock; once the access is done the row is as it was.
void ShowLockedNotice(Editor& e) {
  // The saved row keeps the cursor and the colour too.
  e.locked_notice = e.scr.Save(1, screen::kMessageRow, ui::TextScreen::kCols, screen::kMessageRow);
  tolvware::CwriteXY(e.tw, screen::kLockedNoticeCol, screen::kMessageRow, kLockedNotice);
  e.kbd.Present();
}

void HideLockedNotice(Editor& e) {
  e.scr.Restore(e.locked_notice);
  e.kbd.Present();
}

// Once a session: the change was written, its journal line was not. The
// reason is the system's, after the journal's path.
void TellJournalTrouble(Editor& e) {
  std::string why = e.journal_trouble;
  e.journal_trouble.clear();
  const std::size_t colon = why.rfind(": ");
  if (colon != std::string::npos) why = why.substr(colon + 2);
  std::string text = "  `0Change made, not journalled: " + why + ". 3-second delay.";
  if (text.size() > ui::TextScreen::kCols - 1) text.resize(ui::TextScreen::kCols - 1);
  Notice(e, text);
  e.kbd.Present();
}

// What the write's journal line pushed out of the journal's last part, and
// the oldest entry it still holds.
void TellDropped(Editor& e) {
  if (e.journal_dropped.entries == 0) return;
  const std::optional<playerdb::Dropped> d = std::exchange(e.journal_dropped, {});
  std::string text = "  `0Journal full: its " + std::to_string(d->entries) + " oldest entries went";
  if (d->oldest_kept) text += "; oldest kept #" + std::to_string(*d->oldest_kept);
  text += ". 3-second delay.";
  if (text.size() > ui::TextScreen::kCols - 1) text.resize(ui::TextScreen::kCols - 1);
  Notice(e, text);
  e.kbd.Present();
}

void KeepAsBase(Editor& e) {
  e.base = e.TPEdit;
  e.base_valid = true;
  e.base_record = e.RecordNum;
  e.forced.reset();
}

uint32_t Narrow(uint64_t count) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::min(count, kMax));
}

}  // namespace

playerdb::Database OpenDatabase(Editor& e) {
  e.Vask_FN = playerdb::DatabasePath(e.IGMDir, e.Vask_FN);
  playerdb::Database db(e.clock, e.Vask_FN,
                        e.read_only ? playerdb::OpenMode::ReadOnly : playerdb::OpenMode::ReadWrite);
  db.SetLockNotice({[&e] { ShowLockedNotice(e); }, [&e] { HideLockedNotice(e); }});
  return db;
}

void READ_SHOP_FILE(Editor& e) {
  e.TPEdit = OpenDatabase(e).Read(e.RecordNum);
  KeepAsBase(e);
}

bool RefreshRecord(Editor& e) {
  const auto now = OpenDatabase(e).ReadIfPresent(e.RecordNum);
  if (!now) {
    RecordGone(e);
    return false;
  }
  e.TPEdit = *now;
  KeepAsBase(e);
  return true;
}

namespace {

// The database with the journal beside it: only a write is journalled, so
// reads, and a read-only session, never open the journal.
playerdb::Database OpenForWrite(Editor& e) {
  if (e.read_only) return OpenDatabase(e);
  e.Vask_FN = playerdb::DatabasePath(e.IGMDir, e.Vask_FN);
  playerdb::Database db(e.clock, e.Vask_FN, e.journal);
  db.SetLockNotice({[&e] { ShowLockedNotice(e); }, [&e] { HideLockedNotice(e); }});
  return db;
}

// What a write gave back becomes the editor's copy.
bool KeepWritten(Editor& e, const std::optional<Potions_Info>& out) {
  if (!e.journal_trouble.empty()) TellJournalTrouble(e);
  TellDropped(e);
  if (!out) {
    RecordGone(e);
    return false;
  }
  e.TPEdit = *out;
  KeepAsBase(e);
  return true;
}

}  // namespace

// Under the lock the record is read as it is now and only the fields that
// the editor changed since it last read or wrote this record (or forced)
// are put in, so what the game wrote meanwhile on another node is kept.
// The result becomes the editor's copy.
bool WRITE_SHOP_FILE(Editor& e) {
  // Without a copy of this record as last read there is nothing to merge
  // against: every field is the editor's.
  FieldSet forced = e.forced;
  if (!(e.base_valid && e.base_record == e.RecordNum)) forced.set();
  return KeepWritten(e, OpenForWrite(e).Write(e.RecordNum, e.base, e.TPEdit, forced));
}

bool UpdateRecord(Editor& e, const std::function<void(Potions_Info&)>& change) {
  return KeepWritten(e, OpenForWrite(e).Update(e.RecordNum, change));
}

void RereadRecord(Editor& e) {
  const auto now = OpenDatabase(e).ReadIfPresent(e.RecordNum);
  if (!now) return;
  e.TPEdit = *now;
  KeepAsBase(e);
}

void RecordGone(Editor& e) {
  ui::PromptOK(e.gold, " Record Gone! ",
               "Record " + std::to_string(static_cast<uint64_t>(e.RecordNum) + 1) +
                   " is no longer in the database file.|Nothing was written.");
  const uint32_t count = MaxPlayers(e);
  e.RecordNum = count == 0 ? 0 : count - 1;
  READ_SHOP_FILE(e);
  ShowMenu(e);
}

void Search(Editor& e, uint32_t Num) {
  e.TSearch = OpenDatabase(e).Read(Num);
}

uint32_t MaxPlayers(Editor& e) {
  // A missing file counts as one record and leaves Max_Records alone.
  const std::optional<uint64_t> count = OpenDatabase(e).CountIfPresent();
  if (!count) return 1;
  e.Max_Records = Narrow(*count);
  return e.Max_Records;
}

}  // namespace editor
