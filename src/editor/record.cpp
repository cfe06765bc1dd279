/*
 * Describes each field of the player record in one table and reads and writes the fields in the
 * record's raw bytes through it. The command key leads to a row through FieldByKey, the field's
 * identity through FieldOf. The Potions_Info accessors take offset, kind and capacity from that
 * row, so callers name a field and need no byte positions. Numbers are stored low byte first,
 * strings as a length byte followed by their characters. The lo and hi limits stand in the table
 * too, but the accessors do not apply them.
 */
#include "record.h"

#include <cstring>

namespace editor {

namespace {
// Label and value columns of the screen's two halves. A label must fill the gap exactly, not
// counting its two-character colour codes: "(1) Real Name" padded to 20, plus ": ", is 22 wide,
// and 3 + 22 = 25. On the right the width is 21, and 35 + 21 = 56. Rows with columns of their own
// keep the same sum, such as Player # with 48 + 14 = 62.
constexpr uint8_t kLeft = 3, kRight = 35, kLeftVal = 25, kRightVal = 56;
}  // namespace

// clang-format off
const std::array<FieldDef, kFieldCount> kFields = {{
  // fld, key, name, offset, kind, cap, rule, row, label col, value col, line end, label,
  // edit kind, procedure, title, prompt, lo, hi, blanked
  {Fld::RealName, '1', "RealName", 0, Kind::Str, 50, Rule::Name, 4, kLeft, kLeftVal, true,
   "`#(`%1`#) `!Real Name       `%: ",
   EditKind::Name, "Do_RealName", " Player Real Name Change ", "Enter REAL name for player", 0, 50, 50},
  {Fld::LordName, '2', "LordName", 51, Kind::Str, 20, Rule::Name, 5, kLeft, kLeftVal, false,
   "`#(`%2`#) `!LORD Name       `%: ",
   EditKind::Name, "Do_LordName", " Player Lord Name Change ", "Enter LORD Name for player", 0, 20, 20},
  {Fld::PlayNum, '3', "PlayNum", 72, Kind::U8, 1, Rule::Plain, 5, 48, 62, true,
   "`#(`%3`#) `!Player #`%: ",
   EditKind::None, "", "", "", 0, 0, 0},
  {Fld::Visits, '4', "Visits", 73, Kind::U8, 1, Rule::Small, 6, kLeft, kLeftVal, false,
   "`#(`%4`#) `!Visits Today    `%: ",
   EditKind::Number, "Do_Visits", " Visits Today Change ", "Enter Visits Today (0-20)?", 0, Max_Visits, 5},
  {Fld::Fairies, '5', "Fairies", 74, Kind::U8, 1, Rule::Small, 6, kRight, kRightVal, true,
   "`#(`%5`#) `!Fairy Trades   `%: ",
   EditKind::Number, "Do_Fairies", " Fairy Trades Change ", "Enter Fairy Trades (0-12)?", 0, Max_Fairies, 5},
  {Fld::Horses, '6', "Horses", 75, Kind::U8, 1, Rule::Small, 7, kLeft, kLeftVal, false,
   "`#(`%6`#) `!Horse Trades    `%: ",
   EditKind::Number, "Do_Horses", " Horse Trades Change ", "Enter Horse Trades (0-12)?", 0, Max_Horses, 5},
  {Fld::Love, '7', "Love", 76, Kind::U8, 1, Rule::Small, 7, kRight, kRightVal, true,
   "`#(`%7`#) `!Love Potions   `%: ",
   EditKind::Number, "Do_Love", " Love Potions Change ", "Enter Love Potions (0-100)?", 0, 100, 4},
  {Fld::Shredder, '8', "Shredder", 77, Kind::U8, 1, Rule::Small, 8, kLeft, kLeftVal, false,
   "`#(`%8`#) `!Shredder Drinks `%: ",
   EditKind::Number, "Do_Shredder", " Shredder Potions Change ", "Enter Shredder Potions (0-100)?", 0, 100, 4},
  {Fld::Spartan, '9', "Spartan", 78, Kind::U8, 1, Rule::Small, 8, kRight, kRightVal, true,
   "`#(`%9`#) `!Spartan Drinks `%: ",
   EditKind::Number, "Do_Spartan", " Spartan Potions Change ", "Enter Spartan Potions (0-100)?", 0, 100, 4},
  {Fld::Banish_Count, '0', "Banish_Count", 79, Kind::U8, 1, Rule::Small, 9, kLeft, kLeftVal, false,
   "`#(`%0`#) `!Banish Count    `%: ",
   EditKind::Number, "DO_BANISH", " Banish Counter Change ", "Enter Banish Count (0-5)?", 0, 5, 5},
  {Fld::Foul_Count, 'A', "Foul_Count", 80, Kind::U8, 1, Rule::Small, 9, kRight, kRightVal, true,
   "`#(`%A`#) `!Foul Lang Uses `%: ",
   EditKind::Number, "DO_FOUL_LANG", " Foul. Lang. Count Change ", "Enter Foul. Lang. Count (0-5)?", 0, 5, 5},
  {Fld::Gems_TCount, 'B', "Gems_TCount", 81, Kind::U8, 1, Rule::Small, 10, kLeft, kLeftVal, false,
   "`#(`%B`#) `!Gems Thefts #   `%: ",
   EditKind::Number, "DO_GEMS_THEFTS", " Gems Thefts Change ", "Enter # of Gems Thefts (0-5)?", 0, 5, 5},
  {Fld::Gold_TCount, 'C', "Gold_TCount", 82, Kind::U8, 1, Rule::Small, 10, kRight, kRightVal, true,
   "`#(`%C`#) `!Gold Thefts #  `%: ",
   EditKind::Number, "DO_GOLD_THEFTS", " Gold Thefts Change ", "Enter # of Gold Thefts (0-5)?", 0, 5, 5},
  {Fld::Kids_Stolen, 'D', "Kids_Stolen", 83, Kind::U8, 1, Rule::Small, 11, kLeft, kLeftVal, false,
   "`#(`%D`#) `!Kids Stolen     `%: ",
   EditKind::Number, "Do_Kids_Stolen", " Kids Stolen Change ", "Enter # of Kids Stolen Today (0-100)?", 0, 100, 5},
  {Fld::Poison_Count, 'E', "Poison_Count", 84, Kind::U8, 1, Rule::Small, 11, kRight, kRightVal, true,
   "`#(`%E`#) `!Poison Count   `%: ",
   EditKind::Number, "DO_POISON", " Poison Counter Change ", "Enter Poison Count (0-5)?", 0, 5, 5},
  {Fld::Adoptions, 'F', "Adoptions", 85, Kind::S16, 2, Rule::Grouped, 12, kLeft, kLeftVal, false,
   "`#(`%F`#) `!Adoptions Today `%: ",
   EditKind::Number, "Do_Adoptions", " Adoptions Change ", "Enter # of Adoptions Today (0-5,000)?", 0, Max_Kids, 5},
  {Fld::GemsTraded, 'G', "GemsTraded", 87, Kind::S32, 4, Rule::Grouped, 12, kRight, kRightVal, true,
   "`#(`%G`#) `!Gems Traded    `%: ",
   EditKind::Number, "Do_GemsTraded", "Gems Traded Change", "Enter Gems Traded (0-300,000)?", 0, 300000, 7},
  {Fld::HitMax, 'H', "HitMax", 91, Kind::S16, 2, Rule::Grouped, 13, kLeft, kLeftVal, false,
   "`#(`%H`#) `!Max Hit-Points  `%: ",
   EditKind::Number, "Do_HitMax", " Max HitPoints Change", "Enter Max HitPoints (0-32000)?", 0, 32000, 6},
  {Fld::Strength, 'I', "Strength", 93, Kind::S16, 2, Rule::Grouped, 13, kRight, kRightVal, true,
   "`#(`%I`#) `!Strength Points`%: ",
   EditKind::Number, "Do_Strength", " Strength Points Change ", "Enter Strength Points (0-32000)?", 0, 32000, 6},
  {Fld::Defense, 'J', "Defense", 95, Kind::S16, 2, Rule::Grouped, 14, kLeft, kLeftVal, false,
   "`#(`%J`#) `!Defense Points  `%: ",
   EditKind::Number, "Do_Defense", " Defense Points Change ", "Enter Defense Points (0-32000)?", 0, 32000, 6},
  {Fld::Charm, 'K', "Charm", 97, Kind::S16, 2, Rule::Grouped, 14, kRight, kRightVal, true,
   "`#(`%K`#) `!Charm Points   `%: ",
   EditKind::Number, "Do_Charm", " Charm Points Change ", "Enter Charm Points (0-32000)?", 0, 32000, 6},
  {Fld::BadBrews, 'L', "BadBrews", 99, Kind::S16, 2, Rule::Grouped, 15, kLeft, kLeftVal, false,
   "`#(`%L`#) `!# of Bad Brews  `%: ",
   EditKind::Number, "Do_BadBrews", " Bad Brews Change ", "Enter Bad Brews (0-32000)?", 0, 32000, 6},
  {Fld::Elixirs, 'M', "Elixirs", 101, Kind::S32, 4, Rule::Grouped, 15, kRight, kRightVal, true,
   "`#(`%M`#) `!Elixirs Bought `%: ",
   EditKind::Number, "Do_Elixirs", " Elixirs Bought Change ", "Enter Elixirs Bought (0-8,000)?", 0, 8000, 6},
  {Fld::ExpLimit, 'N', "ExpLimit", 105, Kind::S32, 4, Rule::GroupedNumber, 16, kLeft, kLeftVal, false,
   "`#(`%N`#) `!Exp Trade Limit `%: ",
   EditKind::Number, "Do_ExpLimit", " Exp Trade Limit Change", "Enter Exp Trade Limit (0-1 Billion)?", 0, OneBillion, 13},
  {Fld::Naughty, 'O', "Naughty", 117, Kind::Flag, 1, Rule::YesNo, 16, 41, 60, true,
   "`#(`%O`#) `!Was Naughty? `%: ",
   EditKind::Toggle, "Do_Naughty", "", "", 0, 1, 5},
  {Fld::ExpTraded, 'P', "ExpTraded", 109, Kind::S32, 4, Rule::Grouped, 17, kLeft, kLeftVal, false,
   "`#(`%P`#) `!Exp Pts Traded  `%: ",
   EditKind::Number, "Do_ExpTraded", " Exp Points Traded Change", "Enter Exp Points Traded (0-One Billion)?", 0, OneBillion, 13},
  {Fld::PotionsBan, 'R', "PotionsBan", 118, Kind::Flag, 1, Rule::YesNo, 17, 41, 60, true,
   "`#(`%R`#) `!Potions Ban? `%: ",
   EditKind::Toggle, "DO_POTIONS_BAN", "", "", 0, 1, 5},
  {Fld::Wisdom, 'S', "Wisdom", 113, Kind::S32, 4, Rule::Magnitude, 18, kLeft, kLeftVal, true,
   "`#(`%S`#) `!Wisdom Pts `#Loss `%: ",
   EditKind::Number, "Do_Wisdom", " Wisdom Points Change", "Enter Wisdom Points (-500 Million-500 Million)?", -Max_Wisdom, Max_Wisdom, 13},
}};
// clang-format on

const char* const kWisdomGainLabel = "`#(`%S`#) `!Wisdom Pts `0Gain `%: ";

// Letters are folded to upper case because the table holds only those; digits pass unchanged. A
// command key that is no field, such as X or *, gives nullptr, so callers must test the result
// before using it.
const FieldDef* FieldByKey(char key) {
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  for (const FieldDef& d : kFields)
    if (d.key == key) return &d;
  return nullptr;
}

// Searches by identity instead of indexing, because the rows stand in key order, which is not the
// byte order of the record: Naughty at offset 117 comes before ExpTraded at 109. Adding an Fld
// means adding its row, or the lookup falls through to the first one.
const FieldDef& FieldOf(Fld f) {
  for (const FieldDef& d : kFields)
    if (d.fld == f) return d;
  return kFields[0];  // unreachable: every Fld has a row
}

// The field's kind decides how many bytes are read and whether they carry a sign. For a string the
// result is the stored length byte as it is, not cut to the capacity as in Str.
int32_t Potions_Info::Num(Fld f) const {
  const FieldDef& d = FieldOf(f);
  // The value is put together from single bytes, so neither the machine's byte order nor alignment
  // matters: GemsTraded, four bytes wide, starts at the odd offset 87.
  const uint8_t* p = raw.data() + d.offset;
  switch (d.kind) {
    case Kind::U8:
    case Kind::Flag:
      // Unsigned, 0 to 255. A flag is not reduced to 0 or 1: a stored 255 comes back as 255.
      return p[0];
    case Kind::S16:
      // The bytes 88 13 (hex) give 1388 hex, which is 5000. The cast to int16_t brings back the
      // sign, so FF FF reads as -1 and not 65535.
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    case Kind::S32:
      // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or
      // more would be shifted into the sign bit. The bytes 0C FE FF FF give -500, as a Wisdom loss
      // is stored.
      return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                  (static_cast<uint32_t>(p[2]) << 16) |
                                  (static_cast<uint32_t>(p[3]) << 24));
    case Kind::Str:
      return p[0];  // the length byte
  }
  return 0;
}

