// The frames a terminal is sent: played on a small ANSI terminal of the
// test's own, they show the TextScreen cell for cell; they send only what
// changed, a background only when it changes, and each frame in one write.
#include "ui/frame_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/utf8.h"
#include "ui/ansi_text.h"
#include "ui/text_screen.h"

namespace ui {
namespace {

// Builds a control sequence with one number: Csi(5, 'C') gives ESC [ 5 C.
std::string Csi(int n, char final) {
  return "\x1b[" + std::to_string(n) + final;
}

// The cases further down fill these fields by position, so a new field belongs at the end or every
// list there must change with it. The defaults are the full xterm.
struct Features {
  // 16 sends bright text colours as numbers of their own, 8 sends them as bold, and 0 leaves out
  // the colour strings altogether.
  int colours = 16;
  // Whether an erased cell takes the current background. The test gives the same value to the
  // writer's caps and to FakeTerminal, since the two must agree on it.
  bool bce = true;
  bool erase = true;  // ech and el
  bool repeat = true;
  bool relative = true;  // cuf and hpa
  bool last_cell_scrolls = false;
};

// xterm's strings, less what a test turns off.
TermCaps AnsiCaps(const Features& f) {
  TermCaps c;
  // Rows and columns count from 0 here and from 1 on the wire, so move(0, 0) gives ESC [ 1 ; 1 H.
  c.move = [](int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  };
  if (f.relative) {
    c.move_right = [](int n) { return Csi(n, 'C'); };
    c.column = [](int col) { return Csi(col + 1, 'G'); };
  }
  if (f.colours != 0) {
    // ANSI numbers 0 to 7 become 30 to 37 and 8 to 15 become 90 to 97; an ANSI 9, for example, is
    // sent as 91.
    c.fg = [](int pc) {
      const int a = PcToAnsiColor(pc);
      return Csi(a < 8 ? 30 + a : 90 + a - 8, 'm');
    };
    // No bright range here: FakeTerminal takes only 40 to 47 as a background and fails the test on
    // anything higher.
    c.bg = [](int pc) { return Csi(40 + PcToAnsiColor(pc), 'm'); };
  }
  c.colours = f.colours;
  if (f.erase) {
    c.erase_run = [](int n) { return Csi(n, 'X'); };
    c.clear_to_end = "\x1b[K";
  }
  if (f.repeat) c.repeat = [](int n) { return Csi(n, 'b'); };
  c.reset = "\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.reverse = "\x1b[7m";
  c.clear = "\x1b[H\x1b[2J";
  c.hide_cursor = "\x1b[?25l";
  c.show_cursor = "\x1b[?25h";
  c.ring_bell = "\a";
  c.back_colour_erase = f.bce;
  c.last_cell_scrolls = f.last_cell_scrolls;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    std::string g;
    runtime::AppendUtf8(g, runtime::Cp437ToUnicode(static_cast<uint8_t>(b)));
    c.glyphs[b] = g;
  }
  return c;
}

// An ANSI terminal of 80 columns and 25 rows (or fewer) that understands
// what AnsiCaps sends, and nothing else: anything it does not know fails the
// test.
class FakeTerminal {
 public:
  // The default is -1 and not 0, so a cell left in the terminal's own background is told apart
  // from one painted black.
  struct Pen {
    int fg = -1, bg = -1;  // ANSI numbers; -1 default
    bool bold = false, blink = false, reverse = false;
  };
  struct Shown {
    char32_t ch = ' ';
    Pen pen;
  };

  // last_cell_scrolls: writing the bottom right cell scrolls the screen.
  explicit FakeTerminal(bool bce, bool last_cell_scrolls = false, int rows = 25)
      : bce_(bce), last_cell_scrolls_(last_cell_scrolls), rows_(rows) {}

