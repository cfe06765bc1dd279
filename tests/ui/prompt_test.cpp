// The string and number dialogs: editing, the answers they return, the
// scrolling field, the number check and its validation boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test_support/scripted_keyboard.h"
#include "ui/dialogs.h"
#include "ui_support/dialog_rig.h"

namespace ui {
namespace {

using test_support::ScriptedKeyboard;
using testing::Rig;
using testing::Shot;
using Keys = std::function<void(ScriptedKeyboard&)>;

// The field is the run of cells under the prompt whose background is not
// the window's: the text columns and an arrow cell at either end.
struct FieldSpan {
  // Screen columns and rows count from 1 here, so a span with cells at 0 means no field was found.
  int x = 0, y = 0, cells = 0;
};
// Finds the field by colour alone, so a test needs no knowledge of where the dialog is placed. A
// missing prompt gives the empty span, which then fails the caller's check on cells.
FieldSpan FieldUnder(const Shot& s, std::string_view prompt) {
  const auto p = s.Find(prompt);
  if (!p) return {};
  // The background under the prompt's first character stands for the window's own colour; the scan
  // below looks for cells that differ from it.
  const int body = AttrBg(s.At(p->x, p->y).attr);
  FieldSpan f{0, p->y + 1, 0};
  // The scan starts two columns left of the prompt, so a field that begins slightly before the
  // text is still caught whole.
  for (int x = p->x - 2; x <= 80; ++x) {
    // 0xBA is the double vertical line of a CP437 frame. It is left out so that a border in
    // another colour is not counted as part of the field.
    const bool in = AttrBg(s.At(x, f.y).attr) != body && s.At(x, f.y).ch != 0xBA;
    // This must come before the count goes up, because cells still being 0 is what marks the first
    // field cell.
    if (in && f.cells == 0) f.x = x;
    if (in) ++f.cells;
    // Stops at the first gap after the field, so coloured cells further right do not add to its
    // width.
    if (!in && f.cells > 0) break;
  }
  return f;
}

// Takes a column counted from 1, while the row string is indexed from 0, hence the x - 1. Near the
// right edge substr returns fewer than n characters, so a comparison with a longer text fails.
std::string Cells(const Shot& s, int x, int y, int n) {
  return s.Row(y).substr(x - 1, n);
}

// One run of the string dialog: the arguments, the keys to play and the result they must give.
struct StrCase {
  const char* name;
  // The longest text the field takes by typing. A longer default is cut in the field, yet Escape
  // still returns it uncut: with 3 and "abcdef", Enter gives "abc" and Escape gives "abcdef".
  uint8_t len;
  std::string def;
  // Capitalises a-z as they are typed. A default that is accepted untouched keeps its case, so
  // "low" stays "low".
  bool upper;
  // Fills the scripted keyboard before the dialog opens. Each script has to end with a key that
  // closes the dialog.
  Keys keys;
  std::string want;
  // One for each typed character refused because the field is full.
  int beeps = 0;
};

// The default starts out selected: a typed character replaces it, while an editing key drops the
// selection and keeps the text. So "Bob" with "Al" gives "Al", but with Backspace gives "Bo", and
// with Left then x gives "Boxb". Tab goes from the field to OK, to Cancel and back to the field,
// which selects the text again.
TEST(PromptStr, ReturnsTheEditedTextOrDefault) {
  // The beep count is left out where it is 0. With a length of 5, "abcdefg" keeps "abcde" and
  // beeps twice, for f and g. Overwriting inside a full field replaces a character and is no
  // refusal, but at the end of the text it would add one and is refused.
  const StrCase cases[] = {
      {"Enter keeps the default", 20, "Bob", false, [](auto& k) { k.Type("\r"); }, "Bob"},
      {"first character replaces", 20, "Bob", false, [](auto& k) { k.Type("Al\r"); }, "Al"},
      {"Escape gives the default", 20, "Bob", false, [](auto& k) { k.Type("xyz\x1b"); }, "Bob"},
      {"Alt+C cancels", 20, "Bob", false, [](auto& k) { k.Type("xyz").Alt('C'); }, "Bob"},
      {"Alt+O accepts", 20, "Bob", false, [](auto& k) { k.Type("xyz").Alt('O'); }, "xyz"},
      {"Tab to OK, Enter", 20, "Bob", false, [](auto& k) { k.Type("xyz\t\r"); }, "xyz"},
      {"Tab to Cancel, Enter", 20, "Bob", false, [](auto& k) { k.Type("xyz\t\t\r"); }, "Bob"},
      {"Shift+Tab to Cancel", 20, "Bob", false,
       [](auto& k) { k.Type("xyz").Key(scan::kShiftTab).Type("\r"); }, "Bob"},
      {"Space presses OK", 20, "Bob", false, [](auto& k) { k.Type("xyz\t "); }, "xyz"},
      {"Right moves to Cancel", 20, "Bob", false,
       [](auto& k) { k.Type("xyz\t").Key(scan::kRight).Type("\r"); }, "Bob"},
      {"Tab back into the field selects", 20, "Bob", false, [](auto& k) { k.Type("xyz\t\t\tq\r"); },
       "q"},
      {"Backspace first edits", 20, "Bob", false, [](auto& k) { k.Type("\b\r"); }, "Bo"},
      {"Left then type inserts", 20, "Bob", false, [](auto& k) { k.Key(scan::kLeft).Type("x\r"); },
       "Boxb"},
      {"Home inserts in front", 20, "Bob", false, [](auto& k) { k.Key(scan::kHome).Type("x\r"); },
       "xBob"},
      {"Home Delete", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kHome).Key(scan::kDel).Type("\r"); }, "ob"},
      {"Delete at the end", 20, "Bob", false, [](auto& k) { k.Key(scan::kDel).Type("\r"); }, "Bob"},
      {"Backspace at the start", 20, "Bob", false, [](auto& k) { k.Key(scan::kHome).Type("\b\r"); },
       "Bob"},
      {"Home End appends", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kHome).Key(scan::kEnd).Type("!\r"); }, "Bob!"},
      {"Left Left Right", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kLeft).Key(scan::kLeft).Key(scan::kRight).Type("x\r"); }, "Boxb"},
      {"Right at the end", 20, "Bob", false, [](auto& k) { k.Key(scan::kRight).Type("x\r"); },
       "Bobx"},
      {"Insert: overwrite", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kIns).Key(scan::kHome).Type("xy\r"); }, "xyb"},
      {"overwrite appends at the end", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kIns).Type("xy\r"); }, "Bobxy"},
      {"Insert twice: insert again", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kIns).Key(scan::kIns).Key(scan::kHome).Type("x\r"); }, "xBob"},
      {"empty entry accepted", 20, "Bob", false, [](auto& k) { k.Type("\b\b\b\r"); }, ""},
      {"typed then erased", 20, "Bob", false, [](auto& k) { k.Type("x\b\r"); }, ""},
      {"at most Len characters", 5, "", false, [](auto& k) { k.Type("abcdefg\r"); }, "abcde", 2},
      {"full field refuses inserts", 4, "abcd", false,
       [](auto& k) { k.Key(scan::kHome).Type("x\r"); }, "abcd", 1},
      {"overwrite at the end of a full field", 4, "abcd", false,
       [](auto& k) { k.Key(scan::kIns).Type("x\r"); }, "abcd", 1},
      {"Backspace makes room again", 3, "", false, [](auto& k) { k.Type("abcd\bd\r"); }, "abd", 1},
      {"Upper in a full field", 2, "", true, [](auto& k) { k.Type("abc\r"); }, "AB", 1},
      {"control keys in a full field are no refusal", 2, "ab", false,
       [](auto& k) { k.Key(scan::kEnd).Char(1).Key(scan::kF1).Type("\r"); }, "ab"},
      {"full field overwrites", 4, "abcd", false,
       [](auto& k) { k.Key(scan::kIns).Key(scan::kHome).Type("x\r"); }, "xbcd"},
      {"default cut to Len", 3, "abcdef", false, [](auto& k) { k.Type("\r"); }, "abc"},
      {"Escape gives the whole default", 3, "abcdef", false, [](auto& k) { k.Char(kEsc); },
       "abcdef"},
      {"Upper capitalises a-z as typed", 20, "low", true, [](auto& k) { k.Type("abc xyz{\x82\r"); },
       "ABC XYZ{\x82"},
      {"Upper leaves the default", 20, "low", true, [](auto& k) { k.Type("\r"); }, "low"},
      {"case kept without Upper", 20, "", false, [](auto& k) { k.Type("aBc\r"); }, "aBc"},
      {"control characters ignored", 20, "Bob", false,
       [](auto& k) { k.Char(1).Char(7).Char(26).Type("a").Char(2).Type("b\r"); }, "ab"},
      {"CP437 bytes kept", 20, "", false, [](auto& k) { k.Type("\x82\xFF\x7F\xB0\r"); },
       "\x82\xFF\x7F\xB0"},
      {"keys without a use ignored", 20, "Bob", false,
       [](auto& k) { k.Key(scan::kF1).Key(scan::kPgUp).Key(scan::kUp).Type("a\r"); }, "a"},
      {"Len 0 takes nothing", 0, "", false, [](auto& k) { k.Type("abc\r"); }, "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case starts the beep count and the key queue from nothing, so one case
    // cannot disturb the next.
    Rig rig;
    // The keys are queued first because the call below returns only once they have closed the
    // dialog.
    c.keys(rig.kbd);
    EXPECT_EQ(PromptStr(rig.gold, 0, 0, c.len, "Prompt", " Title ", c.def, c.upper), c.want);
    // No key may be left over. A dialog that closed too early could still return the wanted text,
    // and this check would show it.
    EXPECT_EQ(rig.kbd.Pending(), 0u);
    EXPECT_EQ(rig.scr.Beeps(), c.beeps);
  }
}

