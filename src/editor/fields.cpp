/*
 * Holds the editor's half of each field's description in one constant table: which key picks the
 * field, how it is edited, the dialog's texts and how many columns to blank before repainting.
 * EditField takes a key, gets the row from FieldByKey and lets the row's edit kind choose between
 * number dialog, name dialog and toggle. The ranges in the prompts are only text: the limits
 * enforced come from the record layout, so a changed limit must be changed in both places. The
 * table is checked at compile time and never changes at run time.
 */
#include "editor/fields.h"

#include "runtime/pstring.h"

namespace editor {

// clang-format off
constexpr std::array<FieldDef, kFieldCount> kFieldEditors = {{
  // fld, key, edit kind, title, prompt, blanked
  {Fld::RealName, keys::RealName, EditKind::Name, " Player Real Name Change ", "Enter REAL name for player", 50},
  {Fld::LordName, keys::LordName, EditKind::Name, " Player Lord Name Change ", "Enter LORD Name for player", 20},
  {Fld::PlayNum, keys::PlayNum, EditKind::None, "", "", 0},
  {Fld::Visits, keys::Visits, EditKind::Number, " Visits Today Change ", "Enter Visits Today (0-20)?", 5},
  {Fld::Fairies, keys::Fairies, EditKind::Number, " Fairy Trades Change ", "Enter Fairy Trades (0-12)?", 5},
  {Fld::Horses, keys::Horses, EditKind::Number, " Horse Trades Change ", "Enter Horse Trades (0-12)?", 5},
  {Fld::Love, keys::Love, EditKind::Number, " Love Potions Change ", "Enter Love Potions (0-100)?", 4},
  {Fld::Shredder, keys::Shredder, EditKind::Number, " Shredder Potions Change ", "Enter Shredder Potions (0-100)?", 4},
  {Fld::Spartan, keys::Spartan, EditKind::Number, " Spartan Potions Change ", "Enter Spartan Potions (0-100)?", 4},
  {Fld::Banish_Count, keys::Banish, EditKind::Number, " Banish Counter Change ", "Enter Banish Count (0-5)?", 5},
  {Fld::Foul_Count, keys::Foul_Count, EditKind::Number, " Foul. Lang. Count Change ", "Enter Foul. Lang. Count (0-5)?", 5},
  {Fld::Gems_TCount, keys::Gems_TCount, EditKind::Number, " Gems Thefts Change ", "Enter # of Gems Thefts (0-5)?", 5},
  {Fld::Gold_TCount, keys::Gold_TCount, EditKind::Number, " Gold Thefts Change ", "Enter # of Gold Thefts (0-5)?", 5},
  {Fld::Kids_Stolen, keys::Kids_Stolen, EditKind::Number, " Kids Stolen Change ", "Enter # of Kids Stolen Today (0-100)?", 5},
  {Fld::Poison_Count, keys::Poison, EditKind::Number, " Poison Counter Change ", "Enter Poison Count (0-5)?", 5},
  {Fld::Adoptions, keys::Adoptions, EditKind::Number, " Adoptions Change ", "Enter # of Adoptions Today (0-5,000)?", 5},
  {Fld::GemsTraded, keys::GemsTraded, EditKind::Number, "Gems Traded Change", "Enter Gems Traded (0-300,000)?", 7},
  {Fld::HitMax, keys::HitMax, EditKind::Number, " Max HitPoints Change", "Enter Max HitPoints (0-32000)?", 6},
  {Fld::Strength, keys::Strength, EditKind::Number, " Strength Points Change ", "Enter Strength Points (0-32000)?", 6},
  {Fld::Defense, keys::Defense, EditKind::Number, " Defense Points Change ", "Enter Defense Points (0-32000)?", 6},
  {Fld::Charm, keys::Charm, EditKind::Number, " Charm Points Change ", "Enter Charm Points (0-32000)?", 6},
  {Fld::BadBrews, keys::BadBrews, EditKind::Number, " Bad Brews Change ", "Enter Bad Brews (0-32000)?", 6},
  {Fld::Elixirs, keys::Elixirs, EditKind::Number, " Elixirs Bought Change ", "Enter Elixirs Bought (0-8,000)?", 6},
  {Fld::ExpLimit, keys::ExpLimit, EditKind::Number, " Exp Trade Limit Change", "Enter Exp Trade Limit (0-1 Billion)?", 13},
  {Fld::Naughty, keys::Naughty, EditKind::Toggle, "", "", 5},
  {Fld::ExpTraded, keys::ExpTraded, EditKind::Number, " Exp Points Traded Change", "Enter Exp Points Traded (0-One Billion)?", 13},
  {Fld::PotionsBan, keys::PotionsBan, EditKind::Toggle, "", "", 5},
  {Fld::Wisdom, keys::Wisdom, EditKind::Number, " Wisdom Points Change", "Enter Wisdom Points (-500 Million-500 Million)?", 13},
}};
// clang-format on

namespace {

// Every field has one row and every row its own key: a row left out would
// be a row of zeros (RealName again, key 0) and does not compile.
constexpr bool TableIsComplete() {
  // Each row is compared only with the rows after it, which still covers every pair once.
  for (std::size_t i = 0; i < kFieldEditors.size(); ++i) {
    // This test is needed besides the duplicate test below: if the RealName row itself were left
    // out, the zero row at the end would be the only RealName and no field would repeat.
    if (kFieldEditors[i].key == 0) return false;
    for (std::size_t j = i + 1; j < kFieldEditors.size(); ++j)
      if (kFieldEditors[j].fld == kFieldEditors[i].fld ||
          kFieldEditors[j].key == kFieldEditors[i].key)
        return false;
  }
  // With as many rows as kFieldCount and no field repeated, no field can be missing.
  return true;
}
static_assert(TableIsComplete(),
              "kFieldEditors must have one row per field, each with its own key");

}  // namespace

// The pointer leads into the constant table, so it stays valid and the caller must not free it.
// PlayNum is found like the others; it is EditField that turns it away, by its edit kind None.
const FieldDef* FieldByKey(char key) {
  // Only the argument is folded, so 'b' finds a row keyed 'B', but a row keyed in lower case would
  // never match.
  key = runtime::UpCase(key);
  // Keys are unique, so the first match is the only one and the order of the rows does not matter
  // here.
  for (const FieldDef& d : kFieldEditors)
    if (d.key == key) return &d;
  // A key without a row is an ordinary result: EditField then returns before it reads or writes
  // the record.
  return nullptr;
}

}  // namespace editor
