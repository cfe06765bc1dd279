// A screen, a scripted keyboard and the toolkit state for dialog tests, with
// a snapshot of the screen taken every time a dialog reads a key.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/scripted_keyboard.h"
#include "ui/dialogs.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace ui::testing {

struct Shot {
  std::array<Cell, TextScreen::kCols * TextScreen::kRows> cells{};
  int cursor_x = 0, cursor_y = 0;
  uint8_t attr = 0;
  bool cursor_visible = false;
  int beeps = 0;

  static Shot Of(const TextScreen& s) {
    Shot shot;
    for (int y = 1; y <= TextScreen::kRows; ++y)
      for (int x = 1; x <= TextScreen::kCols; ++x)
        shot.cells[static_cast<std::size_t>((y - 1) * TextScreen::kCols + x - 1)] = s.At(x, y);
    shot.cursor_x = s.WhereX();
    shot.cursor_y = s.WhereY();
    shot.attr = s.Attr();
    shot.cursor_visible = s.CursorVisible();
    shot.beeps = s.Beeps();
    return shot;
  }
  Cell At(int x, int y) const {
    if (x < 1 || x > TextScreen::kCols || y < 1 || y > TextScreen::kRows) return Cell{0, 0};
    return cells[static_cast<std::size_t>((y - 1) * TextScreen::kCols + x - 1)];
  }
  std::string Row(int y) const {
    std::string r;
    for (int x = 1; x <= TextScreen::kCols; ++x) r.push_back(static_cast<char>(At(x, y).ch));
    return r;
  }
  struct Pos {
    int x, y;
  };
  std::optional<Pos> Find(std::string_view text) const {
    for (int y = 1; y <= TextScreen::kRows; ++y)
      if (auto p = Row(y).find(text); p != std::string::npos)
        return Pos{static_cast<int>(p) + 1, y};
    return std::nullopt;
  }
  bool Has(std::string_view text) const { return Find(text).has_value(); }
  // Everything but the beep count, which a dialog is allowed to change.
  bool SameScreen(const Shot& o) const {
    return cells == o.cells && cursor_x == o.cursor_x && cursor_y == o.cursor_y && attr == o.attr &&
           cursor_visible == o.cursor_visible;
  }

  struct Box {
    int x1, y1, x2, y2;
  };
  // The framed window around the text at p: left to the side frame, up to
  // the top-left corner, then along the frame to the other corners.
  std::optional<Box> WindowAround(Pos p) const {
    int x = p.x, y = p.y;
    while (x >= 1 && At(x, y).ch != 0xBA && At(x, y).ch != 0xC9) --x;
    while (y >= 1 && At(x, y).ch != 0xC9) --y;
    if (x < 1 || y < 1) return std::nullopt;
    int x2 = x, y2 = y;
    while (x2 <= TextScreen::kCols && At(x2, y).ch != 0xBB) ++x2;
    while (y2 <= TextScreen::kRows && At(x, y2).ch != 0xC8) ++y2;
    if (x2 > TextScreen::kCols || y2 > TextScreen::kRows) return std::nullopt;
    if (At(x2, y2).ch != 0xBC) return std::nullopt;
    return Box{x, y, x2, y2};
  }
  std::optional<Box> WindowWith(std::string_view text) const {
    auto p = Find(text);
    return p ? WindowAround(*p) : std::nullopt;
  }
  // The text of a window's inner row, without the frame and the blanks at
  // either end.
  std::string InnerRow(const Box& b, int y) const {
    std::string r =
        Row(y).substr(static_cast<std::size_t>(b.x1), static_cast<std::size_t>(b.x2 - b.x1 - 1));
    const auto first = r.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return r.substr(first, r.find_last_not_of(' ') - first + 1);
  }
};

class Rig {
 public:
  Rig() : gold(scr, kbd) {
    gold.WinNoClose = true;  // as the editor runs it
    kbd.on_read = [this] { shots.push_back(Shot::Of(scr)); };
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // A background where every cell differs from its neighbours, so that a
  // cell put back in the wrong place shows.
  void Paint() {
    for (int y = 1; y <= TextScreen::kRows; ++y)
      for (int x = 1; x <= TextScreen::kCols; ++x)
        scr.Put(x, y,
                Cell{static_cast<uint8_t>('a' + (x * 7 + y * 3) % 26),
                     static_cast<uint8_t>(1 + (x + y * 5) % 126)});
    scr.GotoXY(7, 4);
    scr.SetAttr(MakeAttr(14, 4));
  }

  const Shot& First() const { return shots.at(0); }
  // The first snapshot that shows text.
  const Shot* ShotWith(std::string_view text) const {
    for (const auto& s : shots)
      if (s.Has(text)) return &s;
    return nullptr;
  }
  // The message of every validation box, in the order they opened.
  std::vector<std::string> ValidationMessages() const {
    std::vector<std::string> out;
    bool open = false;
    for (const auto& s : shots) {
      const auto box = s.WindowWith(" Validation Error ");
      if (box && !open) out.push_back(s.InnerRow(*box, box->y1 + 2));
      open = box.has_value();
    }
    return out;
  }

  TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  Gold gold;
  std::vector<Shot> shots;
};

}  // namespace ui::testing