// A caller's byte rule: the field takes what it allows and nothing else,
// and a refused first character leaves the selected default in place.
TEST(PromptStr, TakesOnlyTheBytesItsRuleAllows) {
  // Returns true for a byte the field may take, so this rule refuses 0 to 9 and lets everything
  // else through.
  const auto no_digits = [](uint8_t c) { return c < '0' || c > '9'; };
  // In the last case the literal is split before the 9, because a hex escape takes in all the hex
  // digits that follow and would read \xFF9 as one character.
  const struct {
    const char* name;
    const char* typed;
    const char* want;
  } cases[] = {
      {"refused bytes left out", "a1b2 c\r", "ab c"},
      {"a refused first byte keeps the default", "7\r", "Bob"},
      {"CP437 bytes the rule allows",
       "\x82\xFF"
       "9\r",
       "\x82\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.kbd.Type(c.typed);
    // The default is "Bob" in each case. A lone 7 is refused without clearing the selection, so
    // Enter still returns "Bob", whereas an accepted first byte replaces it.
    EXPECT_EQ(PromptStr(rig.gold, 0, 0, 20, "Prompt", " Title ", "Bob", false, no_digits), c.want);
  }
}

TEST(PromptStr, FieldIsLenWideUpTo30Columns) {
  // The lengths 30 and 31 sit on either side of the limit: up to 30 the field grows with the
  // length, beyond that it stays at 30 and the text scrolls.
  const struct {
    uint8_t len;
    int width;
  } cases[] = {{1, 1}, {20, 20}, {30, 30}, {31, 30}, {50, 30}, {60, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.len});
    Rig rig;
    // Escape closes the dialog at once; only the first snapshot matters here, so the returned text
    // is ignored.
    rig.kbd.Char(kEsc);
    PromptStr(rig.gold, 0, 0, c.len, "Enter REAL name for player", " T ", "", false);
    // The two extra cells are the arrow cells at either end, which belong to the field even when
    // they are blank.
    EXPECT_EQ(FieldUnder(rig.First(), "Enter REAL name for player").cells, c.width + 2);
  }
}

