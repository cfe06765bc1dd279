// The dialogs' windows: frame, title, shadow, buttons, placement, message
// boxes, and that every dialog gives the screen back as it found it.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "test_support/scripted_keyboard.h"
#include "ui_support/dialog_rig.h"

namespace ui {
namespace {

using test_support::ScriptedKeyboard;
using test_support::ScriptExhausted;
using testing::Rig;
using testing::Shot;

// Drives the dialogs with scripted keys and checks what they draw, what they answer and what they
// leave on the screen. A Rig holds the screen, the keyboard and the Gold object that the dialogs
// take. Keys are queued before the call, because a dialog returns only when its script closes it.
// A Shot is taken as each key is read, before the dialog acts on it, so shots[0], or First, shows
// the dialog as opened and shots[1] shows it after one read. This constant is the attribute
// expected under a shadow, dark grey on black.
constexpr uint8_t kShadow = 0x08;

TEST(DialogWindow, PromptIsFramedCentredTitledAndShadowed) {
  Rig rig;
  rig.Paint();
  // Reference for the cells outside the window: the shadow must keep these characters, and the
  // cells just beyond it must not change at all.
  const Shot before = Shot::Of(rig.scr);
  rig.kbd.Type("\r");
  PromptStr(rig.gold, 0, 0, 20, "Enter LORD Name for player", " Player Lord Name Change ", "Bob",
            false);
  const Shot& s = rig.First();

  const auto box = s.WindowWith(" Player Lord Name Change ");
  ASSERT_TRUE(box);
  // The frame uses the double-line characters of code page 437: four different corners, 0xBA down
  // the sides and 0xCD along the edges.
  EXPECT_EQ(s.At(box->x1, box->y1).ch, 0xC9);
  EXPECT_EQ(s.At(box->x2, box->y1).ch, 0xBB);
  EXPECT_EQ(s.At(box->x1, box->y2).ch, 0xC8);
  EXPECT_EQ(s.At(box->x2, box->y2).ch, 0xBC);
  for (int y = box->y1 + 1; y < box->y2; ++y) {
    EXPECT_EQ(s.At(box->x1, y).ch, 0xBA) << y;
    EXPECT_EQ(s.At(box->x2, y).ch, 0xBA) << y;
  }
  EXPECT_EQ(s.At(box->x1 + 1, box->y2).ch, 0xCD);
  // Centred on the screen, within one cell.
  EXPECT_LE(std::abs((box->x1 - 1) - (80 - box->x2)), 1);
  // An odd remainder cannot be split evenly: a window 10 rows high leaves 15 rows, 7 on one side
  // and 8 on the other, so a difference of 1 passes.
  EXPECT_LE(std::abs((box->y1 - 1) - (25 - box->y2)), 1);
  // The title is centred in the top line.
  const auto title = s.Find(" Player Lord Name Change ");
  EXPECT_EQ(title->y, box->y1);
  // The title has 25 characters with its outer blanks, so its last column is x + 24.
  const int title_end = title->x + 24;
  EXPECT_LE(std::abs((title->x - box->x1) - (box->x2 - title_end)), 1);

  const auto prompt = s.Find("Enter LORD Name for player");
  ASSERT_TRUE(prompt);
  EXPECT_GT(prompt->y, box->y1);
  const auto bob = s.Find("Bob");
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->y, prompt->y + 1);  // the field sits under its label
  const auto ok = s.Find("   OK   "), cancel = s.Find(" Cancel ");
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(ok->y, cancel->y);
  EXPECT_GT(ok->y, bob->y);
  EXPECT_LT(ok->y, box->y2);
  // A tilde on the screen would be hot-letter markup drawn as text. Help must be absent because no
  // ReadHelp hook is set here.
  EXPECT_FALSE(s.Has("~"));
  EXPECT_FALSE(s.Has("Help"));
  EXPECT_FALSE(s.Has("[\xFE]"));

  // The shadow: two columns on the right, one row below, shifted by two;
  // the characters under it stay and are dimmed.
  for (int y = box->y1 + 1; y <= box->y2 + 1; ++y)
    for (int x = box->x2 + 1; x <= box->x2 + 2; ++x)
      EXPECT_EQ(s.At(x, y), (Cell{before.At(x, y).ch, kShadow})) << x << "," << y;
  // Stops at x2 because the loop above has already covered the two corner cells of this row, at x2
  // + 1 and x2 + 2.
  for (int x = box->x1 + 2; x <= box->x2; ++x)
    EXPECT_EQ(s.At(x, box->y2 + 1), (Cell{before.At(x, box->y2 + 1).ch, kShadow})) << x;
  // Nothing else outside the window and its shadow changes.
  EXPECT_EQ(s.At(box->x1 - 1, box->y1), before.At(box->x1 - 1, box->y1));
  // This and the next three cells lie just past the ends and outer edges of the shadow. It starts
  // one row below the top edge and two columns in from the left edge, so a shadow shifted or
  // widened by one cell fails here.
  EXPECT_EQ(s.At(box->x2 + 1, box->y1), before.At(box->x2 + 1, box->y1));
  EXPECT_EQ(s.At(box->x1 + 1, box->y2 + 1), before.At(box->x1 + 1, box->y2 + 1));
  EXPECT_EQ(s.At(box->x2 + 3, box->y1 + 1), before.At(box->x2 + 3, box->y1 + 1));
  EXPECT_EQ(s.At(box->x1, box->y2 + 2), before.At(box->x1, box->y2 + 2));

