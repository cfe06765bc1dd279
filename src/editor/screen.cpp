// The record screen of TPEdit, drawn by the record view.
#include <cstdint>
#include <string>

#include "internal.h"
#include "recordview/record_view.h"

namespace editor {

std::string Get(const Editor& e, char b) {
  const FieldDef* d = FieldByKey(b);
  return d == nullptr ? "" : recordview::Get(e.TPEdit, d->fld);
}

std::string GetRecordNum(Editor& e) {
  return recordview::RecordNumText(static_cast<uint64_t>(e.RecordNum) + 1, MaxPlayers(e));
}

void ShowMenu(Editor& e) {
  ShowMenu(e, MaxPlayers(e));
}

void ShowMenu(Editor& e, uint32_t count) {
  // The count line shows the last count that found the file: without the
  // file the heading reads n of 1 and the line keeps what it showed.
  recordview::WriteRecordScreen(e.tw, Version, e.TPEdit, static_cast<uint64_t>(e.RecordNum) + 1,
                                count, e.Max_Records);
  if (e.read_only) {
    // The cursor and colour stay as the footer left them.
    const int x = e.scr.WhereX(), y = e.scr.WhereY();
    const uint8_t attr = e.scr.Attr();
    const screen::Item& marker = screen::kReadOnlyMarker;
    tolvware::CwriteXY(e.tw, marker.col, marker.row, marker.text);
    e.scr.GotoXY(x, y);
    e.scr.SetAttr(attr);
  }
}

}  // namespace editor
