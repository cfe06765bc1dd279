// The terminal's key stream: waits for input without burning the processor,
// lets curses name the keys its terminal description knows, and hands the
// rest to the key decoder.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "runtime/signals.h"
#include "terminal_posix.h"

namespace ui {
namespace {

// A terminal that reports input again and again but yields none has hung up.
constexpr int kMaxEmptyReads = 50;
// Input read in one go; the rest waits for the next call.
constexpr int kMaxBatch = 512;

// Keys curses decodes, as PC scan codes. The shifted editing keys are the
// same keys on the PC.
struct KeyEntry {
  int code;
  uint8_t scan;
};
const KeyEntry kCursesKeys[] = {
    {KEY_UP, scan::kUp},       {KEY_DOWN, scan::kDown},     {KEY_LEFT, scan::kLeft},
    {KEY_RIGHT, scan::kRight}, {KEY_HOME, scan::kHome},     {KEY_END, scan::kEnd},
    {KEY_PPAGE, scan::kPgUp},  {KEY_NPAGE, scan::kPgDn},    {KEY_IC, scan::kIns},
    {KEY_DC, scan::kDel},      {KEY_BTAB, scan::kShiftTab}, {KEY_SR, scan::kUp},
    {KEY_SF, scan::kDown},     {KEY_SLEFT, scan::kLeft},    {KEY_SRIGHT, scan::kRight},
    {KEY_SHOME, scan::kHome},  {KEY_SEND, scan::kEnd},      {KEY_SPREVIOUS, scan::kPgUp},
    {KEY_SNEXT, scan::kPgDn},  {KEY_SIC, scan::kIns},       {KEY_SDC, scan::kDel},
    {KEY_A1, scan::kHome},     {KEY_A3, scan::kPgUp},       {KEY_C1, scan::kEnd},
    {KEY_C3, scan::kPgDn},
};

// The signals a wait must not miss: those that end the program, and the
// resize. They stay blocked while input is read and are let through only
// inside ppoll, so one that arrives just before the wait still ends it.
class WaitSignals {
 public:
  WaitSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : runtime::kEndingSignals) sigaddset(&set, s);
    sigaddset(&set, SIGWINCH);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~WaitSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;
  const sigset_t* old() const { return &old_; }

 private:
  sigset_t old_;
};

}  // namespace

void Terminal::Impl::OnCursesKey(int code) {
  if (code == KEY_RESIZE) {
    OnResize();
    return;
  }
  if (code == KEY_ENTER) return decoder.FeedChar('\r');
  if (code == KEY_BACKSPACE) return decoder.FeedChar(0x08);
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return decoder.FeedScan(static_cast<uint8_t>(scan::kF1 + (code - KEY_F(1))));
  }
  // Shift+F1..F10 are F13..F22 in the xterm descriptions.
  if (code >= KEY_F(13) && code <= KEY_F(22)) {
    return decoder.FeedScan(static_cast<uint8_t>(scan::kShiftF1 + (code - KEY_F(13))));
  }
  for (const auto& e : kCursesKeys) {
    if (e.code == code) return decoder.FeedScan(e.scan);
  }
  decoder.Flush();  // a key the PC lacks; an ESC before it stood alone
}

bool Terminal::Impl::Drain() {
  bool got = false;
  for (int i = 0; i < kMaxBatch; ++i) {
    wint_t wc = 0;
    const int r = wget_wch(stdscr, &wc);
    if (r == ERR) break;
    got = true;
    if (r == KEY_CODE_YES) {
      OnCursesKey(static_cast<int>(wc));
    } else {
      decoder.FeedChar(static_cast<char32_t>(wc));
    }
  }
  for (int n = decoder.TakeRefused(); n > 0; --n) screen.Beep();
  return got;
}

bool Terminal::Impl::Pump(int wait_ms) {
  if (!active) return false;
  WaitSignals blocked;
  // curses may hold input already read (the rest of a sequence it did not
  // know), which poll cannot see: take that first.
  if (Drain()) {
    empty_reads = 0;
    return true;
  }
  if (wait_ms == 0 || runtime::PendingSignal() != 0) return false;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  timespec ts{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
  const int r = ppoll(&pfd, 1, wait_ms < 0 ? nullptr : &ts, blocked.old());
  if (r <= 0) return false;  // timeout, or a signal (EINTR): the caller looks
  if (Drain()) {
    empty_reads = 0;
    return true;
  }
  if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || ++empty_reads > kMaxEmptyReads) {
    throw runtime::Signalled{SIGHUP};
  }
  return false;
}

}  // namespace ui