  // Pen, cursor and cells carry over from one call to the next, so frames must be played in the
  // order they were made. A failed ASSERT leaves the rest of the bytes unplayed.
  void Play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i);
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int{b} << " at " << i;
        // The lead byte gives the length of the UTF-8 character: 0x41 is one byte, 0xC3 starts
        // two, 0xE2 starts three.
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const auto ch = runtime::DecodeUtf8(std::string_view(bytes).substr(i, len));
        ASSERT_TRUE(ch.has_value());
        ASSERT_EQ(ch->size(), 1u);
        PutChar((*ch)[0]);
        i += len;
      }
    }
  }

  // Counts from 0, while TextScreen counts from 1; ExpectShows adds the difference.
  const Shown& At(int x, int y) const { return cells_[y * 80 + x]; }
  bool cursor_visible = true;
  int cx = 0, cy = 0;
  int bells = 0;
  int scrolls = 0;

 private:
  void PutChar(char32_t ch) {
    if (wrap_) {
      cx = 0;
      if (++cy == rows_) {
        cy = rows_ - 1;
        ++scrolls;
      }
      wrap_ = false;
    }
    cells_[cy * 80 + cx] = Shown{ch, pen_};
    last_ = ch;
    if (last_cell_scrolls_ && cx == 79 && cy == rows_ - 1) ++scrolls;
    if (cx == 79)
      wrap_ = true;
    else
      ++cx;
  }
  Shown Blank() const {
    Shown s;
    s.pen.bg = bce_ ? pen_.bg : -1;
    return s;
  }
  std::size_t Escape(const std::string& s, std::size_t i) {
    EXPECT_LT(i + 1, s.size());
    EXPECT_EQ(s[i + 1], '[');
    std::size_t j = i + 2;
    bool priv = false;
    if (j < s.size() && s[j] == '?') {
      priv = true;
      ++j;
    }
    std::vector<int> params;
    int cur = -1;
    for (; j < s.size(); ++j) {
      const char c = s[j];
      if (c >= '0' && c <= '9') {
        cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(cur < 0 ? 0 : cur);
        cur = -1;
      } else {
        break;
      }
    }
    params.push_back(cur);
    EXPECT_LT(j, s.size());
    const char final = s[j];
    const int p0 = params[0] < 0 ? 1 : params[0];
    if (priv) {
      EXPECT_EQ(params[0], 25);
      cursor_visible = final == 'h';
      return j + 1;
    }
    switch (final) {
      case 'H':
        cy = p0 - 1;
        cx = (params.size() > 1 && params[1] > 0 ? params[1] : 1) - 1;
        wrap_ = false;
        break;
      case 'J':
        EXPECT_EQ(params[0], 2);
        for (auto& c : cells_) c = Blank();
        break;
      case 'X':
        for (int k = 0; k < p0 && cx + k < 80; ++k) cells_[cy * 80 + cx + k] = Blank();
        break;
      case 'K':
        for (int k = cx; k < 80; ++k) cells_[cy * 80 + k] = Blank();
        break;
      case 'C':
        cx = std::min(79, cx + p0);
        wrap_ = false;
        break;
      case 'G':
        cx = p0 - 1;
        wrap_ = false;
        break;
      case 'b':
        for (int k = 0; k < p0; ++k) PutChar(last_);
        break;
      case 'm':
        for (int p : params) Sgr(p < 0 ? 0 : p);
        break;
      default:
        ADD_FAILURE() << "unknown sequence ending in " << final;
    }
    return j + 1;
  }
  void Sgr(int p) {
    if (p == 0) {
      pen_ = Pen{};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = p - 30;
    } else if (p >= 90 && p <= 97) {
      pen_.fg = p - 90 + 8;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = p - 40;
    } else {
      ADD_FAILURE() << "unknown SGR " << p;
    }
  }

  bool bce_;
  bool last_cell_scrolls_;
  int rows_;
  std::array<Shown, 80 * 25> cells_{};
  Pen pen_;
  char32_t last_ = ' ';
  bool wrap_ = false;
};

// Byte 0 has its own entry in the CP437 table but counts as a space here, so the writer may send
// or erase either one as the other.
bool IsBlank(char32_t ch) {
  return ch == ' ' || ch == runtime::Cp437ToUnicode(0);
}

