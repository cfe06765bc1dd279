// Player search: walk the database from record 0 and offer every record
// whose real or LORD name holds the entry, in any letter case.
//
// The walk reads the records in batches, one lock hold each, and compares
// with no lock held; the records after a question are read afresh, so the
// operator is always asked about what the file holds.
#include <bit>
#include <cstdint>
#include <cstring>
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

// Whether any of a name's `len` characters at `chars`, with bit 5 set (so
// that a letter is found in either case), is one of the `n` bytes of
// `folded`, each with bit 5 set too; eight characters at a time, read as
// one word. A byte that only equals a pattern once folded (^ for ~, @ for
// `) is found as well: the caller compares exactly where this finds
// something. The words are read up to the next multiple of eight, within
// the record: the caller makes sure of that.
template <std::size_t n>
bool AnyFolded(const uint8_t* chars, std::size_t len, const uint8_t (&folded)[n]) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  uint64_t found = 0;
  for (std::size_t at = 0; at < len; at += 8) {
    uint64_t w;
    std::memcpy(&w, chars + at, 8);
    w |= 0x20 * kOnes;
    uint64_t zero = 0;  // 0x80 in each byte that matches a pattern
    for (const uint8_t f : folded) {
      const uint64_t x = w ^ (f * kOnes);
      zero |= ~(((x & kLow7) + kLow7) | x | kLow7);
    }
    const std::size_t left = len - at;  // the bytes past the name do not count
    if (left < 8) {
      const uint64_t low = (uint64_t{1} << (8 * left)) - 1;
      zero &= std::endian::native == std::endian::little ? low : ~(~uint64_t{0} >> (8 * left));
    }
    found |= zero;
  }
  return found != 0;
}

// A string field's characters, their length as StrView takes it, and room
// in the record to read them as whole words.
struct NameBytes {
  const uint8_t* chars;
  std::size_t len;
};
template <Fld f>
NameBytes CharsOf(const Potions_Info& r) {
  constexpr playerdb::FieldLayout d = playerdb::FieldOf(f);
  static_assert(d.kind == playerdb::Kind::Str);
  static_assert(d.offset + 1 + (d.cap + 7) / 8 * 8 <= playerdb::kRecordSize);
  const uint8_t* p = r.raw.data() + d.offset;
  return {p + 1, p[0] > d.cap ? d.cap : p[0]};
}

// The candidate test. Most names hold neither the entry's first letter nor
// a byte that could start a colour code, and are passed over on one look
// at their bytes. A name without colour codes is compared in place, in the
// batch's bytes; one with codes goes through buffers kept from one record
// to the next, so that a walk allocates nothing per record. Colour codes
// are stripped from the real name before the comparison, as the record
// screen strips them from a name; in the LORD name they stay, so a code
// between two letters splits the name.
class NameMatcher {
 public:
  NameMatcher(const tolvware::TolvWare& t, std::string temp) : tw_(t), temp_(std::move(temp)) {
    // Room for any name and the codes it grows by before they are removed.
    real_.reserve(2 * runtime::kMaxString);
    if (temp_.empty()) return;
    // ContainsUpper's first letter, itself or a-z for A-Z, and whatever may
    // start a colour code, LORD colours on or off.
    const auto first = static_cast<uint8_t>(temp_[0] | 0x20);
    in_real_[0] = first;
    in_real_[1] = '~' | 0x20;
    in_real_[2] = '`' | 0x20;
    in_lord_[0] = first;
  }

  bool IsCandidate(const Potions_Info& r) {
    if (temp_.empty()) return false;
    const NameBytes real = CharsOf<Fld::RealName>(r);
    if (AnyFolded(real.chars, real.len, in_real_) && RealNameHolds(r.StrView(Fld::RealName)))
      return true;
    const NameBytes lord = CharsOf<Fld::LordName>(r);
    return lord.len >= temp_.size() && AnyFolded(lord.chars, lord.len, in_lord_) &&
           ContainsUpper(r.StrView(Fld::LordName), temp_);
  }

 private:
  bool RealNameHolds(std::string_view real) {
    if (!tolvware::HasColorCodes(tw_, real)) return ContainsUpper(real, temp_);
    // Capitals first: the codes are taken as the upper-cased name has them.
    Upper(real, real_);
    tolvware::NoColorInPlace(tw_, real_, tolvware::Codes::Name);
    return real_.find(temp_) != std::string::npos;
  }
  static void Upper(std::string_view from, std::string& to) {
    to.assign(from);
    for (char& c : to) c = runtime::UpCase(c);
  }
  const tolvware::TolvWare& tw_;
  const std::string temp_;
  std::string real_;
  uint8_t in_real_[3] = {};
  uint8_t in_lord_[1] = {};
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
  // TSearch holds the last record the walk read. It is copied from the
  // batch only where the walk may go on without it: at a question, and
  // before the next batch is read over the one it lies in.
  const Potions_Info* last = nullptr;
  const auto visit = [&](uint64_t n, const Potions_Info& r) {
    last = &r;
    if (!matcher.IsCandidate(r)) return playerdb::Step::Next;
    e.TSearch = r;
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
    if (last != nullptr) {
      e.TSearch = *last;
      last = nullptr;
    }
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