// Stores the low bytes of v that fit the field and drops the rest without a range check, so the
// caller must keep to the limits: 300 put into a one-byte counter becomes 44, and 40000 in a
// two-byte field reads back as -25536.
void Potions_Info::SetNum(Fld f, int32_t v) {
  const FieldDef& d = FieldOf(f);
  uint8_t* p = raw.data() + d.offset;
  // The unsigned copy keeps the bit pattern of a negative number, so that Num gives the same value
  // back.
  const auto u = static_cast<uint32_t>(v);
  switch (d.kind) {
    case Kind::U8:
    case Kind::Flag:
      p[0] = static_cast<uint8_t>(u);
      break;
    case Kind::S16:
      p[0] = static_cast<uint8_t>(u);
      p[1] = static_cast<uint8_t>(u >> 8);
      break;
    case Kind::S32:
      // Low byte first, the order Num expects: 300000 is 493E0 hex and is stored as E0 93 04 00.
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
      break;
    case Kind::Str:
      break;  // strings are set through SetStr
  }
}

std::string Potions_Info::Str(Fld f) const {
  const FieldDef& d = FieldOf(f);
  const uint8_t* p = raw.data() + d.offset;
  // A length byte beyond the capacity (a damaged record) shows the capacity.
  const std::size_t len = p[0] > d.cap ? d.cap : p[0];
  // The length is passed explicitly because the field has no terminating zero; a zero byte within
  // the length stays part of the string.
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

// For string fields only; the kind is not checked. A shorter string leaves the old characters
// behind its end: "Anna" over "Robert" keeps "rt" in the bytes, which Str does not show because it
// stops at the length. Equal strings can therefore differ in their raw bytes.
void Potions_Info::SetStr(Fld f, const std::string& s) {
  const FieldDef& d = FieldOf(f);
  uint8_t* p = raw.data() + d.offset;
  // Cutting to the capacity keeps the copy inside the field: a 25-character LordName keeps 20
  // characters in bytes 52 to 71, just before PlayNum at 72.
  const std::size_t len = s.size() > d.cap ? d.cap : s.size();
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, s.data(), len);
}

}  // namespace editor
