#include "fields.h"

#include "runtime/pstring.h"

namespace editor {

namespace {
constexpr uint8_t kLeft = 3, kRight = 35, kLeftVal = 25, kRightVal = 56;
}  // namespace

// clang-format off
constexpr std::array<FieldDef, kFieldCount> kFields = {{
  // fld, key, display rule, row, label col, value col, line end, label,
  // edit kind, the editor procedure's name, title, prompt, blanked
  {Fld::RealName, RealName, Rule::Name, 4, kLeft, kLeftVal, true,
   "`#(`%1`#) `!Real Name       `%: ",
   EditKind::Name, "Do_RealName", " Player Real Name Change ", "Enter REAL name for player", 50},
  {Fld::LordName, LordName, Rule::Name, 5, kLeft, kLeftVal, false,
   "`#(`%2`#) `!LORD Name       `%: ",
   EditKind::Name, "Do_LordName", " Player Lord Name Change ", "Enter LORD Name for player", 20},
  {Fld::PlayNum, PlayNum, Rule::Plain, 5, 48, 62, true,
   "`#(`%3`#) `!Player #`%: ",
   EditKind::None, "", "", "", 0},
  {Fld::Visits, Visits, Rule::Small, 6, kLeft, kLeftVal, false,
   "`#(`%4`#) `!Visits Today    `%: ",
   EditKind::Number, "Do_Visits", " Visits Today Change ", "Enter Visits Today (0-20)?", 5},
  {Fld::Fairies, Fairies, Rule::Small, 6, kRight, kRightVal, true,
   "`#(`%5`#) `!Fairy Trades   `%: ",
   EditKind::Number, "Do_Fairies", " Fairy Trades Change ", "Enter Fairy Trades (0-12)?", 5},
  {Fld::Horses, Horses, Rule::Small, 7, kLeft, kLeftVal, false,
   "`#(`%6`#) `!Horse Trades    `%: ",
   EditKind::Number, "Do_Horses", " Horse Trades Change ", "Enter Horse Trades (0-12)?", 5},
  {Fld::Love, Love, Rule::Small, 7, kRight, kRightVal, true,
   "`#(`%7`#) `!Love Potions   `%: ",
   EditKind::Number, "Do_Love", " Love Potions Change ", "Enter Love Potions (0-100)?", 4},
  {Fld::Shredder, Shredder, Rule::Small, 8, kLeft, kLeftVal, false,
   "`#(`%8`#) `!Shredder Drinks `%: ",
   EditKind::Number, "Do_Shredder", " Shredder Potions Change ", "Enter Shredder Potions (0-100)?", 4},
  {Fld::Spartan, Spartan, Rule::Small, 8, kRight, kRightVal, true,
   "`#(`%9`#) `!Spartan Drinks `%: ",
   EditKind::Number, "Do_Spartan", " Spartan Potions Change ", "Enter Spartan Potions (0-100)?", 4},
  {Fld::Banish_Count, Banish, Rule::Small, 9, kLeft, kLeftVal, false,
   "`#(`%0`#) `!Banish Count    `%: ",
   EditKind::Number, "DO_BANISH", " Banish Counter Change ", "Enter Banish Count (0-5)?", 5},
  {Fld::Foul_Count, Foul_Count, Rule::Small, 9, kRight, kRightVal, true,
   "`#(`%A`#) `!Foul Lang Uses `%: ",
   EditKind::Number, "DO_FOUL_LANG", " Foul. Lang. Count Change ", "Enter Foul. Lang. Count (0-5)?", 5},
  {Fld::Gems_TCount, Gems_TCount, Rule::Small, 10, kLeft, kLeftVal, false,
   "`#(`%B`#) `!Gems Thefts #   `%: ",
   EditKind::Number, "DO_GEMS_THEFTS", " Gems Thefts Change ", "Enter # of Gems Thefts (0-5)?", 5},
  {Fld::Gold_TCount, Gold_TCount, Rule::Small, 10, kRight, kRightVal, true,
   "`#(`%C`#) `!Gold Thefts #  `%: ",
   EditKind::Number, "DO_GOLD_THEFTS", " Gold Thefts Change ", "Enter # of Gold Thefts (0-5)?", 5},
  {Fld::Kids_Stolen, Kids_Stolen, Rule::Small, 11, kLeft, kLeftVal, false,
   "`#(`%D`#) `!Kids Stolen     `%: ",
   EditKind::Number, "Do_Kids_Stolen", " Kids Stolen Change ", "Enter # of Kids Stolen Today (0-100)?", 5},
  {Fld::Poison_Count, Poison, Rule::Small, 11, kRight, kRightVal, true,
   "`#(`%E`#) `!Poison Count   `%: ",
   EditKind::Number, "DO_POISON", " Poison Counter Change ", "Enter Poison Count (0-5)?", 5},
  {Fld::Adoptions, Adoptions, Rule::Grouped, 12, kLeft, kLeftVal, false,
   "`#(`%F`#) `!Adoptions Today `%: ",
   EditKind::Number, "Do_Adoptions", " Adoptions Change ", "Enter # of Adoptions Today (0-5,000)?", 5},
  {Fld::GemsTraded, GemsTraded, Rule::Grouped, 12, kRight, kRightVal, true,
   "`#(`%G`#) `!Gems Traded    `%: ",
   EditKind::Number, "Do_GemsTraded", "Gems Traded Change", "Enter Gems Traded (0-300,000)?", 7},
  {Fld::HitMax, HitMax, Rule::Grouped, 13, kLeft, kLeftVal, false,
   "`#(`%H`#) `!Max Hit-Points  `%: ",
   EditKind::Number, "Do_HitMax", " Max HitPoints Change", "Enter Max HitPoints (0-32000)?", 6},
  {Fld::Strength, Strength, Rule::Grouped, 13, kRight, kRightVal, true,
   "`#(`%I`#) `!Strength Points`%: ",
   EditKind::Number, "Do_Strength", " Strength Points Change ", "Enter Strength Points (0-32000)?", 6},
  {Fld::Defense, Defense, Rule::Grouped, 14, kLeft, kLeftVal, false,
   "`#(`%J`#) `!Defense Points  `%: ",
   EditKind::Number, "Do_Defense", " Defense Points Change ", "Enter Defense Points (0-32000)?", 6},
  {Fld::Charm, Charm, Rule::Grouped, 14, kRight, kRightVal, true,
   "`#(`%K`#) `!Charm Points   `%: ",
   EditKind::Number, "Do_Charm", " Charm Points Change ", "Enter Charm Points (0-32000)?", 6},
  {Fld::BadBrews, BadBrews, Rule::Grouped, 15, kLeft, kLeftVal, false,
   "`#(`%L`#) `!# of Bad Brews  `%: ",
   EditKind::Number, "Do_BadBrews", " Bad Brews Change ", "Enter Bad Brews (0-32000)?", 6},
  {Fld::Elixirs, Elixirs, Rule::Grouped, 15, kRight, kRightVal, true,
   "`#(`%M`#) `!Elixirs Bought `%: ",
   EditKind::Number, "Do_Elixirs", " Elixirs Bought Change ", "Enter Elixirs Bought (0-8,000)?", 6},
  {Fld::ExpLimit, ExpLimit, Rule::GroupedNumber, 16, kLeft, kLeftVal, false,
   "`#(`%N`#) `!Exp Trade Limit `%: ",
   EditKind::Number, "Do_ExpLimit", " Exp Trade Limit Change", "Enter Exp Trade Limit (0-1 Billion)?", 13},
  {Fld::Naughty, Naughty, Rule::YesNo, 16, 41, 60, true,
   "`#(`%O`#) `!Was Naughty? `%: ",
   EditKind::Toggle, "Do_Naughty", "", "", 5},
  {Fld::ExpTraded, ExpTraded, Rule::Grouped, 17, kLeft, kLeftVal, false,
   "`#(`%P`#) `!Exp Pts Traded  `%: ",
   EditKind::Number, "Do_ExpTraded", " Exp Points Traded Change", "Enter Exp Points Traded (0-One Billion)?", 13},
  {Fld::PotionsBan, PotionsBan, Rule::YesNo, 17, 41, 60, true,
   "`#(`%R`#) `!Potions Ban? `%: ",
   EditKind::Toggle, "DO_POTIONS_BAN", "", "", 5},
  {Fld::Wisdom, Wisdom, Rule::Magnitude, 18, kLeft, kLeftVal, true,
   "`#(`%S`#) `!Wisdom Pts `#Loss `%: ",
   EditKind::Number, "Do_Wisdom", " Wisdom Points Change", "Enter Wisdom Points (-500 Million-500 Million)?", 13},
}};
// clang-format on

namespace {

// Every field has one row and every row its own key: a row left out would
// be a row of zeros (RealName again, key 0) and does not compile.
constexpr bool TableIsComplete() {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].key == 0) return false;
    for (std::size_t j = i + 1; j < kFields.size(); ++j)
      if (kFields[j].fld == kFields[i].fld || kFields[j].key == kFields[i].key) return false;
  }
  return true;
}
static_assert(TableIsComplete(), "kFields must have one row per field, each with its own key");

}  // namespace

const char* const kWisdomGainLabel = "`#(`%S`#) `!Wisdom Pts `0Gain `%: ";

const FieldDef* FieldByKey(char key) {
  key = runtime::UpCase(key);
  for (const FieldDef& d : kFields)
    if (d.key == key) return &d;
  return nullptr;
}

}  // namespace editor
