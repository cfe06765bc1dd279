// Player search: walk the database from record 0 and offer every record
// whose real or LORD name holds the entry, in any letter case.
//
// The walk reads the records in batches, one lock hold each, and compares
// with no lock held; the records after a question are read afresh, so the
// operator is always asked about what the file holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "internal.h"
#include "runtime/pstring.h"

namespace editor {

namespace {

// Whether `up`, in capitals, occurs in `s` with a-z taken as A-Z: on the
// name's own bytes, nothing copied.
bool ContainsUpper(std::string_view s, std::string_view up) {
  if (up.size() > s.size()) return false;
  const char first = up[0];
  const char lower = (first >= 'A' && first <= 'Z') ? static_cast<char>(first + 32) : first;
  const std::size_t last = s.size() - up.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (s[i] != first && s[i] != lower) continue;
    std::size_t k = 1;
    while (k < up.size() && runtime::UpCase(s[i + k]) == up[k]) ++k;
    if (k == up.size()) return true;
  }
  return false;
}

// The candidate test. A name without colour codes is compared in place, in
// the batch's bytes; one with codes goes through buffers kept from one
// record to the next, so that a walk allocates nothing per record. Colour
// codes are stripped from the real name before the comparison, as the
// record screen strips them from a name; in the LORD name they stay, so a
// code between two letters splits the name.
class NameMatcher {
 public:
  NameMatcher(const tolvware::TolvWare& t, std::string temp) : tw_(t), temp_(std::move(temp)) {
    // Room for any name and the codes it grows by before they are removed.
    real_.reserve(2 * runtime::kMaxString);
  }

  bool IsCandidate(const Potions_Info& r) {
    if (temp_.empty()) return false;
    const std::string_view real = r.StrView(Fld::RealName);
    if (!tolvware::HasColorCodes(tw_, real)) {
      if (ContainsUpper(real, temp_)) return true;
    } else {
      // Capitals first: the codes are taken as the upper-cased name has them.
      Upper(real, real_);
      tolvware::NoColorInPlace(tw_, real_, tolvware::Codes::Name);
      if (real_.find(temp_) != std::string::npos) return true;
    }
    return ContainsUpper(r.StrView(Fld::LordName), temp_);
  }

 private:
  static void Upper(std::string_view from, std::string& to) {
    to.assign(from);
    for (char& c : to) c = runtime::UpCase(c);
  }
  const tolvware::TolvWare& tw_;
  const std::string temp_;
  std::string real_;
};

}  // namespace

void Do_PlayerSearch(Editor& e) {
  playerdb::Database db = OpenDatabase(e);
  if (!tolvware::Exist(e.Vask_FN)) return;

  const std::string OTemp = ui::PromptStr(
      e.gold, 0, 0, 50, " Enter full or partial name: ", " Player Search ", "", false);
  NameMatcher matcher(e.tw, tolvware::s2u(OTemp));

  bool found = false;
  bool asked = true;  // no Escape check before the first batch, nor after a question
  bool stopped = false;
  uint32_t Counter = 0;
  const auto visit = [&](uint64_t n, const Potions_Info& r) {
    e.TSearch = r;
    if (!matcher.IsCandidate(r)) return playerdb::Step::Next;
    const std::string question =
        "Are you looking for:|" + r.Str(Fld::LordName) + " known as " +
        tolvware::NoColor(e.tw, r.Str(Fld::RealName), tolvware::Codes::Name) + "?";
    asked = true;
    if (ui::PromptYesNo(e.gold, "", question) == 1) {
      found = true;
      Counter = static_cast<uint32_t>(n);
      return playerdb::Step::Stop;
    }
    return playerdb::Step::Reread;
  };
  // Between two batches (the walk itself answers a signal there): Escape
  // ends the search. Keys typed ahead for the next question are left alone,
  // but for Ctrl-L, which redraws now and would hide an Escape behind it.
  const auto between = [&] {
    if (asked) {
      asked = false;
      return true;
    }
    while (e.kbd.PeekKey() == ui::kCtrlL) {
      e.kbd.ReadKey();
      e.kbd.Redraw();
    }
    if (e.kbd.PeekKey() == ui::kEsc) {
      e.kbd.ReadKey();
      stopped = true;
      return false;
    }
    return true;
  };
  // A walk ends at the count taken with each batch: records the game
  // appends meanwhile are reached, and a file cut short ends it.
  db.Walk(0, visit, between);

  if (found) {
    e.RecordNum = Counter;
    READ_SHOP_FILE(e);
    ShowMenu(e);
    return;
  }
  MaxPlayers(e);  // Max_Records as the walk's end found the file
  if (stopped) return;
  ui::PromptOK(e.gold, " Search Error! ", "No match found for " + OTemp + "!");
}

}  // namespace editor
