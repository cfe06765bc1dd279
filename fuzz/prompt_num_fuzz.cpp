// The number dialog with any keys, any limits and any default.
//
// Input: a mode byte (bits 0-1: how the keys are made, below; bit 2: limits
// from a field of the record, else from the input; bits 3-7 pick the
// field), the default, then, for limits from the input, Min, Max and a
// byte for the prompt's and title's lengths; then the keys:
//   0, 3  the bytes that follow, as raw keys;
//   1     digits and minus signs, one for each byte that follows;
//   2     a number near a limit: a byte picks Min or Max, a signed byte is
//         added to it, and that number is typed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/fields.h"
#include "fuzz_support.h"
#include "test_support/scripted_keyboard.h"
#include "ui/dialogs.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

std::vector<const editor::FieldDef*> NumberFields() {
  std::vector<const editor::FieldDef*> out;
  for (const editor::FieldDef& d : editor::kFieldEditors)
    if (d.edit == editor::EditKind::Number) out.push_back(&d);
  return out;
}

// What the field holds after `typed` (digits and '-') is typed into a field
// showing `shown`: the first key replaces the text, a minus sign goes only
// in front, and the field takes at most `max_len` characters.
std::string Typed(const std::string& shown, const std::string& typed, std::size_t max_len) {
  if (typed.empty()) return shown;
  std::string t;
  for (char c : typed) {
    if (t.size() >= max_len) continue;
    if (c != '-' || t.empty()) t.push_back(c);
  }
  return t;
}

// Nothing is 0; a minus sign alone is no number.
bool Parse(const std::string& t, int64_t& v) {
  if (t.empty()) {
    v = 0;
    return true;
  }
  if (t == "-") return false;
  v = std::stoll(t);
  return true;
}

void CheckCursor(const ui::TextScreen& scr) {
  FUZZ_CHECK(fuzz::CursorOnScreen(scr), "cursor at %d,%d", scr.WhereX(), scr.WhereY());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::vector<const editor::FieldDef*> fields = NumberFields();
  fuzz::Bytes in(data, size);
  const uint8_t mode = in.U8();
  const int keys_kind = mode & 3;
  const bool digits_only = keys_kind == 1 || keys_kind == 2;
  const int32_t Default = in.I32();
  int32_t Min, Max;
  std::string prompt, title;
  if ((mode & 4) != 0) {
    const editor::FieldDef& d = *fields[(mode >> 3) % fields.size()];
    Min = d.layout().lo;
    Max = d.layout().hi;
    prompt = d.prompt;
    title = d.title;
  } else {
    Min = in.I32();
    Max = in.I32();
    if (Min > Max) std::swap(Min, Max);  // the callers' limits are in order
    const uint8_t len = in.U8();
    prompt = std::string(len % 100, 'p');
    title = " " + std::string(len / 100 * 30, 't') + " ";
  }
  std::string keys;
  if (keys_kind == 2) {
    const int64_t limit = (in.U8() & 1) != 0 ? Max : Min;
    keys = std::to_string(limit + static_cast<int8_t>(in.U8()));
  } else {
    keys = in.Rest();
    if (keys_kind == 1)
      for (char& c : keys) c = "0123456789-"[static_cast<uint8_t>(c) % 11];
  }

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  ui::Gold gold(scr, kbd);
  gold.WinNoClose = true;
  scr.SetCursorVisible(false);
  kbd.on_read = [&scr] { CheckCursor(scr); };
  // Enter takes what was typed; the Escapes close a validation box and then
  // the dialog, whatever the keys before left open.
  kbd.Type(keys).Type("\r\x1b\x1b\x1b");
  const ui::TextScreen before = scr;

  const int32_t got = ui::PromptNum(gold, 0, 0, prompt, title, Default, Min, Max, true);

  FUZZ_CHECK(fuzz::SameScreen(scr, before), "the dialog left the screen changed");
  FUZZ_CHECK((got >= Min && got <= Max) || got == Default,
             "%d from a dialog for %d..%d (default %d)", got, Min, Max, Default);
  if (!digits_only) return 0;

  // Typed digits and Enter: the number, if it is within the limits; else a
  // beep and the validation box, which the Escape closes, and the next
  // Escape gives the default.
  const std::size_t width = std::max(std::to_string(Min).size(), std::to_string(Max).size());
  const std::string shown = std::to_string(Default);
  const std::string text = Typed(shown, keys, std::max(width, shown.size()));
  int64_t v = 0;
  const bool valid = Parse(text, v) && v >= Min && v <= Max;
  const int64_t want = valid ? v : Default;
  FUZZ_CHECK(got == want, "typed \"%s\" as \"%s\" into %d..%d (default %d): got %d", keys.c_str(),
             text.c_str(), Min, Max, Default, got);
  if (!valid)
    FUZZ_CHECK(scr.Beeps() > 0, "no beep for \"%s\" outside %d..%d", text.c_str(), Min, Max);
  return 0;
}