// Every cell of the terminal's `rows` shows the screen's cell that `from`
// names for it (1-based): its character, and its colours as the terminal
// can show them (a blank only its background).
using CellFor = std::function<Cell(int x, int y)>;
void ExpectShowsCells(const FakeTerminal& t, const CellFor& from, int rows, const Features& f,
                      const std::string& when) {
  int wrong = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (f.last_cell_scrolls && x == 79 && y == rows - 1) continue;
      const Cell c = from(x + 1, y + 1);
      const auto& got = t.At(x, y);
      const char32_t want = runtime::Cp437ToUnicode(c.ch);
      const int fg = AttrFg(c.attr), bg = AttrBg(c.attr);
      bool ok = got.ch == want || (IsBlank(got.ch) && IsBlank(want));
      if (f.colours == 0) {
        ok = ok && got.pen.reverse == (bg != 0);
        if (!IsBlank(want)) ok = ok && got.pen.bold == (fg >= 8);
      } else {
        // A cleared cell shows the default background, which is not black.
        ok = ok && got.pen.bg == PcToAnsiColor(bg);
        if (!IsBlank(want)) {
          if (f.colours == 16) {
            ok = ok && got.pen.fg == PcToAnsiColor(fg) && !got.pen.bold;
          } else {
            ok = ok && got.pen.fg == PcToAnsiColor(fg & 7) && got.pen.bold == (fg >= 8);
          }
        }
      }
      if (!IsBlank(want)) ok = ok && got.pen.blink == AttrBlink(c.attr);
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << when << ": cell " << x + 1 << "," << y + 1 << " shows U+" << std::hex
                      << static_cast<uint32_t>(got.ch) << " fg " << std::dec << got.pen.fg << " bg "
                      << got.pen.bg << " bold " << got.pen.bold << ", not byte " << int{c.ch}
                      << " attr " << int{c.attr};
    }
  }
  EXPECT_EQ(t.scrolls, 0) << when;
}

// Each terminal cell shows the screen's cell in the same place.
void ExpectShows(const FakeTerminal& t, const TextScreen& s, const Features& f,
                 const std::string& when) {
  ExpectShowsCells(
      t, [&s](int x, int y) { return s.At(x, y); }, 25, f, when);
}

// A record-screen-like picture: rows of labels and values in many colours
// on black, a title bar on blue, a blinking word, a frame of double lines.
void DrawRecordLike(TextScreen& s) {
  // Leaves the attribute at 15 on 4 and the last writing on row 25; SendsOnlyWhatChanged builds on
  // both.
  s.SetAttr(MakeAttr(7, 0));
  s.ClrScr();
  s.SetAttr(MakeAttr(15, 1));
  s.GotoXY(1, 1);
  for (int i = 0; i < 80; ++i) s.Write(' ');
  s.GotoXY(22, 1);
  s.Write("** Vask Shop Player Editor **");
  for (int y = 3; y <= 20; ++y) {
    s.GotoXY(3, y);
    s.SetAttr(MakeAttr(13, 0));
    s.Write("(");
    s.SetAttr(MakeAttr(15, 0));
    s.Write(static_cast<uint8_t>('A' + y));
    s.SetAttr(MakeAttr(13, 0));
    s.Write(") ");
    s.SetAttr(MakeAttr(11, 0));
    s.Write("Field name ");
    s.SetAttr(MakeAttr(14, 0));
    s.Write(std::to_string(y * 1234));
    s.GotoXY(45, y);
    // Rows 3 to 7 and 16 to 20 get text in the colour of their background, row 19 for instance 3
    // on 3, and must still arrive as characters.
    s.SetAttr(MakeAttr(y % 16, y % 8));
    s.Write("\xC4\xC4\xC4\xC4\xC4\xC4 x \x84\x94");
  }
  s.SetAttr(MakeAttr(12, 0, true));
  s.GotoXY(30, 22);
  s.Write("BLINK");
  // Not the last cell: writing it would scroll the screen.
  s.SetAttr(MakeAttr(15, 4));
  s.GotoXY(1, 25);
  for (int i = 0; i < 79; ++i) s.Write(static_cast<uint8_t>(i % 3 ? 0xCD : ' '));
  s.SetCursorVisible(false);
}

