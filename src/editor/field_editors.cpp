// The field editors: ask (or toggle), store in TPEdit, write the record at
// once, repaint the one value. Everything a field needs is its table rows:
// the editor's (fields.cpp), the screen's (recordview/fields.cpp) and the
// record's (playerdb/record.h).
#include <algorithm>
#include <string>

#include "internal.h"
#include "playerdb/field_rule.h"
#include "recordview/record_view.h"

namespace editor {

namespace {

// Blanks over the old value, then the new one, at the field's value column.
void RepaintValue(Editor& e, const FieldDef& d) {
  const recordview::ScreenField& at = d.screen();
  tolvware::CwriteXY(e.tw, at.value_col, at.row, tolvware::Replicate(d.blanked, ' '));
  tolvware::CwriteXY(e.tw, at.value_col, at.row, recordview::Get(e.TPEdit, d.fld),
                     recordview::ValueCodes(d.fld));
}

// A damaged name (length byte beyond the capacity) shows its padding NULs
// as blanks; they must not become part of the name that is typed over it.
std::string WithoutNuls(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

void EditField(Editor& e, char key) {
  const FieldDef* d = FieldByKey(key);
  if (d == nullptr || d->edit == EditKind::None) return;

  // The editor acts on the record as the file holds it now, and the screen
  // shows that record first wherever it differs from what was shown.
  const Potions_Info shown = e.TPEdit;
  if (!RefreshRecord(e)) return;
  if (e.TPEdit != shown) ShowMenu(e);

  Potions_Info& r = e.TPEdit;
  const FieldLayout& layout = d->layout();
  const auto bit = static_cast<std::size_t>(d->fld);
  switch (d->edit) {
    case EditKind::None:
      return;
    case EditKind::Number:
      // The dialog returns a value within the limits or, on Escape, the
      // current value; either fits the field's width.
      r.SetNum(d->fld, ui::PromptNum(e.gold, 0, 0, d->prompt, d->title, r.Num(d->fld), layout.lo,
                                     layout.hi, true));
      // Enter means this value in the file, even where the game changed the
      // field since and the value equals the copy shown.
      if (e.gold.accepted) e.forced.set(bit);
      break;
    case EditKind::Name: {
      const std::string answer =
          ui::PromptStr(e.gold, 0, 0, layout.cap, d->prompt, d->title, WithoutNuls(r.Str(d->fld)),
                        false, playerdb::IsNameByte);
      // Escape leaves the bytes as they are, even a length byte beyond the
      // capacity in a damaged record.
      if (e.gold.accepted) {
        r.SetStr(d->fld, answer);
        e.forced.set(bit);
      }
      break;
    }
    case EditKind::Toggle:
      // Any nonzero byte reads as yes on the screen, so any nonzero byte
      // is cleared; the editor itself only stores 0 and 1.
      r.SetNum(d->fld, r.Num(d->fld) != 0 ? 0 : 1);
      break;
  }
  // The record is written in every case, Escape included.
  const Potions_Info intended = e.TPEdit;
  if (!WRITE_SHOP_FILE(e)) return;
  // The merge took in the game's changes to other fields: show them all.
  if (e.TPEdit != intended)
    ShowMenu(e);
  else
    RepaintValue(e, *d);
}

}  // namespace editor
