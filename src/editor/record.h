// The 119-byte player record of the Vask Shop, described once: every other
// piece of the editor (codec, screen, editors, write-back) reads this table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace editor {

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

// Storage: strings are a length byte and `cap` characters.
enum class Kind : uint8_t { Str, U8, S16, S32, Flag };

// How Get shows a value.
enum class Rule : uint8_t {
  Name,           // colour code + the stored name
  Plain,          // "`@" + number
  Small,          // "`#None" or "`$" + number
  Grouped,        // "`#None" or "`$" + Comma(value)
  GroupedNumber,  // "`$" + Comma(value), 0 shown as 0
  YesNo,          // "`#Nope!" or "`0Yes! "
  Magnitude,      // Wisdom: "`$" + value, or "`0" + magnitude when negative
};

// How a field is edited.
enum class EditKind : uint8_t { None, Number, Name, Toggle };

struct FieldDef {
  Fld fld;
  char key;          // the command key and Get's key
  const char* name;  // the field's name
  uint8_t offset;    // byte offset in the record
  Kind kind;
  uint8_t cap;  // strings: capacity; numbers: width in bytes
  Rule rule;
  // Screen map: the label is written at (label_col, row), the value starts
  // at value_col; `line_end` says whether the item ends its line.
  uint8_t row, label_col, value_col;
  bool line_end;
  const char* label;
  // Field editor.
  EditKind edit;
  const char* proc;    // the editor procedure's name
  const char* title;   // dialog title
  const char* prompt;  // dialog prompt
  int32_t lo, hi;      // number limits; names: hi is the length
  uint8_t blanked;     // blanks written over the old value
};

// Limits with names of their own.
inline constexpr uint8_t Max_Visits = 20;
inline constexpr uint8_t Max_Fairies = 12;
inline constexpr uint8_t Max_Horses = 12;
inline constexpr int16_t Max_Kids = 5000;
inline constexpr int32_t OneBillion = 1000000000;
inline constexpr int32_t Max_Wisdom = 500000000;

// The 28 fields in screen (key) order: 1..9, 0, A..P, R, S.
extern const std::array<FieldDef, kFieldCount> kFields;
// The label of row 18 when Wisdom is above 0 (kFields holds the Loss one).
extern const char* const kWisdomGainLabel;

// The field of a key (upper- or lower-case), or nullptr.
const FieldDef* FieldByKey(char key);
const FieldDef& FieldOf(Fld f);

// Field key constants, named like the fields they select.
inline constexpr char RealName = '1', LordName = '2', PlayNum = '3', Visits = '4', Fairies = '5',
                      Horses = '6', Love = '7', Shredder = '8', Spartan = '9', Banish = '0',
                      Foul_Count = 'A', Gems_TCount = 'B', Gold_TCount = 'C', Kids_Stolen = 'D',
                      Poison = 'E', Adoptions = 'F', GemsTraded = 'G', HitMax = 'H', Strength = 'I',
                      Defense = 'J', Charm = 'K', BadBrews = 'L', Elixirs = 'M', ExpLimit = 'N',
                      Naughty = 'O', ExpTraded = 'P', PotionsBan = 'R', Wisdom = 'S';

// The record as its 119 bytes; typed access goes through the field table.
struct Potions_Info {
  std::array<uint8_t, kRecordSize> raw{};

  // A number field widened to 32 bits (8-bit with zeros, 16-bit with sign).
  int32_t Num(Fld f) const;
  // Stores the low bits that fit the field's width.
  void SetNum(Fld f, int32_t v);
  // A string field's meaningful characters.
  std::string Str(Fld f) const;
  // Sets the length byte and the characters, cut to the capacity; the bytes
  // beyond the new length keep what they held.
  void SetStr(Fld f, const std::string& s);
  bool operator==(const Potions_Info&) const = default;
};

}  // namespace editor