  // The cursor shows in the field, behind the text.
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cursor_x, bob->x + 3);
  EXPECT_EQ(s.cursor_y, bob->y);
}

TEST(DialogWindow, CloseBoxOnlyWithoutWinNoClose) {
  for (bool no_close : {false, true}) {
    SCOPED_TRACE(no_close);
    Rig rig;
    rig.gold.WinNoClose = no_close;
    rig.kbd.Type("\r");
    PromptOK(rig.gold, " Advisory ", "Text");
    const Shot& s = rig.First();
    const auto box = s.WindowWith(" Advisory ");
    ASSERT_TRUE(box);
    const auto close = s.Find("[\xFE]");
    EXPECT_EQ(close.has_value(), !no_close);
    if (close) {
      EXPECT_EQ(close->y, box->y1);
      EXPECT_EQ(close->x, box->x1 + 2);
      // The close box takes three columns, close->x to close->x + 2. Demanding more than close->x
      // + 3 keeps at least one column of the frame line between it and the title.
      EXPECT_GT(s.Find(" Advisory ")->x, close->x + 3);  // the title keeps clear of it
    }
  }
}

TEST(DialogWindow, EmptyTitleLeavesTheTopLinePlain) {
  Rig rig;
  rig.kbd.Type("\r");
  PromptYesNo(rig.gold, "", "Question?");
  const Shot& s = rig.First();
  const auto box = s.WindowWith("Question?");
  ASSERT_TRUE(box);
  // An empty title must not leave a gap of blanks: each cell between the corners still has to be
  // the frame's own 0xCD.
  for (int x = box->x1 + 1; x < box->x2; ++x) EXPECT_EQ(s.At(x, box->y1).ch, 0xCD) << x;
}

