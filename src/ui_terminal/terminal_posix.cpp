#include "terminal_posix.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "ui/ansi_text.h"
#include "ui/frame_writer.h"
#include "ui/text_layout.h"
#include "ui_terminal/terminal.h"

namespace ui {
namespace {

// curses waits this long for the rest of an escape sequence after an ESC;
// the key decoder waits a little more for a letter (Alt) that curses has
// already read, so a lone Escape arrives in about 50 ms.
constexpr int kEscDelayMs = 40;
constexpr const char* kNoticeQuit = "Press Q to quit.";

// ncursesw needs a UTF-8 character type for the box drawing and accented
// letters. Only LC_CTYPE is taken from the environment: numbers and
// messages stay in the C locale the rest of the program expects.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  // A plain "C" environment on a UTF-8 terminal is the usual case today.
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Ctrl+\ would end the program by SIGQUIT without giving the terminal back;
// on the PC it is just character 28. Only the program mode is changed:
// endwin restores the shell's settings, which curses saved at start.
void DisableQuitKey() {
  termios tio{};
  if (tcgetattr(STDIN_FILENO, &tio) != 0) return;
  tio.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &tio) == 0) def_prog_mode();
}

// "TERM=xterm", or that it is not set, for the messages.
std::string TermSetting() {
  const char* name = std::getenv("TERM");
  return name ? std::string("TERM=") + name : std::string("TERM is not set");
}

bool HasCapability(const char* name) {
  const char* cap = tigetstr(const_cast<char*>(name));
  return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap != '\0';
}

}  // namespace

Terminal::Terminal(TextScreen& screen) : impl_(std::make_unique<Impl>(screen)) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw NoTerminal("standard input and output must be a terminal");
  }
  UseUtf8Locale();
  SCREEN* term = newterm(nullptr, stdout, stdin);
  if (term == nullptr) throw NoTerminal("cannot use this terminal (" + TermSetting() + ")");
  set_term(term);
  // A terminal that cannot place the cursor ("dumb", a printer) cannot show
  // a screen at all.
  if (!HasCapability("cup")) {
    endwin();
    delscreen(term);
    throw NoTerminal("this terminal (" + TermSetting() + ") cannot position the cursor");
  }
  impl_->term = term;
  impl_->alternate_screen = HasCapability("smcup");
  impl_->active = true;

  // cbreak, not raw: Ctrl+C still raises SIGINT, which ends the program
  // cleanly. Input is read without waiting (the keyboard waits itself).
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  DisableQuitKey();

  impl_->frame = std::make_unique<FrameWriter>(TerminalCaps());
  // The frames draw the screen, not curses: nothing of stdscr is to be
  // sent, so that reading a key never refreshes it over a frame.
  untouchwin(stdscr);
}

void Terminal::Shutdown(bool keep_screen) {
  Impl& t = *impl_;
  if (!t.active) return;
  // Keys answered ahead of the screen may have beeped with no frame since.
  const std::string bells(static_cast<std::size_t>(t.TakeBells()), '\a');
  t.active = false;
  t.Send(bells + (t.drawn ? t.frame->Leave() : std::string()));
  // On a terminal that has hung up every write fails; there is nothing to
  // do about that, and endwin still restores what it can.
  endwin();
  // Without an alternate screen the last picture would stay up under the
  // shell's prompt: clear it, as the PC's mode set did, and start from the
  // top left.
  if (!t.alternate_screen && t.drawn && HasCapability("clear")) {
    putp(tigetstr(const_cast<char*>("clear")));
    std::fflush(stdout);
  }
  delscreen(t.term);
  t.term = nullptr;
  if (keep_screen) {
    const std::string text = ScreenToAnsi(t.screen);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

bool Terminal::Impl::TooSmall() const {
  return LINES < kMinTerminalRows || COLS < TextScreen::kCols;
}

// Whatever curses drew (the blank screen it resized, the notice) is
// cleared by curses itself now, so that it never draws over a frame later.
void Terminal::Impl::OnResize() {
  frame_valid = false;
  notice_shown = false;
  erase();
  clearok(curscr, TRUE);
  refresh();
}

void Terminal::Impl::DrawNotice() {
  erase();
  const std::string text =
      "KORVALIN needs a terminal of at least " + std::to_string(TextScreen::kCols) + "x" +
      std::to_string(kMinTerminalRows) + "; this one is " + std::to_string(COLS) + "x" +
      std::to_string(LINES) + ". Please enlarge the window.";
  // The way out on a line of its own, so that it is never cut in two.
  auto lines = WrapWords(text, COLS);
  for (std::string& l : WrapWords(kNoticeQuit, COLS)) lines.push_back(std::move(l));
  const int n = std::min(static_cast<int>(lines.size()), std::max(LINES, 1));
  const int top = std::max(0, (LINES - n) / 2);
  for (int i = 0; i < n; ++i) {
    const int w = static_cast<int>(lines[i].size());
    mvaddnstr(top + i, std::max(0, (COLS - w) / 2), lines[i].c_str(), COLS);
  }
  curs_set(0);
  notice_shown = true;
  drawn = true;
  frame_valid = false;
  clearok(curscr, TRUE);  // curses does not know what the frames left
  refresh();
}

void Terminal::Impl::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // hung up: nothing more can be shown
    }
  }
}

void Terminal::Impl::Refresh() {
  if (!active) return;
  const int ring = TakeBells();

  if (TooSmall()) {
    for (int i = 0; i < ring; ++i) beep();
    if (!notice_shown) DrawNotice();
    return;
  }
  ShowFrame(COLS, LINES, ring);
}

}  // namespace ui
