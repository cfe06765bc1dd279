// The 119-byte player record of the Vask Shop and its one field table.
//
// Where each part of a field is described:
// - here: its name, offset, storage kind, capacity and the limits of its
//   editor (the record's own facts, shared by every program on the file);
// - newday.cpp: its New Day rule, in the order the rules run;
// - the record view's kScreenFields (src/recordview/fields.cpp): its label,
//   screen position and display rule;
// - the editor's kFieldEditors (src/editor/fields.cpp): its key and dialog
//   texts.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace playerdb {

inline constexpr std::size_t kRecordSize = 119;

// The fields, in record order.
enum class Fld : uint8_t {
  RealName,
  LordName,
  PlayNum,
  Visits,
  Fairies,
  Horses,
  Love,
  Shredder,
  Spartan,
  Banish_Count,
  Foul_Count,
  Gems_TCount,
  Gold_TCount,
  Kids_Stolen,
  Poison_Count,
  Adoptions,
  GemsTraded,
  HitMax,
  Strength,
  Defense,
  Charm,
  BadBrews,
  Elixirs,
  ExpLimit,
  ExpTraded,
  Wisdom,
  Naughty,
  PotionsBan,
};
inline constexpr std::size_t kFieldCount = 28;

// A set of fields, by Fld.
using FieldSet = std::bitset<kFieldCount>;

// Storage: strings are a length byte and `cap` characters; numbers are
// little-endian two's complement of `cap` bytes; a flag is one byte.
enum class Kind : uint8_t { Str, U8, S16, S32, Flag };

struct FieldLayout {
  Fld fld;
  const char* name;  // as the record layout names it
  uint8_t offset;    // byte offset in the record
  Kind kind;
  uint8_t cap;    // strings: capacity; numbers and flags: width in bytes
  bool editable;  // PlayNum is shown, never edited
  // The editor's limits: numbers lo..hi; names 0..capacity; flags 0..1.
  int32_t lo, hi;

  // Bytes the field takes in the record.
  constexpr std::size_t width() const { return kind == Kind::Str ? 1u + cap : cap; }
};

// Limits with names of their own.
inline constexpr uint8_t Max_Visits = 20;
inline constexpr uint8_t Max_Fairies = 12;
inline constexpr uint8_t Max_Horses = 12;
// Adoptions are kids taken in: their limit is the kids' one.
inline constexpr int16_t Max_Kids = 5000;
inline constexpr int32_t OneBillion = 1000000000;
inline constexpr int32_t Max_Wisdom = 500000000;

// clang-format off
inline constexpr FieldLayout kFields[] = {
  // fld,               name,           offset, kind,    cap, editable, lo, hi
  {Fld::RealName,     "RealName",       0, Kind::Str,  50, true,  0, 50},
  {Fld::LordName,     "LordName",      51, Kind::Str,  20, true,  0, 20},
  {Fld::PlayNum,      "PlayNum",       72, Kind::U8,    1, false, 0, 255},
  {Fld::Visits,       "Visits",        73, Kind::U8,    1, true,  0, Max_Visits},
  {Fld::Fairies,      "Fairies",       74, Kind::U8,    1, true,  0, Max_Fairies},
  {Fld::Horses,       "Horses",        75, Kind::U8,    1, true,  0, Max_Horses},
  {Fld::Love,         "Love",          76, Kind::U8,    1, true,  0, 100},
  {Fld::Shredder,     "Shredder",      77, Kind::U8,    1, true,  0, 100},
  {Fld::Spartan,      "Spartan",       78, Kind::U8,    1, true,  0, 100},
  {Fld::Banish_Count, "Banish_Count",  79, Kind::U8,    1, true,  0, 5},
  {Fld::Foul_Count,   "Foul_Count",    80, Kind::U8,    1, true,  0, 5},
  {Fld::Gems_TCount,  "Gems_TCount",   81, Kind::U8,    1, true,  0, 5},
  {Fld::Gold_TCount,  "Gold_TCount",   82, Kind::U8,    1, true,  0, 5},
  {Fld::Kids_Stolen,  "Kids_Stolen",   83, Kind::U8,    1, true,  0, 100},
  {Fld::Poison_Count, "Poison_Count",  84, Kind::U8,    1, true,  0, 5},
  {Fld::Adoptions,    "Adoptions",     85, Kind::S16,   2, true,  0, Max_Kids},
  {Fld::GemsTraded,   "GemsTraded",    87, Kind::S32,   4, true,  0, 300000},
  {Fld::HitMax,       "HitMax",        91, Kind::S16,   2, true,  0, 32000},
  {Fld::Strength,     "Strength",      93, Kind::S16,   2, true,  0, 32000},
  {Fld::Defense,      "Defense",       95, Kind::S16,   2, true,  0, 32000},
  {Fld::Charm,        "Charm",         97, Kind::S16,   2, true,  0, 32000},
  {Fld::BadBrews,     "BadBrews",      99, Kind::S16,   2, true,  0, 32000},
  {Fld::Elixirs,      "Elixirs",      101, Kind::S32,   4, true,  0, 8000},
  {Fld::ExpLimit,     "ExpLimit",     105, Kind::S32,   4, true,  0, OneBillion},
  {Fld::ExpTraded,    "ExpTraded",    109, Kind::S32,   4, true,  0, OneBillion},
  {Fld::Wisdom,       "Wisdom",       113, Kind::S32,   4, true,  -Max_Wisdom, Max_Wisdom},
  {Fld::Naughty,      "Naughty",      117, Kind::Flag,  1, true,  0, 1},
  {Fld::PotionsBan,   "PotionsBan",   118, Kind::Flag,  1, true,  0, 1},
};
// clang-format on

