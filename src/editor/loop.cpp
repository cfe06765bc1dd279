// The command loop: one key of the key set per pass. A field key runs that
// field's editor (its row of kFieldEditors says how); the other commands have a
// table of their own. Record navigation wraps around. A cursor or function
// key arrives as its scan code, a character of the key set: it may quit,
// move or open a dialog, which can be cancelled, but it changes no data.
//
// Beyond the system's own keys the loop takes Ctrl-L (redraw), # (go to a
// record), ? and F1 (the keys), and, in a read-only session, refuses every
// key that would change the record.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "internal.h"

namespace editor {

namespace {

// What a command leaves for the redraw after it: the record count, when the
// command took one, so that the redraw shows it without counting again.
using Counted = std::optional<uint32_t>;

Counted NextRecord(Editor& e) {
  // Counted afresh, so records the game appended are reachable. A count of
  // 0 makes count - 1 the largest number, so the test never resets.
  e.RecordNum = e.RecordNum + 1;
  const uint32_t count = MaxPlayers(e);
  if (e.RecordNum > count - 1) e.RecordNum = 0;
  return count;
}

Counted PreviousRecord(Editor& e) {
  if (e.RecordNum != 0) {
    e.RecordNum = e.RecordNum - 1;
    return std::nullopt;
  }
  const uint32_t count = MaxPlayers(e);
  e.RecordNum = count - 1;
  return count;
}

Counted ShowPlayNumMessage(Editor& e) {
  tolvware::CwGotoXY(e.tw, screen::kPlayNumMessageCol, screen::kMessageRow);
  tolvware::Cwriteln(e.tw, "  `0The LORD Player Number field is display-only.  I don't see ");
  tolvware::Cwriteln(e.tw, "  `0a valid reason to allow it to be edited.  3-second delay. ");
  Pause(e, 3000);
  return std::nullopt;
}

// New Day writes the record itself, before its boxes; the redraw shows the
// record as the file holds it once they are closed.
Counted NewDayForPlayer(Editor& e) {
  if (Do_NewDay(e)) ShowMenu(e);
  return std::nullopt;
}

Counted PlayerSearch(Editor& e) {
  Do_PlayerSearch(e);
  return std::nullopt;
}

Counted Nothing(Editor&) {
  return std::nullopt;
}

Counted RedrawScreen(Editor& e) {
  e.kbd.Redraw();
  return std::nullopt;
}

// The record number is asked for in the field editors' style; the count is
// taken afresh, so records the game appended are reachable.
Counted GoToRecord(Editor& e) {
  const uint32_t count = MaxPlayers(e);
  if (count == 0) {
    Notice(e, kNoRecordsNotice);
    return std::nullopt;
  }
  const int32_t last = static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
  const int32_t shown = static_cast<int32_t>(std::min<uint64_t>(e.RecordNum + uint64_t{1}, last));
  const int32_t n =
      ui::PromptNum(e.gold, 0, 0, "Enter Record Number (1-" + std::to_string(last) + ")?",
                    " Go To Record ", shown, 1, last, true);
  if (!e.gold.accepted) return std::nullopt;
  e.RecordNum = static_cast<uint32_t>(n - 1);
  READ_SHOP_FILE(e);
  ShowMenu(e, count);
  return std::nullopt;
}

Counted Keys(Editor& e) {
  ShowKeys(e);
  return std::nullopt;
}

// What the loop does after the command itself.
enum class After : uint8_t {
  Nothing,
  Redraw,         // ShowMenu
  ReadAndRedraw,  // READ_SHOP_FILE, ShowMenu with the command's count
};

// How a command's key must arrive. The system's keys count either way;
// an added key only as it is meant, so that a key that did nothing before
// still does nothing: Alt+H arrives as 0, 35 (#) and F5 as 0, 63 (?), and
// a typed ; is no F1.
enum class Via : uint8_t {
  Any,
  Typed,
  Scan,
};

struct Command {
  char key;
  Counted (*run)(Editor&);  // nullptr: the field editor of `key`
  After after;
  Via via = Via::Any;
};

// The commands that are no field editor, and what follows a field editor
// where it is more than its own repaint.
constexpr Command kCommands[] = {
    {keys::PlayNum, ShowPlayNumMessage, After::Redraw},
    // The Wisdom label switches between Loss and Gain with the sign.
    {keys::Wisdom, nullptr, After::Redraw},
    {'X', PlayerSearch, After::Nothing},
    {']', NextRecord, After::ReadAndRedraw},
    {'[', PreviousRecord, After::ReadAndRedraw},
    {'*', NewDayForPlayer, After::Nothing},
    {'Q', Nothing, After::Nothing},
    // Added to the system's keys.
    {static_cast<char>(ui::kCtrlL), RedrawScreen, After::Nothing, Via::Typed},
    {'#', GoToRecord, After::Nothing, Via::Typed},
    {'?', Keys, After::Nothing, Via::Typed},
    {static_cast<char>(ui::scan::kF1), Keys, After::Nothing, Via::Scan},
};

const Command* CommandOf(char key) {
  for (const Command& c : kCommands)
    if (c.key == key) return &c;
  return nullptr;
}

// The commands that change the record without asking first: the flags,
// which flip at once, and New Day, which clears them too.
bool ChangesUnasked(char key) {
  const FieldDef* d = FieldByKey(key);
  return key == '*' || (d != nullptr && d->edit == EditKind::Toggle);
}

// The commands that change the record: every field editor and New Day.
bool Changes(char key) {
  const FieldDef* d = FieldByKey(key);
  return key == '*' || (d != nullptr && d->edit != EditKind::None);
}

bool ArrivedAsMeant(const Command* c, bool scan) {
  if (c == nullptr || c->via == Via::Any) return true;
  return scan == (c->via == Via::Scan);
}

std::string Keys(bool added) {
  std::string s;
  if (!added)
    for (const FieldDef& d : kFieldEditors) s += d.key;
  for (const Command& c : kCommands)
    if ((c.via != Via::Any) == added && s.find(c.key) == std::string::npos) s += c.key;
  return s;
}

}  // namespace

const std::string& KeySet() {
  static const std::string keys = Keys(false);
  return keys;
}

const std::string& LoopKeySet() {
  static const std::string keys = KeySet() + Keys(true);
  return keys;
}

namespace {

// How often a notice that a key ends looks for one.
constexpr uint32_t kNoticePollMs = 20;

void ShowNotice(Editor& e, const std::string& text, bool until_key) {
  const ui::TextScreen::Saved row =
      e.scr.Save(1, screen::kMessageRow, ui::TextScreen::kCols, screen::kMessageRow);
  tolvware::CwriteXY(e.tw, screen::kNoticeCol, screen::kMessageRow, text);
  e.scr.ClrEol();  // a longer notice may stand there (the read-only one at start)
  if (!until_key) {
    Pause(e, 3000);
  } else {
    // Looked for through the clock, so that the terminal keeps up (a
    // resize, a hang-up) and the wait is the clock's, not the keyboard's.
    const int64_t end = e.clock.MonotonicMs() + 3000;
    for (;;) {
      e.kbd.Present();
      if (e.kbd.KeyPressed()) break;
      const int64_t left = end - e.clock.MonotonicMs();
      if (left <= 0) break;
      e.clock.Delay(static_cast<uint32_t>(std::min<int64_t>(left, kNoticePollMs)));
    }
  }
  e.scr.Restore(row);
}

}  // namespace

void Notice(Editor& e, const std::string& text) {
  ShowNotice(e, text, false);
}

void NoticeUntilKey(Editor& e, const std::string& text) {
  ShowNotice(e, text, true);
}

void Pause(Editor& e, uint32_t ms) {
  e.kbd.Present();
  e.clock.Delay(ms);
}

void RunEditor(Editor& e) {
  ShowMenu(e);
  if (e.read_only) {
    // Until the next full redraw; the marker on row 1 stays.
    const int x = e.scr.WhereX(), y = e.scr.WhereY();
    const uint8_t attr = e.scr.Attr();
    tolvware::CwriteXY(e.tw, screen::kNoticeCol, screen::kMessageRow, screen::kReadOnlyStartNotice);
    e.scr.GotoXY(x, y);
    e.scr.SetAttr(attr);
  }
  for (;;) {
    const char Ch = tolvware::AInput(e.tw, LoopKeySet());
    // End (79, O) and Insert (82, R) would flip a flag.
    if (e.tw.last_key_scan && ChangesUnasked(Ch)) continue;
    const Command* c = CommandOf(Ch);
    if (!ArrivedAsMeant(c, e.tw.last_key_scan)) continue;
    // Nothing is read, asked or written: the file is open for reading only.
    // The next key ends the notice and is taken as the next command.
    if (e.read_only && Changes(Ch)) {
      NoticeUntilKey(e, kReadOnlyNotice);
      continue;
    }
    Counted count;
    if (c != nullptr && c->run != nullptr)
      count = c->run(e);
    else
      EditField(e, Ch);
    switch (c != nullptr ? c->after : After::Nothing) {
      case After::Nothing:
        break;
      case After::Redraw:
        ShowMenu(e);
        break;
      case After::ReadAndRedraw:
        // One count and one read: a move that counted passes its count on.
        READ_SHOP_FILE(e);
        if (count)
          ShowMenu(e, *count);
        else
          ShowMenu(e);
        break;
    }
    if (Ch == 'Q') return;
  }
}

}  // namespace editor
