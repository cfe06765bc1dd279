// Player search: walk the database from record 0 and offer every record
// whose real or LORD name holds the entry, in any letter case. Each offer
// may be taken (Yes), passed over (No, Escape) or end the search (Stop).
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

// Letter case as the search folds it: a-z as A-Z, and the CP437 letters
// whose capitals CP437 has as well (ü é å ä ö ñ ç æ) as those capitals, so
// that JÜRGEN finds Jürgen. Every other byte is itself.
struct CasePair {
  uint8_t small, capital;
};
constexpr CasePair kCp437Pairs[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x86, 0x8F}, {0x84, 0x8E},
    {0x94, 0x99}, {0xA4, 0xA5}, {0x87, 0x80}, {0x91, 0x92},
};

struct CaseTables {
  uint8_t upper[256];
  uint8_t other[256];  // the letter in the other case, or the byte itself
};
constexpr CaseTables MakeCaseTables() {
  CaseTables t{};
  for (int b = 0; b < 256; ++b) t.upper[b] = t.other[b] = static_cast<uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) {
    t.upper[b] = static_cast<uint8_t>(b - 32);
    t.other[b] = static_cast<uint8_t>(b - 32);
    t.other[b - 32] = static_cast<uint8_t>(b);
  }
  for (const CasePair& p : kCp437Pairs) {
    t.upper[p.small] = p.capital;
    t.other[p.small] = p.capital;
    t.other[p.capital] = p.small;
  }
  return t;
}
constexpr CaseTables kCase = MakeCaseTables();

char Upper(char c) {
  return static_cast<char>(kCase.upper[static_cast<uint8_t>(c)]);
}

// Whether `up`, folded, occurs in `s` folded the same way: on the name's
// own bytes, nothing copied.
bool ContainsUpper(std::string_view s, std::string_view up) {
  if (up.size() > s.size()) return false;
  const char first = up[0];
  const char other = static_cast<char>(kCase.other[static_cast<uint8_t>(first)]);
  const std::size_t last = s.size() - up.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (s[i] != first && s[i] != other) continue;
    std::size_t k = 1;
    while (k < up.size() && Upper(s[i + k]) == up[k]) ++k;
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
  // `entry` as typed; it is folded here.
  NameMatcher(const tolvware::TolvWare& t, std::string_view entry) : tw_(t) {
    Fold(entry, temp_);
    // Room for any name and the codes it grows by before they are removed.
    real_.reserve(2 * runtime::kMaxString);
    if (temp_.empty()) return;
    // ContainsUpper's first letter in either case (bit 5 covers a-z and
    // A-Z; a CP437 pair differs in more bits and is looked for as well),
    // and whatever may start a colour code, LORD colours on or off.
    const auto first = static_cast<uint8_t>(temp_[0]);
    const auto other = kCase.other[first];
    pair_ = (first | 0x20) != (other | 0x20);
    const uint8_t wanted[] = {static_cast<uint8_t>(first | 0x20),
                              static_cast<uint8_t>(other | 0x20), '~' | 0x20, '`' | 0x20};
    in_real_[0] = in_real_pair_[0] = in_lord_[0] = in_lord_pair_[0] = wanted[0];
    in_real_pair_[1] = in_lord_pair_[1] = wanted[1];
    in_real_[1] = in_real_pair_[2] = wanted[2];
    in_real_[2] = in_real_pair_[3] = wanted[3];
  }

  bool IsCandidate(const Potions_Info& r) {
    if (temp_.empty()) return false;
    const NameBytes real = CharsOf<Fld::RealName>(r);
    const bool real_may = pair_ ? AnyFolded(real.chars, real.len, in_real_pair_)
                                : AnyFolded(real.chars, real.len, in_real_);
    if (real_may && RealNameHolds(r.StrView(Fld::RealName))) return true;
    const NameBytes lord = CharsOf<Fld::LordName>(r);
    if (lord.len < temp_.size()) return false;
    const bool lord_may = pair_ ? AnyFolded(lord.chars, lord.len, in_lord_pair_)
                                : AnyFolded(lord.chars, lord.len, in_lord_);
    return lord_may && ContainsUpper(r.StrView(Fld::LordName), temp_);
  }

 private:
  bool RealNameHolds(std::string_view real) {
    if (!tolvware::HasColorCodes(tw_, real)) return ContainsUpper(real, temp_);
    // Capitals first: the codes are taken as the upper-cased name has them.
    Fold(real, real_);
    tolvware::NoColorInPlace(tw_, real_, tolvware::Codes::Name);
    return real_.find(temp_) != std::string::npos;
  }
  static void Fold(std::string_view from, std::string& to) {
    to.assign(from);
    for (char& c : to) c = Upper(c);
  }
  const tolvware::TolvWare& tw_;
  std::string temp_;
  std::string real_;
  // The first letter's other case differs in more than bit 5 (a CP437
  // pair): the fast look needs a pattern for each case.
  bool pair_ = false;
  uint8_t in_real_[3] = {};
  uint8_t in_real_pair_[4] = {};
  uint8_t in_lord_[1] = {};
  uint8_t in_lord_pair_[2] = {};
};

}  // namespace

void Do_PlayerSearch(Editor& e) {
  playerdb::Database db = OpenDatabase(e);
  if (!tolvware::Exist(e.Vask_FN)) return;

  const std::string OTemp = ui::PromptStr(
      e.gold, 0, 0, 50, " Enter full or partial name: ", " Player Search ", "", false);
  NameMatcher matcher(e.tw, OTemp);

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
    switch (ui::PromptYesNoStop(e.gold, "", question)) {
      case 1:
        found = true;
        Counter = static_cast<uint32_t>(n);
        return playerdb::Step::Stop;
      case 3:
        // The record shown before stays, as after Escape between batches.
        stopped = true;
        return playerdb::Step::Stop;
      default:
        return playerdb::Step::Reread;
    }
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
