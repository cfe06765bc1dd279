// The field editors: ask (or toggle), store in TPEdit, write the record at
// once, repaint the one value. Everything a field needs is its table row.
#include <string>

#include "commands.h"
#include "editor.h"

namespace editor {

namespace tw = tolvware;

namespace {

// Blanks over the old value, then the new one, at the field's value column.
void RepaintValue(Editor& e, const FieldDef& d) {
  tw::CwriteXY(e.tw, d.value_col, d.row, tw::Replicate(d.blanked, ' '));
  tw::CwriteXY(e.tw, d.value_col, d.row, Get(e, d.key));
}

}  // namespace

void EditField(Editor& e, char key) {
  const FieldDef* d = FieldByKey(key);
  if (d == nullptr) return;
  Potions_Info& r = e.TPEdit;
  switch (d->edit) {
    case EditKind::None:
      return;
    case EditKind::Number:
      // The dialog returns a value within the limits or, on Escape, the
      // current value; either fits the field's width. The record is
      // written and repainted in both cases.
      r.SetNum(d->fld,
               ui::PromptNum(e.gold, 0, 0, d->prompt, d->title, r.Num(d->fld), d->lo, d->hi, true));
      break;
    case EditKind::Name: {
      const std::string name = r.Str(d->fld);
      const std::string answer =
          ui::PromptStr(e.gold, 0, 0, d->cap, d->prompt, d->title, name, false);
      // The same text back (Escape, or nothing changed) leaves the bytes as
      // they are, even a length byte beyond the capacity in a damaged record.
      if (answer != name) r.SetStr(d->fld, answer);
      break;
    }
    case EditKind::Toggle:
      // Any nonzero byte reads as yes on the screen, so any nonzero byte
      // is cleared; the editor itself only stores 0 and 1.
      r.SetNum(d->fld, r.Num(d->fld) != 0 ? 0 : 1);
      break;
  }
  WRITE_SHOP_FILE(e);
  RepaintValue(e, *d);
}

void Do_RealName(Editor& e) {
  EditField(e, RealName);
}
void Do_LordName(Editor& e) {
  EditField(e, LordName);
}
void Do_Visits(Editor& e) {
  EditField(e, Visits);
}
void Do_Fairies(Editor& e) {
  EditField(e, Fairies);
}
void Do_Horses(Editor& e) {
  EditField(e, Horses);
}
void Do_Love(Editor& e) {
  EditField(e, Love);
}
void Do_Shredder(Editor& e) {
  EditField(e, Shredder);
}
void Do_Spartan(Editor& e) {
  EditField(e, Spartan);
}
void DO_BANISH(Editor& e) {
  EditField(e, Banish);
}
void DO_FOUL_LANG(Editor& e) {
  EditField(e, Foul_Count);
}
void DO_GEMS_THEFTS(Editor& e) {
  EditField(e, Gems_TCount);
}
void DO_GOLD_THEFTS(Editor& e) {
  EditField(e, Gold_TCount);
}
void Do_Kids_Stolen(Editor& e) {
  EditField(e, Kids_Stolen);
}
void DO_POISON(Editor& e) {
  EditField(e, Poison);
}
void Do_Adoptions(Editor& e) {
  EditField(e, Adoptions);
}
void Do_GemsTraded(Editor& e) {
  EditField(e, GemsTraded);
}
void Do_HitMax(Editor& e) {
  EditField(e, HitMax);
}
void Do_Strength(Editor& e) {
  EditField(e, Strength);
}
void Do_Defense(Editor& e) {
  EditField(e, Defense);
}
void Do_Charm(Editor& e) {
  EditField(e, Charm);
}
void Do_BadBrews(Editor& e) {
  EditField(e, BadBrews);
}
void Do_Elixirs(Editor& e) {
  EditField(e, Elixirs);
}
void Do_ExpLimit(Editor& e) {
  EditField(e, ExpLimit);
}
void Do_Naughty(Editor& e) {
  EditField(e, Naughty);
}
void Do_ExpTraded(Editor& e) {
  EditField(e, ExpTraded);
}
void DO_POTIONS_BAN(Editor& e) {
  EditField(e, PotionsBan);
}
void Do_Wisdom(Editor& e) {
  EditField(e, Wisdom);
}

}  // namespace editor