// A dialog over the middle: frame, shadow, field; then closed again.
TextScreen::Saved OpenDialog(TextScreen& s) {
  // Saved before anything is drawn. The area reaches two columns and one row past the frame, 62
  // and 17 instead of 60 and 16, to take in the shadow.
  TextScreen::Saved under = s.Save(20, 9, 62, 17);
  s.SetAttr(MakeAttr(15, 7));
  for (int y = 9; y <= 16; ++y) {
    s.GotoXY(20, y);
    for (int x = 20; x <= 60; ++x)
      s.Write(static_cast<uint8_t>(y == 9 || y == 16 ? 0xCD : (x == 20 || x == 60) ? 0xBA : ' '));
  }
  s.SetAttr(MakeAttr(0, 7));
  s.GotoXY(24, 11);
  s.Write("Enter Strength Points (0-32000)?");
  s.SetAttr(MakeAttr(15, 3));
  s.GotoXY(24, 13);
  s.Write("250       ");
  s.SetAttr(MakeAttr(8, 0));
  for (int y = 10; y <= 17; ++y) {
    s.GotoXY(61, y);
    s.Write("  ");
  }
  s.SetCursorVisible(true);
  // Just behind the 250 written at column 24. Counted from 0 this is 26, 12, the position the test
  // expects of the terminal's cursor.
  s.GotoXY(27, 13);
  return under;
}

struct Case {
  const char* name;
  Features f;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class FrameWriterShows : public ::testing::TestWithParam<Case> {};

// One writer and one terminal go through all the frames, so a cell the writer wrongly believes up
// to date shows as a mismatch in a later frame.
TEST_P(FrameWriterShows, EveryFrameLeavesTheTerminalShowingTheScreen) {
  const Features f = GetParam().f;
  TextScreen s;
  FrameWriter w(AnsiCaps(f));
  w.Invalidate(80, 25);
  FakeTerminal t(f.bce, f.last_cell_scrolls);
  std::string out;

  DrawRecordLike(s);
  w.Frame(s, out);
  t.Play(out);
  ExpectShows(t, s, f, "first frame");

  const auto under = OpenDialog(s);
  out.clear();
  w.Frame(s, out);
  t.Play(out);
  ExpectShows(t, s, f, "dialog open");
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.cx, 26);
  EXPECT_EQ(t.cy, 12);

  s.Restore(under);
  s.SetCursorVisible(false);
  s.SetAttr(MakeAttr(14, 0));
  // Columns 17 to 22 straddle the dialog's left edge at 20, so the new value mixes with cells that
  // were just restored.
  s.GotoXY(17, 12);
  s.Write("250   ");
  out.clear();
  w.Frame(s, out);
  t.Play(out);
  ExpectShows(t, s, f, "dialog closed, value repainted");
  EXPECT_FALSE(t.cursor_visible);

  // Everything different: each cell its own colours, every byte value.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      s.GotoXY(x, y);
      // Neighbours in a row differ by 7 and in a column by 13, so no cell shares its attribute
      // with the one beside or below it.
      s.SetAttr(static_cast<uint8_t>((x * 7 + y * 13) & 0xFF));
      // The bytes run on from cell to cell and pass through all 256 values several times. The last
      // cell is left out because writing it would scroll the screen.
      if (!(x == 80 && y == 25)) s.Write(static_cast<uint8_t>((x + y * 80) & 0xFF));
    }
  out.clear();
  w.Frame(s, out);
  t.Play(out);
  ExpectShows(t, s, f, "every cell changed");

  // From nothing again, as after a resize.
  w.Invalidate(80, 25);
  // The new terminal has default backgrounds everywhere, so a writer that still trusted its old
  // picture would leave cells wrong.
  FakeTerminal fresh(f.bce, f.last_cell_scrolls);
  out.clear();
  w.Frame(s, out);
  fresh.Play(out);
  ExpectShows(fresh, s, f, "after Invalidate");
}