TEST(PromptStr, FiftyCharactersScrollThroughThirtyColumns) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
  ASSERT_EQ(name.size(), 50u);
  Rig rig;
  // The 50 letters fill the field, so both exclamation marks are refused and must not show up in
  // the result. Home, End and Enter then give the three states examined below.
  rig.kbd.Type(name).Type("!!").Key(scan::kHome).Key(scan::kEnd).Type("\r");
  EXPECT_EQ(PromptStr(rig.gold, 0, 0, 50, "Enter REAL name for player", " Player Real Name Change ",
                      "", false),
            name);
  // A snapshot is taken at each byte read, before that byte has any effect. Home and End are two
  // bytes each and Enter is one, so the last five snapshots are Home, Home, End, End, Enter. The
  // effect of a key therefore shows in the snapshot of the key after it.
  const std::size_t n = rig.shots.size();
  ASSERT_GE(n, 4u);
  const FieldSpan f = FieldUnder(rig.First(), "Enter REAL name for player");
  ASSERT_EQ(f.cells, 32);
  // Skips the left arrow cell, so text_x is the first column that holds text.
  const int text_x = f.x + 1;

  // After typing: the last 30 characters, an arrow on the left, the cursor
  // behind the last character.
  const Shot& typed = rig.shots[n - 5];  // read of Home's first byte
  // With 50 characters and 30 columns the view starts at index 50 - 30 = 20.
  EXPECT_EQ(Cells(typed, text_x, f.y, 30), name.substr(20));
  // 0x11 is the CP437 triangle pointing left, the sign that text is hidden on that side.
  EXPECT_EQ(typed.At(f.x, f.y).ch, 0x11);
  EXPECT_EQ(typed.At(f.x + 31, f.y).ch, ' ');
  // text_x + 30 is the same column as f.x + 31, so behind the last character the cursor stands on
  // the right arrow cell, which is blank because no text follows.
  EXPECT_EQ(typed.cursor_x, text_x + 30);
  EXPECT_EQ(typed.cursor_y, f.y);

  // Home: the first 30, an arrow on the right, the cursor on the first.
  const Shot& home = rig.shots[n - 3];
  EXPECT_EQ(Cells(home, text_x, f.y, 30), name.substr(0, 30));
  EXPECT_EQ(home.At(f.x, f.y).ch, ' ');
  // 0x10 is the triangle pointing right: 20 more characters lie beyond the view.
  EXPECT_EQ(home.At(f.x + 31, f.y).ch, 0x10);
  EXPECT_EQ(home.cursor_x, text_x);

  // The last snapshot belongs to the read of Enter, so it shows what End did.
  const Shot& end = rig.shots[n - 1];
  EXPECT_EQ(Cells(end, text_x, f.y, 30), name.substr(20));
  EXPECT_EQ(end.cursor_x, text_x + 30);
}

