// The dialog window, its frame, shadow and title, and its row of buttons.
#include <algorithm>

#include "dialog_internal.h"
#include "runtime/pstring.h"

namespace ui::dialog {

namespace {
// CP437 double-line frame.
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
// Three cells wide, a size TitleStart counts on; 0xFE is the small square.
constexpr std::string_view kCloseBox = "[\xFE]";
// The close box starts two columns into the top line; the title keeps one
// frame character clear of it and of the corners.
constexpr int kCloseBoxCol = 2;
constexpr int kTitleMargin = 2;
}  // namespace

// The size is cut first, because the limits for the position depend on it. A 40-column window is
// centred at column 21. A single 0 does not centre: X 0 with Y 5 gives column 1.
Rect PlaceWindow(int X, int Y, int w, int h) {
  Rect r;
  r.w = std::clamp(w, 1, kMaxWidth);
  r.h = std::clamp(h, 1, kMaxHeight);
  if (X == 0 && Y == 0) {
    r.x = (kMaxWidth - r.w) / 2 + 1;
    r.y = (kMaxHeight - r.h) / 2 + 1;
  } else {
    r.x = std::clamp(X, 1, kMaxWidth - r.w + 1);
    r.y = std::clamp(Y, 1, kMaxHeight - r.h + 1);
  }
  return r;
}

// The shadow falls two columns to the right and one row below.
ScreenGuard::ScreenGuard(TextScreen& scr, const Rect& r)
    : scr_(scr), saved_(scr.Save(r.x, r.y, r.Right() + 2, r.Bottom() + 1)) {
  // Registers the corners kept in the saved area, which was asked for with the shadow included.
  scr_.OpenWindow({saved_.x1, saved_.y1, saved_.x2, saved_.y2});
}

namespace {
// Offset of the first title cell from the left edge: 2 without the close box, 2 + 3 + 1 = 6 with
// it.
int TitleStart(bool no_close) {
  return no_close ? kTitleMargin : kCloseBoxCol + static_cast<int>(kCloseBox.size()) + 1;
}
}  // namespace

// A width of 40 with the close box leaves 40 - 6 - 2 = 32. Never negative, since DrawWindow turns
// the result into an unsigned length.
int TitleRoom(int w, bool no_close) {
  return std::max(0, w - TitleStart(no_close) - kTitleMargin);
}

// The inverse of TitleRoom: 10 characters with the close box need 18 columns. An empty title asks
// for no width.
int WindowWidthForTitle(std::string_view title, bool no_close) {
  if (title.empty()) return 0;
  return static_cast<int>(title.size()) + TitleStart(no_close) + kTitleMargin;
}

void DrawWindow(TextScreen& scr, const Rect& r, std::string_view title, bool no_close) {
  // The shadow may fall off the screen when the window touches the right or bottom edge, so cells
  // outside are skipped. Drawing again over an existing shadow changes nothing, as the characters
  // are kept.
  auto dim = [&scr](int x, int y) {
    if (x < 1 || x > TextScreen::kCols || y < 1 || y > TextScreen::kRows) return;
    scr.Put(x, y, Cell{scr.At(x, y).ch, kShadowAttr});
  };
  // The side strip starts one row down and includes the corner below; the bottom strip starts two
  // columns in, which gives the offset look.
  for (int y = r.y + 1; y <= r.Bottom() + 1; ++y) {
    dim(r.Right() + 1, y);
    dim(r.Right() + 2, y);
  }
  for (int x = r.x + 2; x <= r.Right(); ++x) dim(x, r.Bottom() + 1);

  const std::string inner(static_cast<std::size_t>(std::max(0, r.w - 2)), ' ');
  const std::string line(inner.size(), static_cast<char>(kHorizontal));
  for (int y = r.y; y <= r.Bottom(); ++y) {
    const bool top = y == r.y, bottom = y == r.Bottom();
    const uint8_t left = top ? kTopLeft : bottom ? kBottomLeft : kVertical;
    const uint8_t right = top ? kTopRight : bottom ? kBottomRight : kVertical;
    scr.Put(r.x, y, Cell{left, kFrameAttr});
    scr.PutText(r.x + 1, y, (top || bottom) ? line : inner,
                (top || bottom) ? kFrameAttr : kBodyAttr);
    scr.Put(r.Right(), y, Cell{right, kFrameAttr});
  }

  if (!no_close) scr.PutText(r.x + kCloseBoxCol, r.y, kCloseBox, kCloseBoxAttr);
  const int room = TitleRoom(r.w, no_close);
  const std::string_view t = title.substr(0, static_cast<std::size_t>(room));
  if (t.empty()) return;
  const int len = static_cast<int>(t.size());
  const int first = r.x + TitleStart(no_close);
  // Centred on the whole window, then pushed into the title's room. In a 40-column window at
  // column 1 with a close box, a 30-character title would start at 6 and moves to 7. The limits
  // cannot cross, as the title was cut to the room.
  const int col = std::clamp(r.x + (r.w - len) / 2, first, first + room - len);
  scr.PutText(col, r.y, t, kFrameAttr);
}

// Cells the label takes on the screen: "   ~O~K   " has 10 characters and takes 8.
int LabelWidth(std::string_view label) {
  return static_cast<int>(label.size() -
                          static_cast<std::size_t>(std::count(label.begin(), label.end(), '~')));
}

// Gives 0 when there is no tilde or nothing follows it.
char HotLetter(std::string_view label) {
  const auto open = label.find('~');
  if (open == std::string_view::npos || open + 1 >= label.size()) return 0;
  return runtime::UpCase(label[open + 1]);
}

void DrawButton(TextScreen& scr, int x, int y, std::string_view label, bool focused) {
  bool hot = false;
  for (char c : label) {
    // A tilde switches the highlight and takes no cell, in step with LabelWidth.
    if (c == '~') {
      hot = !hot;
      continue;
    }
    const uint8_t attr = hot ? kButtonHotAttr : focused ? kButtonFocusAttr : kButtonAttr;
    scr.Put(x++, y, Cell{static_cast<uint8_t>(c), attr});
  }
}

int ButtonRowWidth(const std::vector<std::string_view>& labels) {
  int w = 0;
  for (auto l : labels) w += LabelWidth(l);
  // The lower limit of 0 keeps an empty row from getting a negative gap.
  return w + kButtonGap * std::max(0, static_cast<int>(labels.size()) - 1);
}

// Labels 8 and 8 wide make a row of 18; in a 40-column window at column 21 they start at 32 and
// 42.
std::vector<int> ButtonColumns(const Rect& r, const std::vector<std::string_view>& labels) {
  std::vector<int> cols;
  int x = r.x + (r.w - ButtonRowWidth(labels)) / 2;
  for (auto l : labels) {
    cols.push_back(x);
    x += LabelWidth(l) + kButtonGap;
  }
  return cols;
}

int ButtonForAlt(const std::vector<std::string_view>& labels, Key k) {
  const char letter = k.AltLetter();
  // Has to leave here: a label without a hot letter also gives 0 and would match any other key.
  // When two labels share a letter, the first one wins.
  if (letter == 0) return -1;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (HotLetter(labels[i]) == letter) return static_cast<int>(i);
  return -1;
}

}  // namespace ui::dialog
