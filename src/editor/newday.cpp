// New Day for a player, on the screen: the notice, the 3-second pause, the
// record read again, then the rules (playerdb/newday.cpp) with one advisory
// box for each field reset that has a message. TPEdit only: the command loop
// redraws and writes.
#include "playerdb/newday.h"

#include "internal.h"

namespace editor {

bool Do_NewDay(Editor& e) {
  tolvware::CwGotoXY(e.tw, screen::kNewDayMessageCol, screen::kMessageRow);
  tolvware::Cwriteln(e.tw, "  `0Running `%\"Do New Day for Player\" `0process. 3-second delay.");
  Pause(e, 3000);
  // The game may have written the record since it was shown: the rules
  // decide from the file, so each box tells what is really reset, and the
  // screen under the boxes shows what they speak of.
  const Potions_Info shown = e.TPEdit;
  if (!RefreshRecord(e)) return false;
  if (e.TPEdit != shown) ShowMenu(e);
  e.forced |= playerdb::NewDay(e.TPEdit, [&](const playerdb::NewDayRule& rule, int32_t) {
    if (rule.message != nullptr) ui::PromptOK(e.gold, "Advisory:", rule.message);
  });
  return true;
}

}  // namespace editor
