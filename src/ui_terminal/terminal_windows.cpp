// The Windows console: the same frames as on a terminal, through the
// console's virtual-terminal mode, in UTF-8.
#include "terminal_windows.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "ui/ansi_text.h"
#include "ui/text_layout.h"
#include "ui_terminal/terminal.h"

namespace ui {
namespace {

constexpr const char* kNoticeQuit = "Press Q to quit.";
constexpr const char* kNeedsVirtualTerminal =
    "this console cannot show the screen: KORVALIN needs the virtual-terminal mode of the "
    "console of Windows 10 version 1511 or later";
constexpr const char* kEnterAlternate = "\x1b[?1049h";
constexpr const char* kLeaveAlternate = "\x1b[?1049l";

std::wstring Utf16(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

void WriteAll(HANDLE h, const std::wstring& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(h, text.data() + done, want, &n, nullptr) || n == 0) return;  // gone
    done += n;
  }
}

// A console may take the mode and still write the control strings as
// characters: a reset, which shows nothing where it acts, tells which. What
// it wrote is blanked again.
bool ActsOnControlStrings(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO before{}, after{};
  if (!GetConsoleScreenBufferInfo(out, &before)) return true;
  const std::wstring probe = L"\x1b[0m";
  DWORD n = 0;
  WriteConsoleW(out, probe.data(), static_cast<DWORD>(probe.size()), &n, nullptr);
  if (!GetConsoleScreenBufferInfo(out, &after)) return true;
  if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
      after.dwCursorPosition.Y == before.dwCursorPosition.Y)
    return true;
  FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(probe.size()), before.dwCursorPosition,
                              &n);
  SetConsoleCursorPosition(out, before.dwCursorPosition);
  return false;
}

// The size of the window onto a screen buffer.
bool WindowSize(HANDLE buffer, int& cols, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  cols = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

// A blank on black shows nothing, as in the screen's ANSI text.
bool Shows(const Cell& c) {
  return !(c.ch == ' ' || c.ch == 0x00 || c.ch == 0xFF) || AttrBg(c.attr) != 0;
}

// The screen's rows that hold something, in their colours, through the
// console's own attributes: for a console that writes control strings as
// characters.
void PrintWithAttributes(HANDLE out, const TextScreen& screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const WORD plain = GetConsoleScreenBufferInfo(out, &info) ? info.wAttributes : 0x07;
  int last_row = 0;
  for (int y = 1; y <= TextScreen::kRows; ++y)
    for (int x = 1; x <= TextScreen::kCols; ++x)
      if (Shows(screen.At(x, y))) last_row = y;
  for (int y = 1; y <= last_row; ++y) {
    int end = TextScreen::kCols;
    while (end > 0 && !Shows(screen.At(end, y))) --end;
    for (int x = 1; x <= end;) {
      const uint8_t attr = screen.At(x, y).attr;
      std::wstring run;
      for (; x <= end && screen.At(x, y).attr == attr; ++x)
        run += static_cast<wchar_t>(runtime::Cp437ToUnicode(screen.At(x, y).ch));
      SetConsoleTextAttribute(out, attr & 0x7F);  // the PC's blink bit is no colour here
      WriteAll(out, run);
    }
    SetConsoleTextAttribute(out, plain);
    // A row as wide as the window has wrapped to the next already.
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (end == 0 || !GetConsoleScreenBufferInfo(out, &now) || now.dwCursorPosition.X != 0)
      WriteAll(out, L"\r\n");
  }
}

}  // namespace

Terminal::Terminal(TextScreen& screen) : impl_(std::make_unique<Impl>(screen)) {
  Impl& t = *impl_;
  t.in = GetStdHandle(STD_INPUT_HANDLE);
  t.out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(t.in, &t.saved_in_mode) || !GetConsoleMode(t.out, &t.saved_out_mode)) {
    throw NoTerminal("standard input and output must be a console");
  }
  t.saved_output_cp = GetConsoleOutputCP();
  // The delayed wrap lets the last cell of the screen be written without
  // scrolling it.
  constexpr DWORD kOutputMode =
      ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  const bool delayed_wrap = SetConsoleMode(t.out, kOutputMode | DISABLE_NEWLINE_AUTO_RETURN);
  if (!delayed_wrap && !SetConsoleMode(t.out, kOutputMode)) throw NoTerminal(kNeedsVirtualTerminal);
  t.active = true;
  try {
    SetConsoleOutputCP(CP_UTF8);
    // Ctrl-C and Ctrl-Break stay the console's interrupt; the mouse's
    // quick edit, which would stop the program while text is marked, is
    // off; the window's resizes are reported.
    SetConsoleMode(t.in, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    t.virtual_terminal = ActsOnControlStrings(t.out);
    if (t.virtual_terminal) {
      t.Send(kEnterAlternate);
    } else {
      // A screen buffer of our own is the alternate screen there.
      int cols = TextScreen::kCols, rows = TextScreen::kRows;
      WindowSize(t.out, cols, rows);
      t.own_buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr);
      if (t.own_buffer == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(t.own_buffer))
        throw NoTerminal(kNeedsVirtualTerminal);
      SetConsoleScreenBufferSize(t.own_buffer,
                                 COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)});
    }
    t.frame = std::make_unique<FrameWriter>(ConsoleCaps(delayed_wrap || !t.virtual_terminal));
    WindowSize(t.virtual_terminal ? t.out : t.own_buffer, t.cols, t.rows);
    t.OnResize();
  } catch (...) {
    t.Restore();
    throw;
  }
}

