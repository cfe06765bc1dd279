// The command loop: one key of the key set per pass. A field key runs that
// field's editor (its row of kFieldEditors says how); the other commands have a
// table of their own. Record navigation wraps around. A cursor or function
// key arrives as its scan code, a character of the key set: it may quit,
// move or open a dialog, which can be cancelled, but it changes no data.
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

// New Day changes the record in memory only; it is written here, after
// the screen shows the result, and the screen then shows what the write
// kept of the game's changes made while the boxes were up.
Counted NewDayForPlayer(Editor& e) {
  if (!Do_NewDay(e)) return std::nullopt;
  ShowMenu(e);
  const Potions_Info shown = e.TPEdit;
  if (WRITE_SHOP_FILE(e) && e.TPEdit != shown) ShowMenu(e);
  return std::nullopt;
}

Counted PlayerSearch(Editor& e) {
  Do_PlayerSearch(e);
  return std::nullopt;
}

Counted Nothing(Editor&) {
  return std::nullopt;
}

// What the loop does after the command itself.
enum class After : uint8_t {
  Nothing,
  Redraw,         // ShowMenu
  ReadAndRedraw,  // READ_SHOP_FILE, ShowMenu with the command's count
};

struct Command {
  char key;
  Counted (*run)(Editor&);  // nullptr: the field editor of `key`
  After after;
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

}  // namespace

const std::string& KeySet() {
  static const std::string keys = [] {
    std::string s;
    for (const FieldDef& d : kFieldEditors) s += d.key;
    for (const Command& c : kCommands)
      if (s.find(c.key) == std::string::npos) s += c.key;
    return s;
  }();
  return keys;
}

void Pause(Editor& e, uint32_t ms) {
  e.kbd.Present();
  e.clock.Delay(ms);
}

void RunEditor(Editor& e) {
  ShowMenu(e);
  for (;;) {
    const char Ch = tolvware::AInput(e.tw, KeySet());
    // End (79, O) and Insert (82, R) would flip a flag.
    if (e.tw.LastKeyScan && ChangesUnasked(Ch)) continue;
    const Command* c = CommandOf(Ch);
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
