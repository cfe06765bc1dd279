// Player search: walk the database from record 0 and offer every record
// whose real or LORD name holds the entry, in any letter case.
#include <cstdint>
#include <string>

#include "editor.h"

namespace editor {

namespace tw = tolvware;

namespace {

// Colour codes are stripped from the real name before the comparison; in
// the LORD name they stay, so a code between two letters splits the name.
bool IsCandidate(const Editor& e, const Potions_Info& r, const std::string& Temp) {
  if (Temp.empty()) return false;
  const std::string real = tw::NoColor(e.tw, tw::s2u(r.Str(Fld::RealName)));
  const std::string lord = tw::s2u(r.Str(Fld::LordName));
  return real.find(Temp) != std::string::npos || lord.find(Temp) != std::string::npos;
}

}  // namespace

void Do_PlayerSearch(Editor& e) {
  e.Vask_FN = DatabasePath(e.IGMDir, e.Vask_FN);
  if (!tw::Exist(e.Vask_FN)) return;

  uint32_t Counter = 0;
  const std::string OTemp = ui::PromptStr(
      e.gold, 0, 0, 50, " Enter full or partial name: ", " Player Search ", "", false);
  const std::string Temp = tw::s2u(OTemp);

  uint32_t count = 0;
  do {
    Search(e, Counter);
    if (IsCandidate(e, e.TSearch, Temp)) {
      const std::string question = "Are you looking for:|" + e.TSearch.Str(Fld::LordName) +
                                   " known as " + tw::NoColor(e.tw, e.TSearch.Str(Fld::RealName)) +
                                   "?";
      const uint8_t YN = ui::PromptYesNo(e.gold, "", question);
      if (YN == 1) {
        e.RecordNum = Counter;
        READ_SHOP_FILE(e);
        ShowMenu(e);
        return;
      }
    }
    ++Counter;
    count = MaxPlayers(e);
    // Ends on Counter >= count, not only on equality: a file that shrank
    // during the walk ends it rather than leading to a read past its end.
  } while (Counter < count);

  ui::PromptOK(e.gold, " Search Error! ", "No match found for " + OTemp + "!");
}

}  // namespace editor