// Each button's hot letter has its own colour; the rest of the label is in
// the button's colour.
TEST(DialogWindow, HotLettersAreHighlightedWithoutTildes) {
  struct Case {
    const char* label;  // as shown
    // Counted from the first blank of the label: in "   OK   " the O is at 3, in " Cancel " the C
    // is at 1.
    int hot;            // offset of the hot letter
    std::function<void(Rig&)> open;
  };
  const Case cases[] = {
      {"   OK   ", 3, [](Rig& r) { PromptOK(r.gold, "T", "x"); }},
      {"   Yes   ", 3, [](Rig& r) { PromptYesNo(r.gold, "T", "x"); }},
      {"   No   ", 3, [](Rig& r) { PromptYesNo(r.gold, "T", "x"); }},
      {" Cancel ", 1, [](Rig& r) { PromptStr(r.gold, 0, 0, 5, "P", "T", "", false); }},
      {"   OK   ", 3, [](Rig& r) { PromptNum(r.gold, 0, 0, "P", "T", 1, 0, 5, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.kbd.Char(kEsc);
    c.open(rig);
    const Shot& s = rig.First();
    const auto at = s.Find(c.label);
    ASSERT_TRUE(at);
    EXPECT_FALSE(s.Has("~"));
    const uint8_t body = s.At(at->x, at->y).attr;
    const uint8_t hot = s.At(at->x + c.hot, at->y).attr;
    EXPECT_NE(hot, body);
    // Two attributes also differ when just the background does. The letter has to stand out by its
    // own foreground colour.
    EXPECT_NE(AttrFg(hot), AttrFg(body));
    // Eight cells are the width of the shortest labels. The Yes label has nine, and its last blank
    // is not looked at.
    for (int i = 0; i < 8; ++i) {
      if (i == c.hot) continue;
      EXPECT_EQ(s.At(at->x + i, at->y).attr, body) << i;
    }
  }
}

TEST(DialogWindow, FocusedButtonLooksDifferentAndFollowsTab) {
  Rig rig;
  rig.kbd.Type("\t\t\x1b");
  PromptStr(rig.gold, 0, 0, 10, "P", "T", "", false);
  ASSERT_EQ(rig.shots.size(), 3u);
  // Reads the first cell of the label, which is a blank, so it gets the button's body colour and
  // not that of the hot letter. ASSERT_TRUE cannot be used in a lambda that returns a value, so a
  // missing label is reported and 0 is returned in place of its colour.
  auto body = [&](int shot, const char* label) {
    const Shot& s = rig.shots[shot];
    const auto at = s.Find(label);
    EXPECT_TRUE(at) << label;
    return at ? s.At(at->x, at->y).attr : 0;
  };
  // The field has the focus: neither button does.
  EXPECT_EQ(body(0, "   OK   "), body(0, " Cancel "));
  // OK, then Cancel.
  EXPECT_NE(body(1, "   OK   "), body(1, " Cancel "));
  EXPECT_EQ(body(1, " Cancel "), body(0, " Cancel "));
  // The focus colour moves from button to button: in the third shot Cancel looks as OK did in the
  // second, and OK is back to its look without the focus.
  EXPECT_EQ(body(2, " Cancel "), body(1, "   OK   "));
  EXPECT_EQ(body(2, "   OK   "), body(0, "   OK   "));
  // No cursor while a button has the focus.
  EXPECT_TRUE(rig.shots[0].cursor_visible);
  EXPECT_FALSE(rig.shots[1].cursor_visible);
}

TEST(DialogWindow, PlacedAtXYAndKeptOnTheScreen) {
  struct Case {
    uint8_t x, y;
    int want_x1, want_y1;  // 0: flush with the right or bottom edge
  };
  // Positions are bytes, so 200 and 250 can be passed although the screen ends at column 80 and
  // row 25. The window is then moved back until it touches the edge, which leaves its shadow
  // outside the screen.
  const Case cases[] = {{5, 3, 5, 3}, {1, 1, 1, 1}, {200, 3, 0, 3}, {5, 250, 5, 0}};
  for (const auto& c : cases) {
    // The braces turn the bytes into int; a uint8_t would be printed as a character.
    SCOPED_TRACE(::testing::Message() << int{c.x} << "," << int{c.y});
    Rig rig;
    rig.kbd.Char(kEsc);
    PromptStr(rig.gold, c.x, c.y, 10, "Prompt", " Title ", "", false);
    const auto box = rig.First().WindowWith(" Title ");
    ASSERT_TRUE(box);
    EXPECT_EQ(c.want_x1 ? box->x1 : box->x2, c.want_x1 ? c.want_x1 : 80);
    EXPECT_EQ(c.want_y1 ? box->y1 : box->y2, c.want_y1 ? c.want_y1 : 25);
  }
}

TEST(DialogWindow, HelpButtonOnlyWithTheHelpHook) {
  Rig rig;
  rig.kbd.Type("ab").Key(scan::kF1).Alt('H').Type("\r");
  int calls = 0;
  int* counter = &calls;
  // Runs once for F1 and once for Alt+H. Neither key may end the dialog or add to the field, so
  // the answer is still "ab" with a count of 2.
  rig.gold.ReadVars.ReadHelp = [counter] { ++*counter; };
  EXPECT_EQ(PromptStr(rig.gold, 0, 0, 10, "P", "T", "", false), "ab");
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(rig.First().Has(" Help "));

  Rig plain;
  // The same keys without the hook must do nothing at all. In particular Alt+H must not type an H
  // into the field.
  plain.kbd.Type("ab").Key(scan::kF1).Alt('H').Type("\r");
  EXPECT_EQ(PromptStr(plain.gold, 0, 0, 10, "P", "T", "", false), "ab");
  EXPECT_FALSE(plain.First().Has("Help"));
}

// Every dialog, on every way out, leaves each cell, the cursor, the
// attribute and the cursor visibility as it found them.
TEST(DialogRestore, EveryDialogGivesTheScreenBack) {
  struct Case {
    const char* name;
    std::function<void(ScriptedKeyboard&)> keys;
    std::function<void(Gold&)> run;
  };
  const Case cases[] = {
      {"PromptStr escape", [](auto& k) { k.Type("abc\x1b"); },
       [](Gold& g) { PromptStr(g, 0, 0, 50, "Prompt", " Title ", "Default", false); }},
      {"PromptStr accepted", [](auto& k) { k.Type("abc").Key(scan::kHome).Type("\t\r"); },
       [](Gold& g) { PromptStr(g, 0, 0, 50, "Prompt", " Title ", "Default", false); }},
      {"PromptStr at a corner", [](auto& k) { k.Type("\r"); },
       [](Gold& g) { PromptStr(g, 79, 24, 60, "Prompt", " Title ", "", false); }},
      {"PromptStr with close box", [](auto& k) { k.Type("\r"); },
       [](Gold& g) {
         // Switches the close box on for this row, so that the restore is also checked with it in
         // the frame.
         g.WinNoClose = false;
         PromptStr(g, 0, 0, 20, "Prompt", " Title ", "x", false);
       }},
      {"PromptNum validation then value",
       [](auto& k) {
         // Here 99 is outside 0 to 20 and opens the validation box, which Enter closes; the minus
         // sign fails as well, and Escape closes that second box, not the dialog. Then 5 is
         // accepted. The literal is split because "\x1b5" would be read as one longer hex escape.
         k.Type(
             "99\r\r-\r\x1b"
             "5\r");
       },
       [](Gold& g) { PromptNum(g, 0, 0, "Prompt", " Title ", 3, 0, 20, true); }},
      {"PromptNum spin", [](auto& k) { k.Key(scan::kUp).Key(scan::kDown).Alt('O'); },
       [](Gold& g) { PromptNum(g, 0, 0, "Prompt", " Title ", 3, 0, 20, true); }},
      {"PromptOK", [](auto& k) { k.Type("\r"); },
       [](Gold& g) { PromptOK(g, "Advisory:", " Resetting the Wisdom Points field to 0."); }},
      {"PromptOK larger than the screen", [](auto& k) { k.Char(kEsc); },
       [](Gold& g) {
         // The 300 characters are wider than the screen and the 40 bars add more lines than it has
         // rows, so the window has to be cut and the screen under it must still come back.
         PromptOK(g, std::string(120, 'T'), std::string(300, 'x') + std::string(40, '|'));
       }},
      {"PromptYesNo", [](auto& k) { k.Type("\t\r"); },
       [](Gold& g) { PromptYesNo(g, "", "Are you looking for:|BOB known as Bob?"); }},
  };
  // An open dialog shows the cursor in a field and hides it on a button, so leaving the cursor
  // alone afterwards would pass for one starting state and fail for the other.
  for (bool visible : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (visible ? ", cursor on" : ", cursor off"));
      Rig rig;
      rig.Paint();
      rig.scr.SetCursorVisible(visible);
      const Shot before = Shot::Of(rig.scr);
      c.keys(rig.kbd);
      c.run(rig.gold);
      // A dialog that closed too early would leave keys behind, and the row would then not have
      // tested the way out it names.
      EXPECT_EQ(rig.kbd.Pending(), 0u);
      ASSERT_FALSE(rig.shots.empty());
      EXPECT_FALSE(rig.First().SameScreen(before));  // it did draw
      EXPECT_TRUE(Shot::Of(rig.scr).SameScreen(before));
    }
  }
}

// Ctrl-L asks the terminal to send the whole screen again, in every dialog
// and in a box over a dialog; the dialog itself never sees the key: the
// answer, the field and the screen are what they are without it.
TEST(DialogKeys, CtrlLRedrawsInsideEveryDialogAndIsNoKey) {
  constexpr char kL = static_cast<char>(kCtrlL);
  struct Case {
    const char* name;
    std::string keys;  // with Ctrl-L wherever it may come
    // Returns the answer as text, so one table can compare strings, numbers and the plain closing
    // of a box.
    std::function<std::string(Gold&)> run;
    std::string answer;
  };
  // In the third row 99 and Enter open the validation box, the first Ctrl-L arrives inside it,
  // Enter closes it, the second Ctrl-L arrives in the number field, and 7 with Enter gives the
  // answer.
  const Case cases[] = {
      {"PromptStr", std::string{kL} + "ab" + kL + "\r",
       [](Gold& g) { return PromptStr(g, 0, 0, 20, "Prompt", " Title ", "Default", false); }, "ab"},
      {"PromptStr Default kept", std::string{kL} + kL + "\r",
       [](Gold& g) { return PromptStr(g, 0, 0, 20, "Prompt", " Title ", "Default", false); },
       "Default"},
      {"PromptNum and its validation box", std::string("99\r") + kL + "\r" + kL + "7\r",
       [](Gold& g) {
         return std::to_string(PromptNum(g, 0, 0, "Prompt", " Title ", 3, 0, 20, true));
       },
       "7"},
      {"PromptNum Escape", std::string{kL} + "\x1b",
       [](Gold& g) {
         return std::to_string(PromptNum(g, 0, 0, "Prompt", " Title ", 3, 0, 20, true));
       },
       "3"},
      {"PromptOK", std::string{kL} + kL + "\r",
       [](Gold& g) {
         PromptOK(g, "Advisory:", "Text");
         return std::string("closed");
       },
       "closed"},
      {"PromptYesNo", std::string{kL} + "\t" + kL + "\r",
       [](Gold& g) { return std::to_string(PromptYesNo(g, "", "Question?")); }, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig plain;
    plain.Paint();
    // The same script without Ctrl-L runs first on a rig of its own and supplies the answer and
    // the shots that the second run is compared with.
    std::string without = c.keys;
    std::erase(without, kL);
    plain.kbd.Type(without);
    const std::string want = c.run(plain.gold);
    ASSERT_EQ(want, c.answer);

    Rig rig;
    rig.Paint();
    const Shot before = Shot::Of(rig.scr);
    rig.kbd.Type(c.keys);
    EXPECT_EQ(c.run(rig.gold), c.answer);
    EXPECT_EQ(rig.kbd.Pending(), 0u);
    EXPECT_EQ(rig.kbd.Redraws(), static_cast<int>(std::count(c.keys.begin(), c.keys.end(), kL)));
    // The reads without Ctrl-L see exactly what the dialog showed without it.
    std::vector<Shot> seen;
    // Shot i is taken before key i is handled, so it shows the effect of key i - 1 and is skipped
    // if that key was Ctrl-L. For Ctrl-L, a, b, Ctrl-L, Enter, shots 1 and 4 drop out and three
    // remain, as many as a, b, Enter give. This works because each key in these scripts is a
    // single character and so a single read.
    for (std::size_t i = 0; i < rig.shots.size(); ++i)
      if (i == 0 || c.keys[i - 1] != kL) seen.push_back(rig.shots[i]);
    ASSERT_EQ(seen.size(), plain.shots.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_TRUE(seen[i].SameScreen(plain.shots[i])) << "read " << i;
    EXPECT_EQ(Shot::Of(rig.scr).beeps, Shot::Of(plain.scr).beeps);
    EXPECT_TRUE(Shot::Of(rig.scr).SameScreen(before));
  }
}

TEST(DialogRestore, ScreenComesBackWhenTheKeyboardFails) {
  Rig rig;
  rig.Paint();
  const Shot before = Shot::Of(rig.scr);
  rig.kbd.Type("abc");
  // The script has no closing key, so the read after c throws while the window is still open. The
  // screen has to be put back while the exception leaves PromptStr.
  EXPECT_THROW(PromptStr(rig.gold, 0, 0, 20, "P", " T ", "", false), ScriptExhausted);
  EXPECT_TRUE(Shot::Of(rig.scr).SameScreen(before));
}

TEST(PromptOK, ShowsEachLineOnItsOwnRowInABoxAsWideAsTheLongest) {
  Rig rig;
  rig.kbd.Type("\r");
  // A bar ends a line, two bars in a row give an empty one, and the blanks before "Last" belong to
  // the text and are kept.
  PromptOK(rig.gold, "Credits", "First line|Second, a longer line||  Last");
  const Shot& s = rig.First();
  const auto box = s.WindowWith("Credits");
  ASSERT_TRUE(box);
  const auto first = s.Find("First line");
  ASSERT_TRUE(first);
  EXPECT_EQ(s.Find("Second, a longer line")->y, first->y + 1);
  EXPECT_EQ(s.Find("Second, a longer line")->x, first->x);
  EXPECT_EQ(s.InnerRow(*box, first->y + 2), "");
  EXPECT_EQ(s.Find("  Last")->y, first->y + 3);
  EXPECT_EQ(s.Find("  Last")->x, first->x);
  EXPECT_GT(s.Find("   OK   ")->y, first->y + 3);
  // Two blank columns between the frame and the longest line on each side.
  EXPECT_EQ(box->x2 - box->x1 + 1, 21 + 6);
  EXPECT_FALSE(s.Has("|"));
  EXPECT_FALSE(s.cursor_visible);
}

TEST(PromptOK, LineWiderThanTheBoxGoesOnOverTheNextRow) {
  Rig rig;
  rig.kbd.Type("\r");
  // This line has 95 characters. A window as wide as the screen leaves room for at most 74, so it
  // cannot fit on one row.
  const std::string path = "  EXPTRADE.DAT Path: /" + std::string(60, 'd') + "/ExpTrade.dat";
  PromptOK(rig.gold, "Credits", "short|" + path + "|after");
  const Shot& s = rig.First();
  const auto box = s.WindowWith("Credits");
  ASSERT_TRUE(box);
  const auto start = s.Find("  EXPTRADE.DAT Path: /ddd");
  ASSERT_TRUE(start);
  const std::size_t width = static_cast<std::size_t>(box->x2 - box->x1 + 1 - 6);
  ASSERT_LT(width, path.size());
  // Every character of the long line is on the screen, in order, over two rows.
  EXPECT_EQ(s.InnerRow(*box, start->y) + s.InnerRow(*box, start->y + 1), path.substr(2));
  // Two rows below the start: the wrapped line took exactly two rows, and the next line of the
  // text begins after them, not on top of the remainder.
  EXPECT_EQ(s.Find("after")->y, start->y + 2);
}

TEST(PromptOK, IsWideEnoughForItsTitleAndButton) {
  // With the empty title the button sets the smallest width, with the long one the title does, as
  // the text "x" is narrower than both.
  for (const std::string title : {"", "A much longer title than the text"}) {
    SCOPED_TRACE(title);
    Rig rig;
    rig.kbd.Type("\r");
    PromptOK(rig.gold, title, "x");
    const Shot& s = rig.First();
    const auto box = s.WindowWith("   OK   ");
    ASSERT_TRUE(box);
    if (!title.empty()) {
      EXPECT_EQ(s.Find(title)->y, box->y1);
    }
    EXPECT_GE(box->x2 - box->x1 + 1, 8 + 2);
  }
}

TEST(PromptOK, NeverLargerThanTheScreen) {
  Rig rig;
  rig.kbd.Type("\r");
  // At most 74 characters fit on a row, so the 200 letters take at least three rows. With the 40
  // lines that follow, the text is far higher than the screen.
  std::string text = std::string(200, 'w');
  for (int i = 0; i < 40; ++i) text += "|line " + std::to_string(i);
  PromptOK(rig.gold, std::string(150, 'T'), text);
  const Shot& s = rig.First();
  const auto box = s.WindowWith("   OK   ");
  ASSERT_TRUE(box);
  EXPECT_GE(box->x1, 1);
  EXPECT_LE(box->x2, 80);
  EXPECT_GE(box->y1, 1);
  EXPECT_LE(box->y2, 25);
  EXPECT_TRUE(s.Has("line 0"));
  // The text loses its last lines, not the button: the box was found by its OK label, so that
  // label is still on the screen.
  EXPECT_FALSE(s.Has("line 39"));
  EXPECT_EQ(s.At(box->x1, box->y1).ch, 0xC9);  // the title did not run over the corners
  EXPECT_EQ(s.At(box->x2, box->y1).ch, 0xBB);
}

// The key that closes the box is the last one it reads.
TEST(PromptOK, ClosesOnEnterEscapeSpaceAndItsHotLetter) {
  struct Case {
    const char* name;
    std::function<void(ScriptedKeyboard&)> keys;
  };
  const Case cases[] = {
      {"Enter", [](auto& k) { k.Type("\r"); }},
      {"Escape", [](auto& k) { k.Char(kEsc); }},
      {"Space", [](auto& k) { k.Type(" "); }},
      {"Alt+O", [](auto& k) { k.Alt('O'); }},
      {"o", [](auto& k) { k.Type("o"); }},
      {"others first", [](auto& k) { k.Type("x\t").Key(scan::kLeft).Alt('N').Type("\r"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.keys(rig.kbd);
    // Z stays behind as the one pending key only if the key before it closed the box. A box that
    // ignored that key would read Z too and then run out of script.
    rig.kbd.Type("Z");
    PromptOK(rig.gold, "T", "x");
    EXPECT_EQ(rig.kbd.Pending(), 1u);
  }
}

// A question answered by each row's keys; the key typed after them ("Z")
// is left unread, so the question took no more keys than its answer.
struct AnswerCase {
  const char* name;
  std::function<void(ScriptedKeyboard&)> keys;
  // 1 stands for Yes, 2 for No and, in the question that has it, 3 for Stop.
  uint8_t want;
};
template <class Prompt>
void ExpectAnswers(Prompt prompt, const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.keys(rig.kbd);
    rig.kbd.Type("Z");
    EXPECT_EQ(prompt(rig.gold, "", "Are you looking for:|BOB known as Bob?"), c.want);
    EXPECT_EQ(rig.kbd.Pending(), 1u);
  }
}

TEST(PromptYesNo, AnswersByFocusAndHotKeys) {
  // With two buttons one step either way from Yes lands on No, and two steps come back: Tab, Tab,
  // Enter gives 1. Escape means No wherever the focus is; the last row puts it on Yes first. A
  // letter answers at once, so y gives 1 although Tab has just moved the focus to No.
  ExpectAnswers(
      PromptYesNo,
      {
          {"Enter takes Yes, focused first", [](auto& k) { k.Type("\r"); }, 1},
          {"Escape", [](auto& k) { k.Char(kEsc); }, 2},
          {"Tab to No", [](auto& k) { k.Type("\t\r"); }, 2},
          {"Tab twice wraps", [](auto& k) { k.Type("\t\t\r"); }, 1},
          {"Shift+Tab", [](auto& k) { k.Key(scan::kShiftTab).Type("\r"); }, 2},
          {"Right", [](auto& k) { k.Key(scan::kRight).Type("\r"); }, 2},
          {"Left wraps", [](auto& k) { k.Key(scan::kLeft).Type("\r"); }, 2},
          {"Down", [](auto& k) { k.Key(scan::kDown).Type("\r"); }, 2},
          {"Up", [](auto& k) { k.Key(scan::kUp).Type("\r"); }, 2},
          {"Right Left", [](auto& k) { k.Key(scan::kRight).Key(scan::kLeft).Type("\r"); }, 1},
          {"Space on No", [](auto& k) { k.Type("\t "); }, 2},
          {"Alt+Y", [](auto& k) { k.Type("\t").Alt('Y'); }, 1},
          {"Alt+N", [](auto& k) { k.Alt('N'); }, 2},
          {"y", [](auto& k) { k.Type("\ty"); }, 1},
          {"N", [](auto& k) { k.Type("N"); }, 2},
          {"other keys ignored", [](auto& k) { k.Type("x5\b").Alt('O').Key(scan::kF1).Type("\r"); },
           1},
          {"Escape on Yes", [](auto& k) { k.Type("\t\t\x1b"); }, 2},
      });
}

TEST(PromptYesNo, ShowsTheQuestionOnTwoLinesAndYesFocused) {
  Rig rig;
  rig.kbd.Type("\t\r");
  PromptYesNo(rig.gold, "", "Are you looking for:|`%BOB known as Bob?");
  const Shot& s = rig.First();
  const auto first = s.Find("Are you looking for:");
  ASSERT_TRUE(first);
  // The ` and the % are shown as ordinary characters and are not taken out of the text.
  EXPECT_EQ(s.Find("`%BOB known as Bob?")->y, first->y + 1);
  auto body = [](const Shot& shot, const char* label) {
    const auto at = shot.Find(label);
    return at ? shot.At(at->x, at->y).attr : 0;
  };
  const uint8_t focused = body(s, "   Yes   "), plain = body(s, "   No   ");
  EXPECT_NE(focused, plain);
  // After one Tab the two colours have changed places, so the focus is shown by colour alone and
  // leaves nothing behind on Yes.
  EXPECT_EQ(body(rig.shots[1], "   Yes   "), plain);
  EXPECT_EQ(body(rig.shots[1], "   No   "), focused);
}

// The question with Stop: Yes and No keep their keys, Stop is the third
// stop of the focus and answers to S.
TEST(PromptYesNoStop, AnswersByFocusAndHotKeys) {
  // With three buttons the direction matters: Left from Yes lands on Stop, Tab on No, and it takes
  // three Tabs to return. Escape still answers 2 and not 3, even while Stop has the focus.
  ExpectAnswers(PromptYesNoStop,
                {
                    {"Enter takes Yes, focused first", [](auto& k) { k.Type("\r"); }, 1},
                    {"Escape is No", [](auto& k) { k.Char(kEsc); }, 2},
                    {"Tab to No", [](auto& k) { k.Type("\t\r"); }, 2},
                    {"Tab twice to Stop", [](auto& k) { k.Type("\t\t\r"); }, 3},
                    {"Tab three times wraps", [](auto& k) { k.Type("\t\t\t\r"); }, 1},
                    {"Left wraps to Stop", [](auto& k) { k.Key(scan::kLeft).Type("\r"); }, 3},
                    {"Shift+Tab to Stop", [](auto& k) { k.Key(scan::kShiftTab).Type("\r"); }, 3},
                    {"Space on Stop", [](auto& k) { k.Type("\t\t "); }, 3},
                    {"S", [](auto& k) { k.Type("S"); }, 3},
                    {"s", [](auto& k) { k.Type("s"); }, 3},
                    {"Alt+S", [](auto& k) { k.Alt('S'); }, 3},
                    {"y", [](auto& k) { k.Type("\t\ty"); }, 1},
                    {"N", [](auto& k) { k.Type("N"); }, 2},
                    {"Escape on Stop", [](auto& k) { k.Type("\t\t\x1b"); }, 2},
                    {"other keys ignored",
                     [](auto& k) { k.Type("x5\b").Alt('O').Key(scan::kF1).Type("\r"); }, 1},
                });
}

// The same box as the two-button question, the question in the same place,
// with Stop after No in the row, its S highlighted; the window closes
// without a trace.
TEST(PromptYesNoStop, ShowsStopAfterNoInTheSameBox) {
  const std::string question = "Are you looking for:|Slayer known as Bobby Smith?";
  Rig two;
  two.kbd.Type("\r");
  PromptYesNo(two.gold, "", question);
  Rig three;
  three.Paint();
  const Shot before = Shot::Of(three.scr);
  three.kbd.Type("\t\t").Type("\r");
  PromptYesNoStop(three.gold, "", question);
  EXPECT_TRUE(Shot::Of(three.scr).SameScreen(before)) << "the screen under it comes back";

  const Shot& a = two.First();
  const Shot& b = three.First();
  const auto box_a = a.WindowWith("Are you looking for:");
  const auto box_b = b.WindowWith("Are you looking for:");
  ASSERT_TRUE(box_a && box_b);
  // Just the top and bottom rows are compared; the left and right edges may differ between the two
  // questions.
  EXPECT_EQ(box_b->y1, box_a->y1);
  EXPECT_EQ(box_b->y2, box_a->y2);
  EXPECT_EQ(b.Find("Slayer known as Bobby Smith?")->y, a.Find("Slayer known as Bobby Smith?")->y);
  const auto yes = b.Find("   Yes   "), no = b.Find("   No   "), stop = b.Find("  Stop  ");
  ASSERT_TRUE(yes && no && stop);
  EXPECT_EQ(yes->y, box_b->y2 - 1);
  EXPECT_EQ(no->y, yes->y);
  EXPECT_EQ(stop->y, yes->y);
  // The Yes label is 9 columns wide and the No label 8, each followed by a gap of 2. If Yes starts
  // at column 20, No starts at 31 and Stop at 41.
  EXPECT_EQ(no->x, yes->x + 9 + 2);
  EXPECT_EQ(stop->x, no->x + 8 + 2);
  // The row is centred in the window.
  EXPECT_LE(std::abs((yes->x - box_b->x1) - (box_b->x2 - (stop->x + 7))), 1);
  // S in the hot colour, the rest in the button's; focused after two Tabs.
  EXPECT_EQ(b.At(stop->x + 2, stop->y).attr, b.At(yes->x + 3, yes->y).attr);
  EXPECT_NE(b.At(stop->x + 3, stop->y).attr, b.At(stop->x + 2, stop->y).attr);
  const Shot& focused = three.shots.at(2);
  EXPECT_EQ(focused.At(stop->x, stop->y).attr, b.At(yes->x, yes->y).attr);
}

// An open dialog is known to the screen as its window and shadow, nested
// ones in the order they opened, and forgotten when it closes: a terminal of
// 24 rows moves the ones that reach row 25.
TEST(DialogWindow, TheScreenKnowsTheOpenWindowsAndTheirShadows) {
  Rig rig;
  std::vector<std::vector<TextScreen::Area>> open;
  // This hook takes the shot itself, next to the list of windows, so that shots[i] and open[i]
  // describe the same read.
  rig.kbd.on_read = [&] {
    rig.shots.push_back(Shot::Of(rig.scr));
    open.push_back(rig.scr.Windows());
  };
  rig.kbd.Type("25\r\r").Char(kEsc);  // out of range: the validation box over the dialog
  PromptNum(rig.gold, 0, 0, "Enter a number", " Number ", 3, 0, 20, true);
  EXPECT_TRUE(rig.scr.Windows().empty());
  // Five keys make five reads. The dialog reads 2, 5 and Enter, the validation box reads the
  // second Enter, so open[3] holds two windows, and the dialog reads Escape with one window left.
  ASSERT_EQ(open.size(), 5u);
  ASSERT_EQ(open[0].size(), 1u);
  const auto box = rig.First().WindowWith("Enter a number");
  ASSERT_TRUE(box);
  const TextScreen::Area& a = open[0][0];
  EXPECT_EQ(a.x1, box->x1);
  EXPECT_EQ(a.y1, box->y1);
  EXPECT_EQ(a.x2, box->x2 + 2) << "with the shadow";
  EXPECT_EQ(a.y2, box->y2 + 1);
  ASSERT_EQ(open[3].size(), 2u) << "the validation box over it";
  EXPECT_EQ(open[3][0].y1, a.y1);
  const auto validation = rig.shots.at(3).WindowWith(" Validation Error ");
  ASSERT_TRUE(validation);
  EXPECT_EQ(open[3][1].x1, validation->x1);
  EXPECT_EQ(open[3][1].y2, validation->y2 + 1);
  EXPECT_EQ(open[4].size(), 1u);

  // A box of 20 lines reaches the last row with its shadow, which is cut.
  rig.kbd.Type("\r");
  // Drops the five lists of the first dialog, so that open[0] belongs to the box opened next. The
  // shots are not cleared, so First would still show the number dialog.
  open.clear();
  std::string text = "1";
  for (int i = 2; i <= 18; ++i) text += "|" + std::to_string(i);
  PromptOK(rig.gold, " Keys ", text);
  ASSERT_EQ(open.size(), 1u);
  ASSERT_EQ(open[0].size(), 1u);
  EXPECT_EQ(open[0][0].y1, 2);
  // The recorded area must end at the last row of the screen, however far down box and shadow
  // would reach together.
  EXPECT_EQ(open[0][0].y2, TextScreen::kRows);
  EXPECT_TRUE(rig.scr.Windows().empty());
}

TEST(ScreenMode, CursorOffAndResetStartUpMode) {
  Rig rig;
  EXPECT_TRUE(rig.scr.CursorVisible());
  CursorOff(rig.gold);
  EXPECT_FALSE(rig.scr.CursorVisible());

  rig.Paint();
  // Mode, one cell, cursor, attribute and position are all changed first, so that a value the
  // reset forgets cannot pass by being right already.
  rig.scr.SetMode(7);
  rig.scr.Put(3, 3, Cell{'X', 0x4E});
  rig.scr.SetCursorVisible(false);
  rig.scr.SetAttr(0x4E);
  rig.scr.GotoXY(40, 12);
  ResetStartUpMode(rig.gold);
  EXPECT_EQ(rig.scr.Mode(), TextScreen::kStartMode);
  EXPECT_TRUE(rig.scr.CursorVisible());
  EXPECT_EQ(rig.scr.WhereX(), 1);
  EXPECT_EQ(rig.scr.WhereY(), 1);
  // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(rig.scr.At(x, y), (Cell{' ', 0x07})) << x << "," << y;
}

}  // namespace
}  // namespace ui
