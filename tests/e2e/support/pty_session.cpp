/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm emulator, whose screen
 * the tests query. Pump is the centre: it reads output, keeps the raw bytes, updates the emulator,
 * sends the emulator's replies back and looks for the exit. The waits call it in short slices,
 * while the cell readers do not, so they show the screen as of the last pump. The end of the
 * output (eof_) and the exit status (status_) are tracked apart, because either can come first.
 */
#include "e2e_support/pty_session.h"

#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifndef KORVALIN_BINARY
#error "KORVALIN_BINARY must name the program under test"
#endif

#include "runtime/cp437.h"
#include "runtime/utf8.h"

namespace e2e {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The terminal's colour order (ANSI) differs from the PC's: ANSI 1 is red
// and 4 blue, PC 1 is blue and 4 red.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Default colours give 7 on 0, a palette match its PC number, anything else -1. Index 9, ANSI
// bright red, becomes 8 + kAnsiToPc[1] = 12.
int PcColour(VTerm* vt, VTermColor col, bool fg) {
  if (fg && VTERM_COLOR_IS_DEFAULT_FG(&col)) return 7;
  if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&col)) return 0;
  int ansi = -1;
  if (VTERM_COLOR_IS_INDEXED(&col)) {
    ansi = col.indexed.idx;
  } else {
    // An RGB colour: the entry of the 16-colour palette it came from.
    VTermState* state = vterm_obtain_state(vt);
    for (int i = 0; i < 16; ++i) {
      VTermColor p;
      vterm_state_get_palette_color(state, i, &p);
      if (p.rgb.red == col.rgb.red && p.rgb.green == col.rgb.green && p.rgb.blue == col.rgb.blue) {
        ansi = i;
        break;
      }
    }
  }
  if (ansi < 0 || ansi > 15) return -1;  // outside the 16 PC colours
  return ansi < 8 ? kAnsiToPc[ansi] : 8 + kAnsiToPc[ansi - 8];
}

// Rounds toward zero, so 0.9 ms left counts as 0 and loops that test for more than 0 stop there.
// Negative once the deadline is well past.
int64_t MsLeft(SteadyClock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
      .count();
}

}  // namespace

// libvterm takes plain function pointers, so these are static and get the session back through
// `user`. Returning 1 tells it the event was handled.
struct ScreenEvents {
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) s->alt_screen_ = val->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = val->boolean != 0;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
};

namespace {
// libvterm keeps the pointer to this table and does not copy it, so the table must outlive the
// sessions.
const VTermScreenCallbacks kScreenCallbacks = [] {
  VTermScreenCallbacks cb{};
  cb.settermprop = &ScreenEvents::TermProp;
  cb.bell = &ScreenEvents::Bell;
  return cb;
}();
}  // namespace

PtySession::PtySession(const Launch& launch) : cols_(launch.cols), rows_(launch.rows) {
  test_support::ProgramStart start;
  // Copies only the ProcessSetup part of the launch; the program, arguments, size and extra
  // environment are handled one by one below.
  static_cast<test_support::ProcessSetup&>(start) = launch;
  start.argv = {launch.program.empty() ? KORVALIN_BINARY : launch.program};
  start.argv.insert(start.argv.end(), launch.args.begin(), launch.args.end());
  start.env = std::vector<std::string>{"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                       "PATH=/usr/local/bin:/usr/bin:/bin",
                                       "HOME=" + (launch.cwd.empty() ? "/tmp" : launch.cwd)};
  for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = getenv(pass)) start.env->push_back(std::string(pass) + "=" + v);
  start.env->insert(start.env->end(), launch.extra_env.begin(), launch.extra_env.end());
  pty_ = std::make_unique<test_support::Pty>(start, cols_, rows_);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm has no second buffer and refuses the switch to the alternate screen, so
  // TermProp would not hear of it.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  pty_.reset();  // ends a program still running
  if (vt_) vterm_free(vt_);
}

// A child can be reaped only once, so a status already collected is kept and not asked for again.
void PtySession::Reap(bool block) {
  if (!status_) status_ = pty_->program().Reap(block);
}

bool PtySession::Running() {
  Reap(false);
  return pty_->pid() > 0 && !status_;
}

// Carries both key presses encoded by the emulator and its answers to the program's queries. It
// loops because more than one buffer may be waiting.
void PtySession::FlushEmulatorOutput() {
  char buf[4096];
  size_t n;
  while ((n = vterm_output_read(vt_, buf, sizeof buf)) > 0)
    pty_->Write(std::string_view(buf, n));  // fails only when the program is gone
}

