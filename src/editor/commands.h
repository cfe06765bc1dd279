// The field editors under the names the command loop calls them by. Each
// is a thin wrapper over EditField, which reads the field's row of the
// record table; only the key differs.
#pragma once

#include "editor.h"

namespace editor {

void Do_RealName(Editor& e);
void Do_LordName(Editor& e);
void Do_Visits(Editor& e);
void Do_Fairies(Editor& e);
void Do_Horses(Editor& e);
void Do_Love(Editor& e);
void Do_Shredder(Editor& e);
void Do_Spartan(Editor& e);
void DO_BANISH(Editor& e);
void DO_FOUL_LANG(Editor& e);
void DO_GEMS_THEFTS(Editor& e);
void DO_GOLD_THEFTS(Editor& e);
void Do_Kids_Stolen(Editor& e);
void DO_POISON(Editor& e);
void Do_Adoptions(Editor& e);
void Do_GemsTraded(Editor& e);
void Do_HitMax(Editor& e);
void Do_Strength(Editor& e);
void Do_Defense(Editor& e);
void Do_Charm(Editor& e);
void Do_BadBrews(Editor& e);
void Do_Elixirs(Editor& e);
void Do_ExpLimit(Editor& e);
void Do_Naughty(Editor& e);
void Do_ExpTraded(Editor& e);
void DO_POTIONS_BAN(Editor& e);
void Do_Wisdom(Editor& e);

}  // namespace editor
