// A record of any 119 bytes through the editor: read from the database
// file, decoded field by field, shown by Get for every key and drawn by
// ShowMenu. The module directory is a scratch one holding a database of
// that one record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "editor/editor.h"
#include "fuzz_support.h"
#include "lordlock/lordlock.h"
#include "recordview/fields.h"
#include "recordview/record_view.h"
#include "runtime/clock.h"
#include "test_support/scripted_keyboard.h"
#include "test_support/test_clock.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

using editor::FieldDef;
using editor::Fld;
using editor::Potions_Info;
using playerdb::Kind;
using recordview::Rule;
using recordview::ScreenField;

const fuzz::ScratchDir& ModuleDir() {
  static const fuzz::ScratchDir dir;
  return dir;
}

// The database of one record, made once; each input is written over it.
void PutRecord(const uint8_t* rec) {
  static const int fd = [] {
    const std::string path = ModuleDir().File(editor::VaskPlayer_FN);
    const int d = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(d >= 0, "cannot create %s", path.c_str());
    return d;
  }();
  FUZZ_CHECK(pwrite(fd, rec, editor::kRecordSize, 0) == static_cast<ssize_t>(editor::kRecordSize),
             "cannot write the database");
}

// The number a grouped text shows: an optional minus, 1-3 digits (no
// leading zero), then groups of a comma and three digits. Nothing for any
// other text.
std::optional<int64_t> Ungroup(const std::string& s) {
  const bool negative = !s.empty() && s[0] == '-';
  int64_t v = 0;
  std::size_t group = 0;  // digits in the current group
  bool first_group = true;
  for (std::size_t i = negative ? 1 : 0; i < s.size(); ++i) {
    if (s[i] == ',') {
      if (group == 0 || (!first_group && group != 3)) return std::nullopt;
      first_group = false;
      group = 0;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    if (first_group && group == 1 && v == 0) return std::nullopt;  // a leading zero
    v = v * 10 + (s[i] - '0');
    if (++group > 3) return std::nullopt;
  }
  if (group == 0 || (!first_group && group != 3)) return std::nullopt;
  return negative ? -v : v;
}

int64_t LittleEndian(const uint8_t* p, int width, bool is_signed) {
  uint64_t u = 0;
  for (int i = 0; i < width; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  if (is_signed && (u >> (8 * width - 1)) != 0)
    return static_cast<int64_t>(u) - (1LL << (8 * width));
  return static_cast<int64_t>(u);
}

void CheckCodec(const Potions_Info& r, const playerdb::FieldLayout& d) {
  const uint8_t* p = r.raw.data() + d.offset;
  if (d.kind == Kind::Str) {
    const std::string s = r.Str(d.fld);
    const std::size_t len = p[0] > d.cap ? d.cap : p[0];
    FUZZ_CHECK(s.size() == len && std::memcmp(s.data(), p + 1, len) == 0, "Str(%s) is wrong",
               d.name);
    // Set back, the bytes stay; a length beyond the capacity becomes the capacity.
    Potions_Info copy = r;
    copy.SetStr(d.fld, s);
    Potions_Info want = r;
    want.raw[d.offset] = static_cast<uint8_t>(len);
    FUZZ_CHECK(copy == want, "SetStr(%s, Str) changed the record", d.name);
    return;
  }
  const int width = d.kind == Kind::S16 ? 2 : d.kind == Kind::S32 ? 4 : 1;
  const bool is_signed = d.kind == Kind::S16 || d.kind == Kind::S32;
  FUZZ_CHECK(d.cap == width, "%s is %d bytes wide in the table", d.name, d.cap);
  FUZZ_CHECK(r.Num(d.fld) == LittleEndian(p, width, is_signed), "Num(%s) = %d", d.name,
             r.Num(d.fld));
  Potions_Info copy = r;
  copy.SetNum(d.fld, r.Num(d.fld));
  FUZZ_CHECK(copy == r, "SetNum(%s, Num) changed the record", d.name);
}

// The visible text of a field's value says what the field holds.
void CheckGet(const editor::Editor& e, const FieldDef& d) {
  const std::string g = editor::Get(e, d.key);
  const char lower = d.key >= 'A' && d.key <= 'Z' ? static_cast<char>(d.key - 'A' + 'a') : d.key;
  FUZZ_CHECK(editor::Get(e, lower) == g, "Get('%c') differs from Get('%c')", lower, d.key);
  FUZZ_CHECK(g.size() <= 52 && g.size() >= 2 && g[0] == '`', "Get('%c') is \"%s\"", d.key,
             g.c_str());
  const std::string code = g.substr(0, 2);
  const std::string shown = g.substr(2);
  const Potions_Info& r = e.TPEdit;
  FUZZ_CHECK(recordview::Get(r, d.fld) == g, "Get('%c') differs from the record view's", d.key);
  const Rule rule = d.screen().rule;
  if (rule == Rule::Name) {
    FUZZ_CHECK(shown == r.Str(d.fld), "Get('%c') does not show the name", d.key);
    return;
  }
  const int64_t v = r.Num(d.fld);
  const std::optional<int64_t> n = Ungroup(shown);
  bool ok = false;
  switch (rule) {
    case Rule::Plain:
      ok = code == "`@" && shown == std::to_string(v);
      break;
    case Rule::Small:
      ok = v == 0 ? g == "`#None" : code == "`$" && shown == std::to_string(v);
      break;
    case Rule::Grouped:
      ok = v == 0 ? g == "`#None" : code == "`$" && n == v;
      break;
    case Rule::GroupedNumber:
      ok = code == "`$" && n == v;
      break;
    case Rule::YesNo:
      ok = g == (v != 0 ? "`0Yes! " : "`#Nope!");
      break;
    case Rule::Magnitude:
      ok = v < 0 ? code == "`0" && n == -v : code == "`$" && n == v;
      break;
    case Rule::Name:
      break;
  }
  FUZZ_CHECK(ok, "Get('%c') is \"%s\" for %lld", d.key, g.c_str(), static_cast<long long>(v));
}

// `n` characters of row y from column x on.
std::string RowAt(const std::array<std::string, 26>& rows, int x, int y, std::size_t n) {
  return rows[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(x - 1), n);
}

// Whatever the names hold, nothing on the screen moves: every label and
// value stands where the operator and the field editors expect it, and a
// name writes only its own span of its row.
void CheckLayout(const editor::Editor& e) {
  const ui::TextScreen& s = e.scr;
  std::array<std::string, 26> rows;
  for (int y = 1; y <= ui::TextScreen::kRows; ++y) rows[static_cast<std::size_t>(y)] = s.RowText(y);
  for (const ScreenField& d : recordview::kScreenFields) {
    std::string label = d.label;
    if (d.fld == Fld::Wisdom && e.TPEdit.Num(Fld::Wisdom) > 0) label = recordview::kWisdomGainLabel;
    const std::string shown_label = tolvware::NoColor(e.tw, label);
    FUZZ_CHECK(d.label_col + shown_label.size() == d.value_col, "%s's value column",
               d.layout().name);
    FUZZ_CHECK(RowAt(rows, d.label_col, d.row, shown_label.size()) == shown_label,
               "%s's label is not at %d,%d", d.layout().name, d.label_col, d.row);
    const std::string value =
        tolvware::NoColor(e.tw, recordview::Get(e.TPEdit, d.fld), recordview::ValueCodes(d.fld));
    FUZZ_CHECK(RowAt(rows, d.value_col, d.row, value.size()) == value,
               "%s's value \"%s\" is not at %d,%d", d.layout().name, value.c_str(), d.value_col,
               d.row);
    if (d.rule != Rule::Name) continue;
    // After the name, its row is blank up to the next label.
    int next = ui::TextScreen::kCols + 1;
    for (const ScreenField& o : recordview::kScreenFields)
      if (o.row == d.row && o.label_col > d.label_col && o.label_col < next) next = o.label_col;
    const int end = d.value_col + static_cast<int>(value.size());
    FUZZ_CHECK(end <= next, "%s's value runs to column %d", d.layout().name, end);
    FUZZ_CHECK(RowAt(rows, end, d.row, static_cast<std::size_t>(next - end)) ==
                   std::string(static_cast<std::size_t>(next - end), ' '),
               "%s's row is written after the name", d.layout().name);
  }
  FUZZ_CHECK(rows[2].find("Record Number: 1 of 1") != std::string::npos, "row 2: %s",
             rows[2].c_str());
  FUZZ_CHECK(rows[22].find("There are 1 records in the database file.") != std::string::npos,
             "row 22: %s", rows[22].c_str());
  const std::string footer = "      Input key to change, or Q to quit and save.";
  FUZZ_CHECK(RowAt(rows, 3, 23, footer.size()) == footer, "row 23: %s", rows[23].c_str());
  FUZZ_CHECK(s.WhereX() == 3 + static_cast<int>(footer.size()) && s.WhereY() == 23,
             "cursor at %d,%d after the footer", s.WhereX(), s.WhereY());
  for (int y = 24; y <= 25; ++y)
    FUZZ_CHECK(rows[static_cast<std::size_t>(y)] == std::string(80, ' '), "row %d is written", y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint8_t rec[editor::kRecordSize] = {};
  std::memcpy(rec, data, size < sizeof rec ? size : sizeof rec);
  PutRecord(rec);

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  test_support::TestClock clock;
  editor::Editor e(scr, kbd, clock);
  e.tw.UseLordColors = true;
  e.IGMDir = ModuleDir().path() + "/";
  e.RecordNum = 0;

  editor::READ_SHOP_FILE(e);
  FUZZ_CHECK(std::memcmp(e.TPEdit.raw.data(), rec, sizeof rec) == 0,
             "the record read is not the file's bytes");
  for (const FieldDef& d : editor::kFieldEditors) {
    CheckCodec(e.TPEdit, d.layout());
    CheckGet(e, d);
  }

  editor::ShowMenu(e);
  FUZZ_CHECK(fuzz::CursorOnScreen(scr), "cursor at %d,%d", scr.WhereX(), scr.WhereY());
  FUZZ_CHECK(e.Max_Records == 1, "counted %u records", e.Max_Records);
  struct stat st;
  FUZZ_CHECK(stat(lordlock::LockName(e.Vask_FN).c_str(), &st) != 0, "the lock file stayed");
  CheckLayout(e);
  return 0;
}