// One step of the session. When there is nothing left to read it still looks for the exit, and
// sleeps up to 10 ms so that the loops calling it do not spin.
void PtySession::Pump(int timeout_ms) {
  if (!pty_->open() || eof_) {
    Reap(false);
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(std::min(timeout_ms, 10)) * 1000);
    return;
  }
  std::string got;
  // Bytes may arrive together with the end, so `got` is still processed below.
  if (pty_->Read(got, timeout_ms) == test_support::Pty::Output::End) eof_ = true;
  if (!got.empty()) {
    raw_ += got;
    vterm_input_write(vt_, got.data(), got.size());
    FlushEmulatorOutput();
  }
  Reap(false);
}

void PtySession::Settle(int ms) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  for (int64_t left; (left = MsLeft(deadline)) > 0;)
    Pump(static_cast<int>(std::min<int64_t>(left, 20)));
}

void PtySession::Type(std::string_view bytes) {
  // The program may be waiting for us to read its output.
  if (const int err = pty_->Write(bytes, [this] { Pump(5); }))
    ADD_FAILURE() << "write to the terminal: " << strerror(err);
}

void PtySession::WriteFromOutside(std::string_view bytes) {
  if (const int err = pty_->WriteToTerminal(bytes))
    ADD_FAILURE() << "write to the terminal from outside: " << strerror(err);
}

void PtySession::Press(Key key, bool shift) {
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case Key::Enter:
      k = VTERM_KEY_ENTER;
      break;
    case Key::Tab:
      k = VTERM_KEY_TAB;
      break;
    case Key::Backspace:
      k = VTERM_KEY_BACKSPACE;
      break;
    case Key::Escape:
      k = VTERM_KEY_ESCAPE;
      break;
    case Key::Up:
      k = VTERM_KEY_UP;
      break;
    case Key::Down:
      k = VTERM_KEY_DOWN;
      break;
    case Key::Left:
      k = VTERM_KEY_LEFT;
      break;
    case Key::Right:
      k = VTERM_KEY_RIGHT;
      break;
    case Key::Home:
      k = VTERM_KEY_HOME;
      break;
    case Key::End:
      k = VTERM_KEY_END;
      break;
    case Key::PageUp:
      k = VTERM_KEY_PAGEUP;
      break;
    case Key::PageDown:
      k = VTERM_KEY_PAGEDOWN;
      break;
    case Key::Insert:
      k = VTERM_KEY_INS;
      break;
    case Key::Delete:
      k = VTERM_KEY_DEL;
      break;
    default:
      // Function keys are counted from F1, so F3 gives 1 + 2 = 3. This needs F1 to F10 to stay
      // consecutive in Key, and a new key without a case of its own would land here.
      k = static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(Key::F1)));
  }
  // The emulator knows whether the program switched the cursor keys to
  // application mode, and sends what xterm would.
  vterm_keyboard_key(vt_, k, shift ? VTERM_MOD_SHIFT : VTERM_MOD_NONE);
  FlushEmulatorOutput();
}

// Presses Up in the emulator and reads the bytes back here, so they do not reach the program.
// Flushing first keeps older replies out of `buf`. Application mode gives ESC O A, normal mode ESC
// [ A.
bool PtySession::ApplicationCursorKeys() {
  FlushEmulatorOutput();
  vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
  char buf[16];
  size_t n = vterm_output_read(vt_, buf, sizeof buf);
  return std::string_view(buf, n) == "\x1bOA";
}

void PtySession::Alt(char letter) {
  const char seq[2] = {'\x1b', letter};
  Type(std::string_view(seq, 2));
}