// Home drops the selection without changing the text, so the 40 dots stay and can be walked
// through. Going 35 to the right passes the 30 visible columns and forces the field to scroll.
TEST(PromptStr, CursorWalksThroughTheScrolledText) {
  const std::string name(40, '.');
  Rig rig;
  rig.kbd.Key(scan::kHome);
  for (int i = 0; i < 35; ++i) rig.kbd.Key(scan::kRight);
  rig.kbd.Type("#");
  // One step more than the way out, because the inserted character has moved the cursor from
  // position 35 to 36.
  for (int i = 0; i < 36; ++i) rig.kbd.Key(scan::kLeft);
  rig.kbd.Type("\r");
  std::string want = name;
  // The cursor stood behind 35 characters, so the new one lands at index 35 and the text grows to
  // 41, still within the length of 50.
  want.insert(want.begin() + 35, '#');
  EXPECT_EQ(PromptStr(rig.gold, 0, 0, 50, "Prompt", " T ", name, false), want);
  const FieldSpan f = FieldUnder(rig.First(), "Prompt");
  ASSERT_EQ(f.cells, 32);
  // Every position on the way stays in view, never on an arrow cell (the
  // first two snapshots are from before Home).
  for (std::size_t i = 2; i < rig.shots.size(); ++i) {
    EXPECT_GE(rig.shots[i].cursor_x, f.x + 1) << i;
    EXPECT_LE(rig.shots[i].cursor_x, f.x + 30) << i;
  }
  // The inserted character is on the screen while the cursor is behind it.
  const Shot& after = rig.shots[2 + 2 * 35 + 1];
  // Snapshots 0 and 1 are Home, 2 to 71 the 35 Rights at two bytes each, and 72 the read of the #
  // itself. Number 73, the first byte of the first Left, is the earliest to show the inserted
  // character.
  EXPECT_TRUE(after.Row(f.y).find('#') != std::string::npos);
  EXPECT_EQ(after.At(after.cursor_x - 1, f.y).ch, '#');
  // Back at the start.
  EXPECT_EQ(rig.shots.back().cursor_x, f.x + 1);
  // A blank left arrow cell shows that the view has scrolled back to the first character and hides
  // nothing in front.
  EXPECT_EQ(rig.shots.back().At(f.x, f.y).ch, ' ');
}

