#include "editor/fields.h"

#include "runtime/pstring.h"

namespace editor {

// clang-format off
constexpr std::array<FieldDef, kFieldCount> kFieldEditors = {{
  // fld, key, edit kind, the editor procedure's name, title, prompt, blanked
  {Fld::RealName, keys::RealName, EditKind::Name, "Do_RealName", " Player Real Name Change ", "Enter REAL name for player", 50},
  {Fld::LordName, keys::LordName, EditKind::Name, "Do_LordName", " Player Lord Name Change ", "Enter LORD Name for player", 20},
  {Fld::PlayNum, keys::PlayNum, EditKind::None, "", "", "", 0},
  {Fld::Visits, keys::Visits, EditKind::Number, "Do_Visits", " Visits Today Change ", "Enter Visits Today (0-20)?", 5},
  {Fld::Fairies, keys::Fairies, EditKind::Number, "Do_Fairies", " Fairy Trades Change ", "Enter Fairy Trades (0-12)?", 5},
  {Fld::Horses, keys::Horses, EditKind::Number, "Do_Horses", " Horse Trades Change ", "Enter Horse Trades (0-12)?", 5},
  {Fld::Love, keys::Love, EditKind::Number, "Do_Love", " Love Potions Change ", "Enter Love Potions (0-100)?", 4},
  {Fld::Shredder, keys::Shredder, EditKind::Number, "Do_Shredder", " Shredder Potions Change ", "Enter Shredder Potions (0-100)?", 4},
  {Fld::Spartan, keys::Spartan, EditKind::Number, "Do_Spartan", " Spartan Potions Change ", "Enter Spartan Potions (0-100)?", 4},
  {Fld::Banish_Count, keys::Banish, EditKind::Number, "DO_BANISH", " Banish Counter Change ", "Enter Banish Count (0-5)?", 5},
  {Fld::Foul_Count, keys::Foul_Count, EditKind::Number, "DO_FOUL_LANG", " Foul. Lang. Count Change ", "Enter Foul. Lang. Count (0-5)?", 5},
  {Fld::Gems_TCount, keys::Gems_TCount, EditKind::Number, "DO_GEMS_THEFTS", " Gems Thefts Change ", "Enter # of Gems Thefts (0-5)?", 5},
  {Fld::Gold_TCount, keys::Gold_TCount, EditKind::Number, "DO_GOLD_THEFTS", " Gold Thefts Change ", "Enter # of Gold Thefts (0-5)?", 5},
  {Fld::Kids_Stolen, keys::Kids_Stolen, EditKind::Number, "Do_Kids_Stolen", " Kids Stolen Change ", "Enter # of Kids Stolen Today (0-100)?", 5},
  {Fld::Poison_Count, keys::Poison, EditKind::Number, "DO_POISON", " Poison Counter Change ", "Enter Poison Count (0-5)?", 5},
  {Fld::Adoptions, keys::Adoptions, EditKind::Number, "Do_Adoptions", " Adoptions Change ", "Enter # of Adoptions Today (0-5,000)?", 5},
  {Fld::GemsTraded, keys::GemsTraded, EditKind::Number, "Do_GemsTraded", "Gems Traded Change", "Enter Gems Traded (0-300,000)?", 7},
  {Fld::HitMax, keys::HitMax, EditKind::Number, "Do_HitMax", " Max HitPoints Change", "Enter Max HitPoints (0-32000)?", 6},
  {Fld::Strength, keys::Strength, EditKind::Number, "Do_Strength", " Strength Points Change ", "Enter Strength Points (0-32000)?", 6},
  {Fld::Defense, keys::Defense, EditKind::Number, "Do_Defense", " Defense Points Change ", "Enter Defense Points (0-32000)?", 6},
  {Fld::Charm, keys::Charm, EditKind::Number, "Do_Charm", " Charm Points Change ", "Enter Charm Points (0-32000)?", 6},
  {Fld::BadBrews, keys::BadBrews, EditKind::Number, "Do_BadBrews", " Bad Brews Change ", "Enter Bad Brews (0-32000)?", 6},
  {Fld::Elixirs, keys::Elixirs, EditKind::Number, "Do_Elixirs", " Elixirs Bought Change ", "Enter Elixirs Bought (0-8,000)?", 6},
  {Fld::ExpLimit, keys::ExpLimit, EditKind::Number, "Do_ExpLimit", " Exp Trade Limit Change", "Enter Exp Trade Limit (0-1 Billion)?", 13},
  {Fld::Naughty, keys::Naughty, EditKind::Toggle, "Do_Naughty", "", "", 5},
  {Fld::ExpTraded, keys::ExpTraded, EditKind::Number, "Do_ExpTraded", " Exp Points Traded Change", "Enter Exp Points Traded (0-One Billion)?", 13},
  {Fld::PotionsBan, keys::PotionsBan, EditKind::Toggle, "DO_POTIONS_BAN", "", "", 5},
  {Fld::Wisdom, keys::Wisdom, EditKind::Number, "Do_Wisdom", " Wisdom Points Change", "Enter Wisdom Points (-500 Million-500 Million)?", 13},
}};
// clang-format on

namespace {

// Every field has one row and every row its own key: a row left out would
// be a row of zeros (RealName again, key 0) and does not compile.
constexpr bool TableIsComplete() {
  for (std::size_t i = 0; i < kFieldEditors.size(); ++i) {
    if (kFieldEditors[i].key == 0) return false;
    for (std::size_t j = i + 1; j < kFieldEditors.size(); ++j)
      if (kFieldEditors[j].fld == kFieldEditors[i].fld ||
          kFieldEditors[j].key == kFieldEditors[i].key)
        return false;
  }
  return true;
}
static_assert(TableIsComplete(),
              "kFieldEditors must have one row per field, each with its own key");

}  // namespace

const FieldDef* FieldByKey(char key) {
  key = runtime::UpCase(key);
  for (const FieldDef& d : kFieldEditors)
    if (d.key == key) return &d;
  return nullptr;
}

}  // namespace editor