::testing::AssertionResult PtySession::WaitFor(const std::function<bool()>& pred,
                                               const std::string& what, int timeout_ms) {
  // The program sends a screen update in pieces, and only what changed: a
  // condition can hold while the rest of the update is still on its way.
  // So it must still hold once the output has been quiet for a moment.
  constexpr int kQuietMs = 20;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (pred()) {
      auto quiet_until = SteadyClock::now() + std::chrono::milliseconds(kQuietMs);
      std::size_t seen = raw_.size();
      // New output restarts the quiet period: bytes at 15 ms move its end from 20 to 35 ms. raw_
      // only grows, so its size shows whether anything came. After both the end and the exit
      // nothing more can come.
      while (MsLeft(quiet_until) > 0 && !(eof_ && status_)) {
        Pump(static_cast<int>(std::max<int64_t>(1, MsLeft(quiet_until))));
        if (raw_.size() != seen) {
          seen = raw_.size();
          quiet_until = SteadyClock::now() + std::chrono::milliseconds(kQuietMs);
        }
      }
      if (pred()) return ::testing::AssertionSuccess();
    }
    int64_t left = MsLeft(deadline);
    if (left <= 0) break;
    // Fails at once instead of sitting out the deadline. Both are needed, as a program can exit
    // with output still unread.
    if (eof_ && status_) {
      Pump(0);
      if (pred()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the program ended (" << status_->ToString()
                                           << ") before the screen showed " << what << "\n"
                                           << Dump();
    }
    Pump(static_cast<int>(std::min<int64_t>(left, 20)));
  }
  return ::testing::AssertionFailure() << "timed out after " << timeout_ms
                                       << " ms waiting for the screen to show " << what << "\n"
                                       << Dump();
}

::testing::AssertionResult PtySession::WaitForText(std::string_view text, int timeout_ms) {
  return WaitFor([&] { return ScreenContains(text); }, "\"" + std::string(text) + "\"", timeout_ms);
}

::testing::AssertionResult PtySession::WaitForAll(const std::vector<std::string>& texts,
                                                  int timeout_ms) {
  std::string what;
  for (const auto& t : texts) what += (what.empty() ? "\"" : ", \"") + t + "\"";
  return WaitFor(
      [&] {
        for (const auto& t : texts)
          if (!ScreenContains(t)) return false;
        return true;
      },
      what, timeout_ms);
}

::testing::AssertionResult PtySession::WaitForRowText(int row, std::string_view text,
                                                      int timeout_ms) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; },
                 "\"" + std::string(text) + "\" on row " + std::to_string(row), timeout_ms);
}

::testing::AssertionResult PtySession::WaitForTextGone(std::string_view text, int timeout_ms) {
  return WaitFor([&] { return !ScreenContains(text); }, "no more \"" + std::string(text) + "\"",
                 timeout_ms);
}

std::string PtySession::Text(int x, int y, int len) const {
  std::string out;
  for (int c = x; c < x + len && c <= cols_; ++c) runtime::AppendUtf8(out, Cell(c, y).ch);
  return out;
}

std::string PtySession::Row(int y) const {
  std::string out = Text(1, y, cols_);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A character in the last column is taken to mean the text goes on. At 80 columns a text of 100
// characters comes back as one string from two rows.
std::string PtySession::Line(int y) const {
  std::string out;
  for (; y <= rows_; ++y) {
    out += Row(y);
    if (Cell(cols_, y).ch == U' ') break;  // ends before the last column
  }
  return out;
}

ScreenCell PtySession::Cell(int x, int y) const {
  ScreenCell out;
  if (x < 1 || y < 1 || x > cols_ || y > rows_) return out;
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
  out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  int fg = PcColour(vt_, c.fg, true);
  int bg = PcColour(vt_, c.bg, false);
  // Swapped before the bold step, so that brightening falls on the colour the text is shown in:
  // bold reversed 7 on 0 becomes 8 on 7.
  if (c.attrs.reverse) std::swap(fg, bg);
  out.bold = c.attrs.bold;
  // As xterm shows it: bold lifts the eight dark colours to bright ones.
  if (out.bold && fg >= 0 && fg < 8) fg += 8;
  out.fg = fg;
  out.bg = bg;
  out.blink = c.attrs.blink;
  return out;
}

bool PtySession::ScreenContains(std::string_view text) const {
  return FindRow(text) != 0;
}

int PtySession::FindRow(std::string_view text) const {
  for (int y = 1; y <= rows_; ++y)
    if (Row(y).find(text) != std::string::npos) return y;
  return 0;
}

std::string PtySession::Dump() const {
  std::ostringstream os;
  os << "screen " << cols_ << "x" << rows_ << (alt_screen_ ? " (alternate)" : "") << ":\n";
  for (int y = 1; y <= rows_; ++y) {
    os << (y < 10 ? " " : "") << y << "|" << Row(y) << "\n";
  }
  return os.str();
}

// cols_ and rows_ bound the cell readers, so they must change together with the emulator. The pty
// comes last, so the emulator has the new size before the program is told.
void PtySession::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  pty_->Resize(cols, rows);
}

// Nothing more will be read, so WaitExit then has only the status to wait for.
void PtySession::HangUp() {
  pty_->HangUp();
  eof_ = true;
}

// Once reaped, the pid may belong to another process, so no signal is sent.
void PtySession::Signal(int signo) {
  if (!status_) pty_->program().Signal(signo);
}

// Waits for the end of the output as well as the exit, so the final screen is complete. On a
// timeout the result is empty unless the exit was already seen; the program is not killed here.
std::optional<ExitStatus> PtySession::WaitExit(int timeout_ms) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!(status_ && eof_)) {
    int64_t left = MsLeft(deadline);
    if (left <= 0) break;
    Pump(static_cast<int>(std::min<int64_t>(left, 20)));
  }
  return status_;
}

std::optional<termios> PtySession::CurrentModes() const {
  return pty_->CurrentModes();
}

}  // namespace e2e
