/*
 * Lays out the record screen as one constant table and finds the row of a given field in it.
 * WriteFields walks the table from top to bottom, so its order is the drawing order. At compile
 * time the table is first checked for repeated fields and then turned round into an index from
 * field number to row. ScreenFieldOf reads that index, so a look-up costs two array reads and no
 * search, and rows can be reordered without touching the index.
 */
#include "recordview/fields.h"

#include <cstddef>

namespace recordview {

namespace {
// A value column is its label column plus the label's visible width, colour codes not counted:
// "(4) Visits Today    : " is 22 wide, 3 + 22 = 25, and right-hand labels are 21 wide, 35 + 21 =
// 56. WriteField never moves to value_col, so a label of another width shifts the value away from
// it.
constexpr uint8_t kLeft = 3, kRight = 35, kLeftVal = 25, kRightVal = 56;
}  // namespace

// clang-format off
constexpr std::array<ScreenField, playerdb::kFieldCount> kScreenFields = {{
  // fld, display rule, row, label col, value col, line end, label
  {Fld::RealName, Rule::Name, 4, kLeft, kLeftVal, true,
   "`#(`%1`#) `!Real Name       `%: "},
  {Fld::LordName, Rule::Name, 5, kLeft, kLeftVal, false,
   "`#(`%2`#) `!LORD Name       `%: "},
  {Fld::PlayNum, Rule::Plain, 5, 48, 62, true,
   "`#(`%3`#) `!Player #`%: "},
  {Fld::Visits, Rule::Small, 6, kLeft, kLeftVal, false,
   "`#(`%4`#) `!Visits Today    `%: "},
  {Fld::Fairies, Rule::Small, 6, kRight, kRightVal, true,
   "`#(`%5`#) `!Fairy Trades   `%: "},
  {Fld::Horses, Rule::Small, 7, kLeft, kLeftVal, false,
   "`#(`%6`#) `!Horse Trades    `%: "},
  {Fld::Love, Rule::Small, 7, kRight, kRightVal, true,
   "`#(`%7`#) `!Love Potions   `%: "},
  {Fld::Shredder, Rule::Small, 8, kLeft, kLeftVal, false,
   "`#(`%8`#) `!Shredder Drinks `%: "},
  {Fld::Spartan, Rule::Small, 8, kRight, kRightVal, true,
   "`#(`%9`#) `!Spartan Drinks `%: "},
  {Fld::Banish_Count, Rule::Small, 9, kLeft, kLeftVal, false,
   "`#(`%0`#) `!Banish Count    `%: "},
  {Fld::Foul_Count, Rule::Small, 9, kRight, kRightVal, true,
   "`#(`%A`#) `!Foul Lang Uses `%: "},
  {Fld::Gems_TCount, Rule::Small, 10, kLeft, kLeftVal, false,
   "`#(`%B`#) `!Gems Thefts #   `%: "},
  {Fld::Gold_TCount, Rule::Small, 10, kRight, kRightVal, true,
   "`#(`%C`#) `!Gold Thefts #  `%: "},
  {Fld::Kids_Stolen, Rule::Small, 11, kLeft, kLeftVal, false,
   "`#(`%D`#) `!Kids Stolen     `%: "},
  {Fld::Poison_Count, Rule::Small, 11, kRight, kRightVal, true,
   "`#(`%E`#) `!Poison Count   `%: "},
  {Fld::Adoptions, Rule::Grouped, 12, kLeft, kLeftVal, false,
   "`#(`%F`#) `!Adoptions Today `%: "},
  {Fld::GemsTraded, Rule::Grouped, 12, kRight, kRightVal, true,
   "`#(`%G`#) `!Gems Traded    `%: "},
  {Fld::HitMax, Rule::Grouped, 13, kLeft, kLeftVal, false,
   "`#(`%H`#) `!Max Hit-Points  `%: "},
  {Fld::Strength, Rule::Grouped, 13, kRight, kRightVal, true,
   "`#(`%I`#) `!Strength Points`%: "},
  {Fld::Defense, Rule::Grouped, 14, kLeft, kLeftVal, false,
   "`#(`%J`#) `!Defense Points  `%: "},
  {Fld::Charm, Rule::Grouped, 14, kRight, kRightVal, true,
   "`#(`%K`#) `!Charm Points   `%: "},
  {Fld::BadBrews, Rule::Grouped, 15, kLeft, kLeftVal, false,
   "`#(`%L`#) `!# of Bad Brews  `%: "},
  {Fld::Elixirs, Rule::Grouped, 15, kRight, kRightVal, true,
   "`#(`%M`#) `!Elixirs Bought `%: "},
  {Fld::ExpLimit, Rule::GroupedNumber, 16, kLeft, kLeftVal, false,
   "`#(`%N`#) `!Exp Trade Limit `%: "},
  {Fld::Naughty, Rule::YesNo, 16, 41, 60, true,
   "`#(`%O`#) `!Was Naughty? `%: "},
  {Fld::ExpTraded, Rule::Grouped, 17, kLeft, kLeftVal, false,
   "`#(`%P`#) `!Exp Pts Traded  `%: "},
  {Fld::PotionsBan, Rule::YesNo, 17, 41, 60, true,
   "`#(`%R`#) `!Potions Ban? `%: "},
  {Fld::Wisdom, Rule::Magnitude, 18, kLeft, kLeftVal, true,
   "`#(`%S`#) `!Wisdom Pts `#Loss `%: "},
}};
// clang-format on

namespace {

// Every field has one row: a row left out would be a row of zeros
// (RealName again) and does not compile.
constexpr bool TableIsComplete() {
  // Compares each pair once. The table has exactly as many rows as there are fields, so with no
  // field twice, none can be missing.
  for (std::size_t i = 0; i < kScreenFields.size(); ++i)
    for (std::size_t j = i + 1; j < kScreenFields.size(); ++j)
      if (kScreenFields[j].fld == kScreenFields[i].fld) return false;
  return true;
}
static_assert(TableIsComplete(), "kScreenFields must have one row per field");

// Each field's row, found by the field's number.
constexpr std::array<uint8_t, playerdb::kFieldCount> RowIndex() {
  // Starts as zeros, so a field without a row would quietly get row 0; the assertion above rules
  // that out. PlayNum, the third row, gets 2.
  std::array<uint8_t, playerdb::kFieldCount> at{};
  for (std::size_t i = 0; i < kScreenFields.size(); ++i)
    at[static_cast<std::size_t>(kScreenFields[i].fld)] = static_cast<uint8_t>(i);
  return at;
}
// Being constexpr, this is filled by the compiler, and a field number beyond the array would stop
// the build.
constexpr std::array<uint8_t, playerdb::kFieldCount> kRowOf = RowIndex();

}  // namespace

// "Gain" is as wide as "Loss", so the Wisdom value starts in column 25 under both labels.
const char* const kWisdomGainLabel = "`#(`%S`#) `!Wisdom Pts `0Gain `%: ";

// The field number is not range-checked, so `f` must be a real field. The reference points into
// the constant table and stays valid.
const ScreenField& ScreenFieldOf(Fld f) {
  return kScreenFields[kRowOf[static_cast<std::size_t>(f)]];
}

}  // namespace recordview