void Terminal::Shutdown(bool keep_screen) {
  Impl& t = *impl_;
  if (!t.active) return;
  const std::string bells(static_cast<std::size_t>(t.TakeBells()), '\a');
  if (t.virtual_terminal) {
    t.Send(bells + (t.drawn ? t.frame->Leave() : std::string()) + kLeaveAlternate);
    // The screen in its colours while the console still reads them. A
    // line feed there only moves down (the delayed wrap's mode): each line
    // ends in CR LF.
    if (keep_screen) {
      std::string text;
      for (char c : ScreenToAnsi(t.screen)) {
        if (c == '\n') text += '\r';
        text += c;
      }
      t.Send(text);
    }
    t.Restore();
  } else {
    if (!bells.empty()) MessageBeep(MB_OK);
    // The console shows our buffer's last picture until something is
    // written over it: cleared, as a terminal without an alternate screen,
    // and the cursor shown, which the switch back does not show by itself.
    t.Send(std::string(t.drawn ? "\x1b[0m\x1b[H\x1b[2J" : "") + "\x1b[?25h");
    t.Restore();
    if (keep_screen) PrintWithAttributes(t.out, t.screen);
  }
}

void Terminal::Impl::Restore() {
  if (!active) return;
  active = false;
  if (own_buffer != INVALID_HANDLE_VALUE) {
    SetConsoleActiveScreenBuffer(out);
    CloseHandle(own_buffer);
    own_buffer = INVALID_HANDLE_VALUE;
  }
  SetConsoleMode(in, saved_in_mode);
  SetConsoleMode(out, saved_out_mode);
  if (saved_output_cp != 0) SetConsoleOutputCP(saved_output_cp);
}

bool Terminal::Impl::TooSmall() const {
  return rows < kMinTerminalRows || cols < TextScreen::kCols;
}

void Terminal::Impl::FollowSize() {
  int c = cols, r = rows;
  if (!WindowSize(virtual_terminal ? out : own_buffer, c, r)) return;
  if (c == cols && r == rows) return;
  cols = c;
  rows = r;
  OnResize();
}

// Everything is drawn again: the console may have moved or cut what it
// showed.
void Terminal::Impl::OnResize() {
  frame_valid = false;
  notice_shown = false;
  if (!virtual_terminal) cells.Reset(cols, rows);
}

void Terminal::Impl::DrawNotice() {
  const std::string text =
      "KORVALIN needs a terminal of at least " + std::to_string(TextScreen::kCols) + "x" +
      std::to_string(kMinTerminalRows) + "; this one is " + std::to_string(cols) + "x" +
      std::to_string(rows) + ". Please enlarge the window.";
  auto lines = WrapWords(text, cols);
  for (std::string& l : WrapWords(kNoticeQuit, cols)) lines.push_back(std::move(l));
  const int n = std::min(static_cast<int>(lines.size()), std::max(rows, 1));
  const int top = std::max(0, (rows - n) / 2);
  std::string bytes = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  for (int i = 0; i < n; ++i) {
    const int w = static_cast<int>(lines[i].size());
    bytes += "\x1b[" + std::to_string(top + i + 1) + ';' +
             std::to_string(std::max(0, (cols - w) / 2) + 1) + 'H' + lines[i].substr(0, cols);
  }
  Send(bytes);
  notice_shown = true;
  drawn = true;
  frame_valid = false;
}

void Terminal::Impl::Send(const std::string& bytes) {
  if (virtual_terminal) {
    WriteAll(out, Utf16(bytes));
    return;
  }
  cells.Apply(bytes);
  if (cells.TakeBells() > 0) MessageBeep(MB_OK);
  const ConsoleCells::Rows changed = cells.TakeChanged();
  if (changed.first <= changed.last) {
    std::vector<CHAR_INFO> row_cells;
    for (int y = changed.first; y <= changed.last; ++y) {
      for (int x = 0; x < cells.cols(); ++x) {
        CHAR_INFO ci{};
        ci.Char.UnicodeChar = static_cast<WCHAR>(cells.At(x, y).ch);
        ci.Attributes = cells.At(x, y).attr;
        row_cells.push_back(ci);
      }
    }
    SMALL_RECT area{0, static_cast<SHORT>(changed.first), static_cast<SHORT>(cells.cols() - 1),
                    static_cast<SHORT>(changed.last)};
    WriteConsoleOutputW(own_buffer, row_cells.data(),
                        COORD{static_cast<SHORT>(cells.cols()),
                              static_cast<SHORT>(changed.last - changed.first + 1)},
                        COORD{0, 0}, &area);
  }
  SetConsoleCursorPosition(own_buffer, COORD{static_cast<SHORT>(cells.cursor_x()),
                                             static_cast<SHORT>(cells.cursor_y())});
  CONSOLE_CURSOR_INFO cursor{25, cells.cursor_visible() ? TRUE : FALSE};
  SetConsoleCursorInfo(own_buffer, &cursor);
}

void Terminal::Impl::Refresh() {
  if (!active) return;
  FollowSize();
  const int ring = TakeBells();

  if (TooSmall()) {
    if (ring > 0) Send(std::string(static_cast<std::size_t>(ring), '\a'));
    if (!notice_shown) DrawNotice();
    return;
  }
  ShowFrame(cols, rows, ring);
}

}  // namespace ui
