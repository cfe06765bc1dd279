// The record screen's side of each field: its key, where and how the screen
// shows it, and how it is edited. The record's own facts (offset, storage,
// limits) are in playerdb/record.h, the New Day rules in playerdb/newday.h.
#pragma once

#include <array>
#include <cstdint>

#include "playerdb/record.h"

namespace editor {

using playerdb::FieldLayout;
using playerdb::FieldSet;
using playerdb::Fld;
using playerdb::kFieldCount;
using playerdb::Kind;
using playerdb::kRecordSize;
using playerdb::Potions_Info;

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
  char key;  // the command key and Get's key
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
  uint8_t blanked;     // blanks written over the old value

  const FieldLayout& layout() const { return playerdb::FieldOf(fld); }
};

// The 28 fields in screen (key) order: 1..9, 0, A..P, R, S.
extern const std::array<FieldDef, kFieldCount> kFields;
// The label of row 18 when Wisdom is above 0 (kFields holds the Loss one).
extern const char* const kWisdomGainLabel;

// The field of a key (upper- or lower-case), or nullptr.
const FieldDef* FieldByKey(char key);

// Field key constants, named like the fields they select.
inline constexpr char RealName = '1', LordName = '2', PlayNum = '3', Visits = '4', Fairies = '5',
                      Horses = '6', Love = '7', Shredder = '8', Spartan = '9', Banish = '0',
                      Foul_Count = 'A', Gems_TCount = 'B', Gold_TCount = 'C', Kids_Stolen = 'D',
                      Poison = 'E', Adoptions = 'F', GemsTraded = 'G', HitMax = 'H', Strength = 'I',
                      Defense = 'J', Charm = 'K', BadBrews = 'L', Elixirs = 'M', ExpLimit = 'N',
                      Naughty = 'O', ExpTraded = 'P', PotionsBan = 'R', Wisdom = 'S';

}  // namespace editor