TEST(PromptStr, SelectedDefaultLooksSelectedUntilEdited) {
  Rig rig;
  // End removes the selection but leaves "Bob" as it is, so the two snapshots differ in colour and
  // not in text.
  rig.kbd.Key(scan::kEnd).Type("\r");
  PromptStr(rig.gold, 0, 0, 20, "Prompt", " T ", "Bob", false);
  const FieldSpan f = FieldUnder(rig.First(), "Prompt");
  const Shot& selected = rig.First();
  const Shot& edited = rig.shots.back();
  EXPECT_EQ(Cells(selected, f.x + 1, f.y, 3), "Bob");
  // Column f.x + 1 holds the B, while f.x + 5 lies past the three letters in the empty part of the
  // field. Selected text has to stand out from that empty part; after editing both look alike.
  EXPECT_NE(selected.At(f.x + 1, f.y).attr, selected.At(f.x + 5, f.y).attr);
  EXPECT_EQ(edited.At(f.x + 1, f.y).attr, edited.At(f.x + 5, f.y).attr);
}

// One run of the number dialog. As well as the result it lists the boxes that must appear, so a
// wrong message or a surplus box fails even if the number is right.
struct NumCase {
  const char* name;
  int32_t def, min, max;
  Keys keys;
  int32_t want;
  std::vector<std::string> messages;  // validation boxes, in order
  int refused = 0;                    // typed characters the field refused, each with a beep
};

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
const std::string kInvalid = "Invalid number - make correction!";
// Builds the text of the range message from its limits, as in "0 to 20".
std::string Range(const char* r) {
  return std::string("Error value must be in the range ") + r;
}

