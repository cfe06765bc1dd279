// New Day for a player, on the screen: the notice and the 3-second pause,
// then the rules (playerdb/newday.cpp) applied to the record as the file
// holds it and the result written, in one hold, then one advisory box for
// each field reset that has a message. The boxes come after the write, with
// the lock free, so whatever the game writes while one is open is kept.
#include "playerdb/newday.h"

#include <vector>

#include "internal.h"

namespace editor {

bool Do_NewDay(Editor& e) {
  tolvware::CwGotoXY(e.tw, screen::kNewDayMessageCol, screen::kMessageRow);
  tolvware::Cwriteln(e.tw, "  `0Running `%\"Do New Day for Player\" `0process. 3-second delay.");
  Pause(e, 3000);
  const Potions_Info shown = e.TPEdit;
  Potions_Info found;
  std::vector<const char*> told;
  // Only noted in the hold: no box is shown with the lock held.
  const bool written = UpdateRecord(e, [&](Potions_Info& r) {
    found = r;
    told.clear();
    playerdb::NewDay(r, [&](const playerdb::NewDayRule& rule, int32_t) {
      if (rule.message != nullptr) told.push_back(rule.message);
    });
  });
  if (!written) return false;
  // The boxes speak of the record as the hold found it: when the game had
  // changed it since it was shown, that is what the screen under them shows.
  if (found != shown) {
    const Potions_Info reset = e.TPEdit;
    e.TPEdit = found;
    ShowMenu(e);
    e.TPEdit = reset;
  }
  for (const char* message : told) ui::PromptOK(e.gold, "Advisory:", message);
  RereadRecord(e);
  return true;
}

}  // namespace editor