// On 24 rows the screen's rows 1 to 24 are shown; row 25 takes row 24's
// place while it holds something, and a window that reaches row 25 is shown
// one row higher (one that starts on row 1 cannot move); row 24 comes back
// when they are gone. The terminal never scrolls.
TEST_P(FrameWriterShows, On24RowsRow25AndTheWindowsThatReachItMoveUp) {
  const Features f = GetParam().f;
  TextScreen s;
  FrameWriter w(AnsiCaps(f));
  w.Invalidate(80, 24);
  FakeTerminal t(f.bce, f.last_cell_scrolls, 24);
  std::string out;
  auto frame = [&] {
    out.clear();
    w.Frame(s, out);
    t.Play(out);
  };
  const CellFor same = [&s](int x, int y) { return s.At(x, y); };
  const CellFor row25_on_24 = [&s](int x, int y) { return s.At(x, y == 24 ? 25 : y); };

  DrawRecordLike(s);
  s.SetAttr(MakeAttr(7, 0));
  s.GotoXY(1, 25);
  s.ClrEol();  // row 25 blank, as the record screen leaves it
  s.SetAttr(MakeAttr(14, 0));
  s.GotoXY(5, 24);
  s.Write("row twenty-four");
  frame();
  ExpectShowsCells(t, same, 24, f, "rows 1 to 24");

  const TextScreen::Saved row25 = s.Save(1, 25, 80, 25);
  s.SetAttr(MakeAttr(12, 0));
  s.GotoXY(3, 25);
  s.Write("Read-only: nothing was changed.");
  s.SetCursorVisible(true);
  frame();
  ExpectShowsCells(t, row25_on_24, 24, f, "a notice on row 25");
  EXPECT_EQ(t.cy, 23) << "the cursor on row 25 shows on row 24";
  EXPECT_EQ(t.cx, 33);

  s.Restore(row25);
  s.SetCursorVisible(false);
  frame();
  ExpectShowsCells(t, same, 24, f, "the notice gone");

  // A tall window, its shadow on row 25, over a small one that stays.
  const TextScreen::Area small{30, 5, 50, 9};
  s.OpenWindow(small);
  s.SetAttr(MakeAttr(0, 7));
  for (int y = small.y1; y <= small.y2; ++y) {
    s.GotoXY(small.x1, y);
    for (int x = small.x1; x <= small.x2; ++x) s.Write('s');
  }
  const TextScreen::Area tall{3, 2, 80, 25};
  const TextScreen::Saved under = s.Save(tall.x1, tall.y1, tall.x2, tall.y2);
  s.OpenWindow(tall);
  for (int y = tall.y1; y <= tall.y2; ++y) {
    s.GotoXY(tall.x1, y);
    s.SetAttr(MakeAttr(y % 16, 7));
    for (int x = tall.x1; x <= tall.x2 && !(x == 80 && y == 25); ++x)
      s.Write(static_cast<uint8_t>('a' + (x + y) % 26));
  }
  s.GotoXY(10, 24);
  s.SetCursorVisible(true);
  frame();
  const CellFor moved = [&](int x, int y) {
    const bool in = x >= tall.x1 && x <= tall.x2 && y + 1 >= tall.y1;
    return s.At(x, in ? y + 1 : y);
  };
  ExpectShowsCells(t, moved, 24, f, "a window that reaches row 25");
  EXPECT_EQ(t.cy, 22) << "the cursor moves up with its window";
  EXPECT_EQ(t.cx, 9);

  s.CloseWindow();
  s.Restore(under);
  s.SetCursorVisible(false);
  frame();
  ExpectShowsCells(t, same, 24, f, "the tall window closed, the small one in place");

  // From row 1 to row 25: it cannot move, and row 25 (its own) is not shown.
  const TextScreen::Area full{1, 1, 40, 25};
  s.OpenWindow(full);
  s.SetAttr(MakeAttr(15, 1));
  for (int y = 1; y <= 25; ++y) {
    s.GotoXY(1, y);
    for (int x = 1; x <= 40; ++x) s.Write('f');
  }
  frame();
  ExpectShowsCells(t, same, 24, f, "a window from row 1 to row 25");
  s.CloseWindow();
  s.CloseWindow();
}