// Only accepting an entry or leaving the field checks it; Escape and Cancel return the default
// even if it lies outside the range. A refused entry opens a box, which takes one key to close,
// and leaves the text selected. In "21\r\r20\r" the first Enter is refused, the second closes the
// box, 20 replaces 21 and the last Enter accepts it.
TEST(PromptNum, ReturnsOnlyAValueInRangeOrDefault) {
  // The field's width limits the typing before any range check: for 0 to 5 it is one column, so
  // "12" becomes 1 with one beep and no box. An empty field counts as 0, so it passes for 0 to 5
  // and is refused for 1 to 5. The full 32-bit range leaves room for 11 characters, so numbers too
  // big for the type can be typed and must get the range message instead of wrapping round.
  const NumCase cases[] = {
      {"Enter keeps the default", 7, 0, 20, [](auto& k) { k.Type("\r"); }, 7, {}},
      {"typed value", 100, 0, 32000, [](auto& k) { k.Type("250\r"); }, 250, {}},
      {"upper limit accepted", 5, 0, 20, [](auto& k) { k.Type("20\r"); }, 20, {}},
      {"above the range refused, then corrected",
       5,
       0,
       20,
       [](auto& k) { k.Type("21\r\r20\r"); },
       20,
       {Range("0 to 20")}},
      {"below the range refused",
       3,
       1,
       5,
       [](auto& k) { k.Type("\b\r\r3\r"); },
       3,
       {Range("1 to 5")}},
      {"empty field is 0", 3, 0, 5, [](auto& k) { k.Type("\b\r"); }, 0, {}},
      {"minus alone is no number",
       0,
       -10,
       10,
       [](auto& k) { k.Type("-\r\x1b-7\r"); },
       -7,
       {kInvalid}},
      {"minus zero", 4, -5, 5, [](auto& k) { k.Type("-0\r"); }, 0, {}},
      {"letters refused", 0, 0, 999, [](auto& k) { k.Type("1a2 .\r"); }, 12, {}, 3},
      {"minus only in front", 0, -99, 99, [](auto& k) { k.Type("1-2\r"); }, 12, {}, 1},
      {"minus put in front",
       0,
       -99,
       99,
       [](auto& k) { k.Type("12").Key(scan::kHome).Type("-\r"); },
       -12,
       {}},
      {"no digit before the minus",
       0,
       -99,
       99,
       [](auto& k) { k.Type("-5").Key(scan::kHome).Type("3\r"); },
       -5,
       {},
       1},
      {"one minus only", 0, -99, 99, [](auto& k) { k.Type("--5\r"); }, -5, {}, 1},
      {"as many digits as the field is wide", 0, 0, 5, [](auto& k) { k.Type("12\r"); }, 1, {}, 1},
      {"a sixth digit for Strength",
       0,
       0,
       32000,
       [](auto& k) { k.Type("100000\r"); },
       10000,
       {},
       1},
      {"an eleventh character for Wisdom",
       0,
       -500000000,
       500000000,
       [](auto& k) { k.Type("-2147483649\r"); },
       -214748364,
       {},
       1},
      {"a selected default replaced by a letter",
       5,
       0,
       9,
       [](auto& k) { k.Type("x\r"); },
       5,
       {},
       1},
      {"Escape gives a default outside the range",
       300,
       0,
       100,
       [](auto& k) { k.Type("50\x1b"); },
       300,
       {}},
      {"Cancel gives the default", 300, 0, 100, [](auto& k) { k.Type("50\t\t\r"); }, 300, {}},
      {"Alt+C gives the default", 300, 0, 100, [](auto& k) { k.Type("50").Alt('C'); }, 300, {}},
      {"a default outside the range is refused",
       300,
       0,
       100,
       [](auto& k) { k.Type("\r\r100\r"); },
       100,
       {Range("0 to 100")}},
      {"Tab checks the entry",
       5,
       0,
       20,
       [](auto& k) { k.Type("25\t\r15\t\r"); },
       15,
       {Range("0 to 20")}},
      {"Shift+Tab checks the entry",
       5,
       0,
       20,
       [](auto& k) { k.Type("25").Key(scan::kShiftTab).Type("\r\x1b"); },
       5,
       {Range("0 to 20")}},
      {"Alt+O checks the entry",
       5,
       0,
       20,
       [](auto& k) { k.Type("25").Alt('O').Type("\r\x1b"); },
       5,
       {Range("0 to 20")}},
      {"OK after a valid Tab", 5, 0, 20, [](auto& k) { k.Type("9\t\r"); }, 9, {}},
      {"two refusals",
       5,
       0,
       20,
       [](auto& k) { k.Type("-\r\r99\r\r7\r"); },
       7,
       {kInvalid, Range("0 to 20")}},
      {"spin up stops at Max", 5, 0, 5, [](auto& k) { k.Key(scan::kUp).Type("\r"); }, 5, {}},
      {"spin down",
       5,
       0,
       5,
       [](auto& k) { k.Key(scan::kDown).Key(scan::kDown).Type("\r"); },
       3,
       {}},
      {"spin down stops at Min", 0, 0, 5, [](auto& k) { k.Key(scan::kDown).Type("\r"); }, 0, {}},
      {"spin from typed text",
       0,
       -10,
       10,
       [](auto& k) { k.Type("-3").Key(scan::kUp).Type("\r"); },
       -2,
       {}},
      {"spin brings an outside default to the edge",
       300,
       0,
       100,
       [](auto& k) { k.Key(scan::kUp).Type("\r"); },
       100,
       {}},
      {"typing after a spin replaces",
       5,
       0,
       9,
       [](auto& k) { k.Key(scan::kDown).Type("7\r"); },
       7,
       {}},
      {"spin on no number changes nothing",
       0,
       -10,
       10,
       [](auto& k) { k.Type("-").Key(scan::kUp).Type("\r\r4\r"); },
       4,
       {kInvalid}},
      {"eleven digits are out of range",
       0,
       kMin32,
       kMax32,
       [](auto& k) { k.Type("99999999999\r\r\x1b"); },
       0,
       {Range("-2147483648 to 2147483647")}},
      {"ten digits below the least",
       0,
       kMin32,
       kMax32,
       [](auto& k) { k.Type("-9999999999\r\r\x1b"); },
       0,
       {Range("-2147483648 to 2147483647")}},
      {"just above the greatest",
       0,
       kMin32,
       kMax32,
       [](auto& k) { k.Type("2147483648\r\r\x1b"); },
       0,
       {Range("-2147483648 to 2147483647")}},
      {"the least", 0, kMin32, kMax32, [](auto& k) { k.Type("-2147483648\r"); }, kMin32, {}},
      {"the greatest", 0, kMin32, kMax32, [](auto& k) { k.Type("2147483647\r"); }, kMax32, {}},
      {"spin at the greatest",
       kMax32,
       kMin32,
       kMax32,
       [](auto& k) { k.Key(scan::kUp).Type("\r"); },
       kMax32,
       {}},
      {"Wisdom's least",
       0,
       -500000000,
       500000000,
       [](auto& k) { k.Type("-500000000\r"); },
       -500000000,
       {}},
      {"beyond Wisdom's least",
       0,
       -500000000,
       500000000,
       [](auto& k) { k.Type("-500000001\r\r\x1b"); },
       0,
       {Range("-500000000 to 500000000")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.keys(rig.kbd);
    EXPECT_EQ(PromptNum(rig.gold, 0, 0, "Enter a number", " Number ", c.def, c.min, c.max, true),
              c.want);
    EXPECT_EQ(rig.kbd.Pending(), 0u);
    // Compares texts, count and order in one go; an empty list means that no box may appear.
    EXPECT_EQ(rig.ValidationMessages(), c.messages);
    // Each validation box beeps once and so does each refused character. The case "-\r\r99\r\r7\r"
    // has two boxes and no refusals, which makes two beeps.
    EXPECT_EQ(rig.scr.Beeps(), static_cast<int>(c.messages.size()) + c.refused);
  }
}

// The minus sign counts as a column: -500000000 needs 10 against 9 for 500000000, while for -5 to
// 100 the upper limit is the longer one with 3.
TEST(PromptNum, FieldIsAsWideAsTheLongerLimit) {
  const struct {
    int32_t min, max;
    int width;
  } cases[] = {{0, 5, 1},    {0, 20, 2},          {0, 32000, 5}, {-500000000, 500000000, 10},
               {-5, 100, 3}, {kMin32, kMax32, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max);
    Rig rig;
    rig.kbd.Char(kEsc);
    // The lower limit doubles as the default, because a default longer than both limits would
    // widen the field and spoil the measurement.
    PromptNum(rig.gold, 0, 0, "Enter a number", " Number ", c.min, c.min, c.max, true);
    EXPECT_EQ(FieldUnder(rig.First(), "Enter a number").cells, c.width + 2);
  }
}

// A stored value outside the range (the game wrote it) is shown whole when
// it is longer than the limits: the minus sign of -2147483648 is not
// scrolled out behind the left arrow of a field for -500 million.
TEST(PromptNum, ADefaultLongerThanTheLimitsIsShownWhole) {
  // Each default is longer than both of its limits: 11 characters against 10, 6 against 1 and 4
  // against 2.
  const struct {
    int32_t def, min, max;
    const char* shown;
  } cases[] = {{kMin32, -500000000, 500000000, "-2147483648"},
               {123456, 0, 5, "123456"},
               {-100, 0, 20, "-100"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Rig rig;
    rig.kbd.Char(kEsc);
    // Escape hands the stored value back unchecked, so opening and leaving the dialog does not
    // change it.
    EXPECT_EQ(PromptNum(rig.gold, 0, 0, "Enter a number", " Number ", c.def, c.min, c.max, true),
              c.def);
    const FieldSpan f = FieldUnder(rig.First(), "Enter a number");
    const int len = static_cast<int>(std::string(c.shown).size());
    ASSERT_EQ(f.cells, len + 2);
    // Starts at the left arrow cell and runs to the right one, so the spaces around the number
    // prove that both are blank.
    EXPECT_EQ(Cells(rig.First(), f.x, f.y, len + 2), std::string(" ") + c.shown + " ")
        << "no scroll arrow at either end";
  }
}

// Runs the same keys with and without spin. Up turns 3 into 4 only when spin is on; otherwise the
// key has no effect and 3 comes back.
TEST(PromptNum, SpinShowsArrows) {
  for (bool spin : {true, false}) {
    SCOPED_TRACE(spin);
    Rig rig;
    rig.kbd.Key(scan::kUp).Type("\r");
    EXPECT_EQ(PromptNum(rig.gold, 0, 0, "Enter a number", " Number ", 3, 0, 20, spin),
              spin ? 4 : 3);
    const Shot& s = rig.First();
    const FieldSpan f = FieldUnder(s, "Enter a number");
    // f.x - 1 turns the column into a string index, and adding the cell count gives the first cell
    // behind the field. Four cells are looked at.
    const std::string beside = s.Row(f.y).substr(f.x - 1 + f.cells, 4);
    // These are the CP437 up and down arrows and the up and down triangles. One of the four is
    // enough, so the test does not depend on which shape the dialog draws.
    EXPECT_EQ(beside.find_first_of("\x18\x19\x1E\x1F") != std::string::npos, spin);
  }
}

TEST(PromptNum, ValidationBoxBeepsAndStandsOverTheDialog) {
  Rig rig;
  // 21 is above the limit of 20: the first Enter opens the box, the second closes it, and then 20
  // is typed and accepted.
  rig.kbd.Type("21\r\r20\r");
  EXPECT_EQ(PromptNum(rig.gold, 0, 0, "Enter Visits Today (0-20)?", " Visits Today Change ", 3, 0,
                      20, true),
            20);
  const Shot* box_shot = rig.ShotWith(" Validation Error ");
  // An assertion that stops the test, since the pointer is used straight afterwards.
  ASSERT_NE(box_shot, nullptr);
  EXPECT_EQ(box_shot->beeps, 1);  // the beep comes with the box
  const auto box = box_shot->WindowWith(" Validation Error ");
  ASSERT_TRUE(box);
  // The title stands in the box's top border row, not inside it.
  EXPECT_EQ(box_shot->Find(" Validation Error ")->y, box->y1);
  EXPECT_EQ(box_shot->InnerRow(*box, box->y1 + 2), "Error value must be in the range 0 to 20");
  EXPECT_TRUE(box_shot->Has("   OK   "));
  // Beyond the box and its shadow the dialog is as it was.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      // Leaves out the box together with its shadow, which reaches two columns to the right and
      // one row below.
      if (x >= box->x1 && x <= box->x2 + 2 && y >= box->y1 && y <= box->y2 + 1) continue;
      // The first snapshot still has 3 in the field where this one has 21, so the comparison holds
      // only while the box or its shadow covers those cells. It stops at the first difference
      // rather than reporting up to 2000 cells.
      ASSERT_EQ(box_shot->At(x, y), rig.First().At(x, y)) << x << "," << y;
    }
  // Closed again, the dialog is whole and the refused text selected.
  const Shot& back = rig.shots[rig.shots.size() - 3];
  // The seven keys give seven snapshots. The third from the end is the read of the 2 in "20", the
  // first one after the box has closed.
  EXPECT_FALSE(back.Has(" Validation Error "));
  EXPECT_TRUE(back.Has("Enter Visits Today (0-20)?"));
  const FieldSpan f = FieldUnder(back, "Enter Visits Today (0-20)?");
  // The refused text is still there instead of the default 3, so the user can correct it.
  EXPECT_EQ(Cells(back, f.x + 1, f.y, 2), "21");
  // The cursor has to be visible again and back on the field's row once the box is gone.
  EXPECT_TRUE(back.cursor_visible);
  EXPECT_EQ(back.cursor_y, f.y);
}

}  // namespace
}  // namespace ui
