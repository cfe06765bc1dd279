// The command loop: one key of the key set per pass, dispatched through one
// table; record navigation with wrap-around.
#include <cstdint>

#include "commands.h"
#include "editor.h"

namespace editor {

namespace tw = tolvware;

namespace {

void NextRecord(Editor& e) {
  // Counted afresh, so records the game appended are reachable. A count of
  // 0 makes count - 1 the largest number, so the test never resets.
  e.RecordNum = e.RecordNum + 1;
  const uint32_t count = MaxPlayers(e);
  if (e.RecordNum > count - 1) e.RecordNum = 0;
}

void PreviousRecord(Editor& e) {
  if (e.RecordNum == 0)
    e.RecordNum = MaxPlayers(e) - 1;
  else
    e.RecordNum = e.RecordNum - 1;
}

void ShowPlayNumMessage(Editor& e) {
  tw::CwGotoXY(e.tw, 1, 25);
  tw::Cwriteln(e.tw, "  `0The LORD Player Number field is display-only.  I don't see ");
  tw::Cwriteln(e.tw, "  `0a valid reason to allow it to be edited.  3-second delay. ");
  Pause(e, 3000);
}

void Nothing(Editor&) {}

// What the loop does after the command itself.
enum class After : uint8_t {
  Nothing,
  Redraw,          // ShowMenu
  ReadAndRedraw,   // READ_SHOP_FILE, ShowMenu
  RedrawAndWrite,  // ShowMenu, WRITE_SHOP_FILE
};

struct Command {
  char key;
  void (*run)(Editor&);
  After after;
};

constexpr Command kCommands[] = {
    {'1', Do_RealName, After::Nothing},
    {'2', Do_LordName, After::Nothing},
    {'3', ShowPlayNumMessage, After::Redraw},
    {'4', Do_Visits, After::Nothing},
    {'5', Do_Fairies, After::Nothing},
    {'6', Do_Horses, After::Nothing},
    {'7', Do_Love, After::Nothing},
    {'8', Do_Shredder, After::Nothing},
    {'9', Do_Spartan, After::Nothing},
    {'0', DO_BANISH, After::Nothing},
    {'A', DO_FOUL_LANG, After::Nothing},
    {'B', DO_GEMS_THEFTS, After::Nothing},
    {'C', DO_GOLD_THEFTS, After::Nothing},
    {'D', Do_Kids_Stolen, After::Nothing},
    {'E', DO_POISON, After::Nothing},
    {'F', Do_Adoptions, After::Nothing},
    {'G', Do_GemsTraded, After::Nothing},
    {'H', Do_HitMax, After::Nothing},
    {'I', Do_Strength, After::Nothing},
    {'J', Do_Defense, After::Nothing},
    {'K', Do_Charm, After::Nothing},
    {'L', Do_BadBrews, After::Nothing},
    {'M', Do_Elixirs, After::Nothing},
    {'N', Do_ExpLimit, After::Nothing},
    {'O', Do_Naughty, After::Nothing},
    {'P', Do_ExpTraded, After::Nothing},
    {'R', DO_POTIONS_BAN, After::Nothing},
    // The Wisdom label switches between Loss and Gain with the sign.
    {'S', Do_Wisdom, After::Redraw},
    {'X', Do_PlayerSearch, After::Nothing},
    {']', NextRecord, After::ReadAndRedraw},
    {'[', PreviousRecord, After::ReadAndRedraw},
    // New Day changes the record in memory only; it is written here, after
    // the screen shows the result.
    {'*', Do_NewDay, After::RedrawAndWrite},
    {'Q', Nothing, After::Nothing},
};

}  // namespace

void Pause(Editor& e, uint32_t ms) {
  e.kbd.Present();
  e.clock.Delay(ms);
}

void RunEditor(Editor& e) {
  ShowMenu(e);
  for (;;) {
    const char Ch = tw::AInput(e.tw, kKeySet);
    for (const Command& c : kCommands) {
      if (c.key != Ch) continue;
      c.run(e);
      switch (c.after) {
        case After::Nothing:
          break;
        case After::Redraw:
          ShowMenu(e);
          break;
        case After::ReadAndRedraw:
          READ_SHOP_FILE(e);
          ShowMenu(e);
          break;
        case After::RedrawAndWrite:
          ShowMenu(e);
          WRITE_SHOP_FILE(e);
          break;
      }
      break;
    }
    if (Ch == 'Q') return;
  }
}

}  // namespace editor