// A terminal of 25 rows or more shows the screen as it is, windows or not.
TEST(FrameWriter, On25RowsAWindowAtTheBottomStaysWhereItIs) {
  TextScreen s;
  DrawRecordLike(s);
  s.OpenWindow({3, 2, 80, 25});
  for (const int rows : {25, 30}) {
    SCOPED_TRACE(rows);
    FrameWriter w(AnsiCaps({}));
    w.Invalidate(80, rows);
    FakeTerminal t(true);
    std::string out;
    w.Frame(s, out);
    t.Play(out);
    ExpectShows(t, s, {}, "a window to the last row");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameWriterShows,
    ::testing::Values(Case{"xterm", {}}, Case{"EightColours", {8, true, true, true, true, false}},
                      Case{"NoColours", {0, false, false, false, true, false}},
                      Case{"NoBackColourErase", {16, false, false, true, true, false}},
                      Case{"OnlyAbsoluteMovesNoRepeat", {16, true, true, false, false, false}},
                      Case{"LastCellScrolls", {16, true, true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts matches that do not overlap. The needle must not be empty, or the search would stay at
// one place forever.
std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos;
       at = hay.find(needle, at + needle.size()))
    ++n;
  return n;
}

TEST(FrameWriter, AnUnchangedBackgroundIsNotSentAgain) {
  TextScreen s;
  s.SetAttr(MakeAttr(7, 1));
  s.ClrScr();
  s.GotoXY(1, 3);
  // Ten words, each in another text colour, all on blue.
  for (int i = 0; i < 10; ++i) {
    // Colours 9 to 14 in turn, so each word changes the text colour while the background stays 1.
    s.SetAttr(MakeAttr(9 + i % 6, 1));
    s.Write("word ");
  }
  Features f;
  f.bce = false;  // so that the clear leaves nothing known and all is sent
  FrameWriter w(AnsiCaps(f));
  w.Invalidate(80, 25);
  std::string out;
  w.Frame(s, out);
  // Blue is ANSI 4: its background is 44, sent alone or joined to a colour.
  EXPECT_EQ(Count(out, "44m"), 1u) << out;
  EXPECT_EQ(Count(out, "\x1b[m"), 1u) << "only the reset at the start";
}

TEST(FrameWriter, SendsOnlyWhatChanged) {
  TextScreen s;
  DrawRecordLike(s);
  FrameWriter w(AnsiCaps({}));
  w.Invalidate(80, 25);
  std::string out;
  w.Frame(s, out);
  // Makes sure the first frame really drew something, so that the empty second frame means
  // something.
  ASSERT_GT(out.size(), 500u);

  out.clear();
  w.Frame(s, out);
  EXPECT_EQ(out, "") << "nothing changed, nothing sent";

  // In the colours of the last cell sent (the bottom row's).
  s.SetAttr(MakeAttr(15, 4));
  s.GotoXY(2, 25);
  s.Write("Z");
  out.clear();
  w.Frame(s, out);
  // The cursor rests after the last cell sent, on that row: a column
  // address is the shortest move.
  EXPECT_EQ(out, "\x1b[2GZ") << "one move and one character, the colours already set";
}

TEST(FrameWriter, EachFrameIsOneWriteAndNoneWhenNothingChanged) {
  TextScreen s;
  DrawRecordLike(s);
  FrameWriter w(AnsiCaps({}));
  w.Invalidate(80, 25);
  std::vector<std::string> writes;
  const auto sink = [&](const std::string& b) { writes.push_back(b); };
  w.Show(s, sink);
  EXPECT_EQ(writes.size(), 1u);
  w.Show(s, sink);
  EXPECT_EQ(writes.size(), 1u);
  OpenDialog(s);
  // Asked for before Show, so both bells must come out in the same write as the dialog.
  w.Ring(2);
  w.Show(s, sink);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(Count(writes[1], "\a"), 2u) << "the bells go with the frame";
}

TEST(FrameWriter, BoldAndBlinkAreTurnedOffThroughAResetThatTheColoursFollow) {
  TextScreen s;
  s.SetAttr(MakeAttr(7, 0));
  s.ClrScr();
  s.GotoXY(1, 1);
  s.SetAttr(MakeAttr(12, 2, true));
  s.Write("AB");
  s.SetAttr(MakeAttr(4, 2));
  s.Write("CD");
  Features f;
  // With 8 colours attribute 12 is sent as bold and red. The caps have no string that ends bold or
  // blink alone, so going to plain red takes a reset, after which 31;42 must be sent again.
  f.colours = 8;
  FrameWriter w(AnsiCaps(f));
  w.Invalidate(80, 25);
  FakeTerminal t(true);
  std::string out;
  w.Frame(s, out);
  t.Play(out);
  ExpectShows(t, s, f, "8 colours");
  // Bright red on green, blinking: bold, blink, red 31, green 42.
  EXPECT_NE(out.find("\x1b[1m\x1b[5m\x1b[31;42mAB\x1b[m\x1b[31;42mCD"), std::string::npos) << out;
}

}  // namespace
}  // namespace ui
