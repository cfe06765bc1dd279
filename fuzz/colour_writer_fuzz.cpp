// The colour writer over any text: backtick and tilde codes, texts longer
// than a string holds, codes cut short, any start position and colour.
//
// Input: flags (bit 0 UseLordColors, bits 1-3 the operation, bit 4 the
// text written as a name), the cursor's column, row and attribute before
// the write, CwriteXY's column and row, then the text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "runtime/pstring.h"
#include "test_support/scripted_keyboard.h"
#include "tolvware/tolvware.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

namespace tw = tolvware;

enum class Op { Cwrite, Cwriteln, CWritelnC, CwriteXY, KDC, Count };

// A code that clears or moves the cursor could stand in the text. Any tilde
// before W, X, Y or Z counts, whether or not the writer reads it as a code.
bool MayMoveOrClear(const std::string& t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '~') continue;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 1])));
    if (c == 'W' || c == 'X' || c == 'Y' || c == 'Z') return true;
  }
  return false;
}

bool OnScreen(int x, int y) {
  return x >= 1 && x <= ui::TextScreen::kCols && y >= 1 && y <= ui::TextScreen::kRows;
}

void CheckTexts(tw::TolvWare& t, const std::string& text) {
  const std::string translated = tw::Lord2KDC(text);
  FUZZ_CHECK(translated.size() <= runtime::kMaxString, "Lord2KDC grew to %zu", translated.size());
  FUZZ_CHECK(translated.find('`') == std::string::npos, "a backtick survived Lord2KDC");
  if (text.find('`') == std::string::npos)
    FUZZ_CHECK(translated == runtime::Cap(text), "Lord2KDC changed a text without backticks");

  const std::string visible = tw::NoColor(t, text);
  FUZZ_CHECK(visible.size() <= runtime::kMaxString, "NoColor gave %zu characters", visible.size());
  FUZZ_CHECK(visible.find('~') == std::string::npos, "a tilde survived NoColor");
  if (t.UseLordColors) {
    FUZZ_CHECK(visible.find('`') == std::string::npos, "a backtick survived NoColor");
    const bool lord = t.UseLordColors;
    t.UseLordColors = false;
    FUZZ_CHECK(tw::NoColor(t, translated) == visible, "NoColor differs from NoColor(Lord2KDC)");
    t.UseLordColors = lord;
  }
  FUZZ_CHECK(tw::NoColor(t, visible) == visible, "NoColor is not idempotent");

  for (std::size_t i = 0; i < text.size() && i < 16; ++i)
    FUZZ_CHECK(tw::H2N(text[i]) <= 15, "H2N gave %d", tw::H2N(text[i]));
}

void CheckSetColor(tw::TolvWare& t, const std::string& text) {
  if (text.size() < 2) return;
  tw::SetColor(t, text);
  const uint8_t b = tw::H2N(text[0]), f = tw::H2N(text[1]);
  FUZZ_CHECK(t.scr.Attr() == ui::MakeAttr(f, b & 7, b >= 8), "SetColor of %02x %02x gave %02x",
             static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]), t.scr.Attr());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t flags = in.U8();
  const int start_x = in.U8() % 82, start_y = in.U8() % 27;  // 0, 81 and 26 are off the screen
  const uint8_t start_attr = in.U8();
  const uint8_t xy_x = in.U8(), xy_y = in.U8();
  const std::string text = in.Rest();
  const Op op = static_cast<Op>(((flags >> 1) & 7) % static_cast<int>(Op::Count));
  const tw::Codes codes = (flags & 0x10) != 0 ? tw::Codes::Name : tw::Codes::All;

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  tw::TolvWare t(scr, kbd);
  t.UseLordColors = (flags & 1) != 0;
  for (int y = 1; y <= ui::TextScreen::kRows; ++y)
    for (int x = 1; x <= ui::TextScreen::kCols; ++x)
      scr.Put(x, y, ui::Cell{static_cast<uint8_t>(x + y), static_cast<uint8_t>(x * y)});
  scr.GotoXY(start_x, start_y);
  scr.SetAttr(start_attr);

  CheckTexts(t, text);

  const ui::TextScreen before = scr;
  const std::string translated = t.UseLordColors ? tw::Lord2KDC(text) : runtime::Cap(text);
  const std::string visible = tw::NoColor(t, text, codes);
  const int w = static_cast<int>(visible.size());
  if (codes == tw::Codes::Name)
    FUZZ_CHECK(visible.find('~') == std::string::npos, "a tilde survived NoColor of a name");

  // Where the text starts, and whether the operation ends the line.
  int from = fuzz::CursorIndex(scr);
  bool line_end = false;
  switch (op) {
    case Op::Cwrite:
      tw::Cwrite(t, text, codes);
      break;
    case Op::Cwriteln:
      tw::Cwriteln(t, text, codes);
      line_end = true;
      break;
    case Op::CWritelnC:
      // Centred on column 40; a column of 0 or less leaves the cursor.
      if (40 - w / 2 >= 1) from = (scr.WhereY() - 1) * ui::TextScreen::kCols + (40 - w / 2 - 1);
      tw::CWritelnC(t, text, codes);
      line_end = true;
      break;
    case Op::CwriteXY:
      if (OnScreen(xy_x, xy_y)) from = (xy_y - 1) * ui::TextScreen::kCols + (xy_x - 1);
      tw::CwriteXY(t, xy_x, xy_y, text, codes);
      break;
    case Op::KDC: {
      const std::string back = tw::KDC(t, text, codes);
      if (translated.find('~') == std::string::npos) {
        // Nothing written: the caller writes what comes back.
        FUZZ_CHECK(back == translated, "KDC returned a different text");
        FUZZ_CHECK(fuzz::SameScreen(scr, before), "KDC wrote a text without tildes");
        return 0;
      }
      FUZZ_CHECK(back.empty(), "KDC wrote a text and returned %zu characters", back.size());
      break;
    }
    case Op::Count:
      break;
  }

  FUZZ_CHECK(fuzz::CursorOnScreen(scr), "cursor at %d,%d", scr.WhereX(), scr.WhereY());
  CheckSetColor(t, text);
  // A name never moves or clears: whatever it holds, it writes only its own
  // span of cells.
  if (codes == tw::Codes::All && MayMoveOrClear(translated)) return 0;

  // Nothing moved the cursor: the visible text lies from `from` on, and the
  // cursor right after it (or at the start of the next row after a line
  // end). A write that reaches past the last row has scrolled the screen.
  const int after = from + w;
  const int expected_cursor =
      line_end ? (after / ui::TextScreen::kCols + 1) * ui::TextScreen::kCols : after;
  if (expected_cursor >= fuzz::kCells) return 0;
  FUZZ_CHECK(fuzz::CursorIndex(scr) == expected_cursor, "cursor at cell %d, expected %d",
             fuzz::CursorIndex(scr), expected_cursor);
  FUZZ_CHECK(fuzz::Chars(scr, from, visible.size()) == visible,
             "the screen does not show NoColor's text");
  for (int i = 0; i < fuzz::kCells; ++i) {
    if (i >= from && i < after) {
      if (translated.find('~') == std::string::npos)
        FUZZ_CHECK(fuzz::CellAt(scr, i).attr == start_attr, "cell %d changed colour", i);
      continue;
    }
    FUZZ_CHECK(fuzz::CellAt(scr, i) == fuzz::CellAt(before, i), "cell %d outside the text changed",
               i);
  }
  return 0;
}
