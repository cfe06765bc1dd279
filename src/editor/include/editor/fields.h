// The editor's side of each field: its command key and how it is edited.
// Where and how the screen shows a field is the record view's
// (recordview/fields.h); the record's own facts (offset, storage, limits)
// are in playerdb/record.h, the New Day rules in playerdb/newday.h.
#pragma once

#include <array>
#include <cstdint>

#include "playerdb/record.h"
#include "recordview/fields.h"

namespace editor {

using playerdb::FieldLayout;
using playerdb::FieldSet;
using playerdb::Fld;
using playerdb::kFieldCount;
using playerdb::Kind;
using playerdb::kRecordSize;
using playerdb::Potions_Info;

// How a field is edited.
enum class EditKind : uint8_t { None, Number, Name, Toggle };

struct FieldDef {
  Fld fld;
  char key;  // the command key, upper case
  EditKind edit;
  const char* title;   // dialog title
  const char* prompt;  // dialog prompt
  uint8_t blanked;     // blanks written over the old value

  const FieldLayout& layout() const { return playerdb::FieldOf(fld); }
  const recordview::ScreenField& screen() const { return recordview::ScreenFieldOf(fld); }
};

// The 28 fields in key order: 1..9, 0, A..P, R, S.
extern const std::array<FieldDef, kFieldCount> kFieldEditors;

// The field of a key (upper- or lower-case), or nullptr.
const FieldDef* FieldByKey(char key);

// Field key constants, named like the fields they select (keys::RealName is
// '1'; playerdb's Fld::RealName is the field itself).
namespace keys {
inline constexpr char RealName = '1', LordName = '2', PlayNum = '3', Visits = '4', Fairies = '5',
                      Horses = '6', Love = '7', Shredder = '8', Spartan = '9', Banish = '0',
                      Foul_Count = 'A', Gems_TCount = 'B', Gold_TCount = 'C', Kids_Stolen = 'D',
                      Poison = 'E', Adoptions = 'F', GemsTraded = 'G', HitMax = 'H', Strength = 'I',
                      Defense = 'J', Charm = 'K', BadBrews = 'L', Elixirs = 'M', ExpLimit = 'N',
                      Naughty = 'O', ExpTraded = 'P', PotionsBan = 'R', Wisdom = 'S';
}  // namespace keys

}  // namespace editor