// The table is indexed by Fld, and its fields lie back to back over the
// whole record: a missing or misplaced row does not compile.
constexpr bool TableIsComplete() {
  if (std::size(kFields) != kFieldCount) return false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    if (static_cast<std::size_t>(kFields[i].fld) != i || kFields[i].offset != at) return false;
    at += kFields[i].width();
  }
  return at == kRecordSize;
}
static_assert(TableIsComplete(), "kFields must list every field once, in record order");

constexpr const FieldLayout& FieldOf(Fld f) {
  return kFields[static_cast<std::size_t>(f)];
}
// The field of a name as the record layout spells it, in any ASCII letter
// case; nullptr if there is none.
const FieldLayout* FieldByName(std::string_view name);

// The record as its 119 bytes; typed access goes through the field table.
struct Potions_Info {
  std::array<uint8_t, kRecordSize> raw{};

  // A number field widened to 32 bits (8-bit with zeros, 16-bit with sign);
  // a string field's length byte. Always inline: a walk reads every field
  // of every record, and with the field known where it is called the
  // switch folds to one load. Left to itself the compiler stops inlining
  // it part way through code that reads all 28 fields (check's walk).
  [[gnu::always_inline]] int32_t Num(Fld f) const;
  // The same for the field laid out as `d`, for a writer that keeps it.
  [[gnu::always_inline]] int32_t NumAt(const FieldLayout& d) const;
  // Stores the low bits that fit the field's width.
  [[gnu::always_inline]] void SetNum(Fld f, int32_t v);
  // A string field's meaningful characters; a length byte beyond the
  // capacity (a damaged record) gives the whole capacity. Empty for a field
  // that is no string. StrView is always inline: a search reads two names
  // of every record.
  std::string Str(Fld f) const;
  [[gnu::always_inline]] std::string_view StrView(Fld f) const;
  // Sets the length byte and the characters, cut to the capacity. A changed
  // name leaves no trace of the old one: the bytes after its new length, up
  // to the capacity, are zero. The same name again changes no byte.
  void SetStr(Fld f, std::string_view s);
  bool operator==(const Potions_Info&) const = default;
};

inline std::string_view Potions_Info::StrView(Fld f) const {
  const FieldLayout& d = FieldOf(f);
  if (d.kind != Kind::Str) return {};
  const uint8_t* p = raw.data() + d.offset;
  const std::size_t len = p[0] > d.cap ? d.cap : p[0];
  return {reinterpret_cast<const char*>(p + 1), len};
}

inline int32_t Potions_Info::Num(Fld f) const {
  return NumAt(FieldOf(f));
}

inline int32_t Potions_Info::NumAt(const FieldLayout& d) const {
  const uint8_t* p = raw.data() + d.offset;
  switch (d.kind) {
    case Kind::U8:
    case Kind::Flag:
    case Kind::Str:  // the length byte
      return p[0];
    case Kind::S16:
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    case Kind::S32:
      return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                  (static_cast<uint32_t>(p[2]) << 16) |
                                  (static_cast<uint32_t>(p[3]) << 24));
  }
  return 0;
}

inline void Potions_Info::SetNum(Fld f, int32_t v) {
  const FieldLayout& d = FieldOf(f);
  if (d.kind == Kind::Str) return;  // strings are set through SetStr
  uint8_t* p = raw.data() + d.offset;
  const auto u = static_cast<uint32_t>(v);
  for (std::size_t i = 0; i < d.cap; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The fields whose bytes differ between two records.
FieldSet Differing(const Potions_Info& a, const Potions_Info& b);

// `now` with every field in `fields` taken from `mine`, strings with all
// their capacity bytes.
Potions_Info PutIn(const Potions_Info& now, const Potions_Info& mine, const FieldSet& fields);

}  // namespace playerdb
