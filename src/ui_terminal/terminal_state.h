// What the terminal (terminal_posix.h) and the Windows console
// (terminal_windows.h) both hold and do, written once over either's Impl:
// the frames they show, the beeps they ring and the key stream they read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "notice_keys.h"
#include "runtime/signals.h"
#include "ui/frame_writer.h"
#include "ui/key_decoder.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace ui {

// Impl derives from TerminalState<Impl> and gives TooSmall, OnResize,
// Refresh, Send and Pump, and kFollowUpMs: how long a pending ESC waits for
// what may follow it.
template <class Impl>
struct TerminalState {
  // The key stream of the terminal.
  class Keys final : public Keyboard {
   public:
    explicit Keys(Impl& t) : t_(t) {}
    uint8_t ReadKey() override;
    bool KeyPressed() override;
    int PeekKey() override;
    void Present() override { t_.Refresh(); }
    void Redraw() override { t_.RedrawAll(); }

   private:
    Impl& t_;
  };

  explicit TerminalState(TextScreen& s) : screen(s) {}

  // Ctrl-L: what the terminal shows is unknown (another program may have
  // written there); it is forgotten as after a resize and every cell sent
  // now, and the notice, if it is up, is drawn again.
  void RedrawAll();
  // While the terminal is too small, keys are typed blind and dropped; Q
  // typed on the notice throws QuitFromNotice.
  void TakeBlindKeys();
  // The beeps made since the last were rung, a few at most.
  int TakeBells();
  // Sends the screen as a frame for a window of cols x rows, ringing `ring`
  // beeps with it.
  void ShowFrame(int cols, int rows, int ring);

  TextScreen& screen;
  bool active = false;
  // Something has been sent to the screen since start.
  bool drawn = false;

  // The frames: what the terminal shows.
  std::unique_ptr<FrameWriter> frame;
  bool frame_valid = false;  // false: the next frame starts from nothing
  int shown_beeps = 0;
  bool notice_shown = false;

  KeyDecoder decoder;

 private:
  // More beeps than this in one refresh are one burst anyway.
  static constexpr int kMaxBeepsPerRefresh = 3;

  Impl& Self() { return static_cast<Impl&>(*this); }
};

template <class Impl>
void TerminalState<Impl>::RedrawAll() {
  if (!active) return;
  Self().OnResize();
  Self().Refresh();
}

template <class Impl>
void TerminalState<Impl>::TakeBlindKeys() {
  if (active && Self().TooSmall()) TakeNoticeKeys(decoder, notice_shown);
}

template <class Impl>
int TerminalState<Impl>::TakeBells() {
  const int beeps = screen.Beeps();
  const int ring = std::min(std::max(beeps - shown_beeps, 0), kMaxBeepsPerRefresh);
  shown_beeps = beeps;
  return ring;
}

template <class Impl>
void TerminalState<Impl>::ShowFrame(int cols, int rows, int ring) {
  if (notice_shown) Self().OnResize();
  if (!frame_valid) {
    frame->Invalidate(cols, rows);
    frame_valid = true;
  }
  frame->Ring(ring);
  frame->Show(screen, [this](const std::string& bytes) {
    drawn = true;
    Self().Send(bytes);
  });
}

template <class Impl>
uint8_t TerminalState<Impl>::Keys::ReadKey() {
  for (;;) {
    runtime::ThrowIfSignalled();
    t_.TakeBlindKeys();
    // A key typed ahead is answered before the screen is brought up to
    // date, which it is once the keys run out: typing "250" at a dialog
    // sends one frame, not three. Not while the window is too small, where
    // the notice must be up before any key is taken. So a dialog answered
    // from keys typed ahead is never drawn, and what it starts (a search's
    // walk) shows nothing new until it next reads a key.
    if (t_.decoder.HasKey() && t_.active && !t_.TooSmall()) return t_.decoder.TakeKey();
    t_.Refresh();
    if (t_.decoder.HasKey()) return t_.decoder.TakeKey();
    if (!t_.active) throw std::logic_error("key read after the terminal was given back");
    if (t_.decoder.Pending()) {
      if (!t_.Pump(Impl::kFollowUpMs) && runtime::PendingSignal() == 0) t_.decoder.Flush();
    } else {
      t_.Pump(-1);
    }
  }
}

template <class Impl>
bool TerminalState<Impl>::Keys::KeyPressed() {
  if (!t_.decoder.HasKey()) t_.Pump(0);
  t_.TakeBlindKeys();
  // A pending ESC is at least an Escape key.
  return t_.decoder.HasKey() || t_.decoder.Pending();
}

template <class Impl>
int TerminalState<Impl>::Keys::PeekKey() {
  if (!KeyPressed()) return -1;
  // An ESC alone is an Escape key once the follow-up wait has passed with
  // nothing after it: wait that long, once, rather than never see it.
  if (!t_.decoder.HasKey() && !t_.Pump(Impl::kFollowUpMs) && runtime::PendingSignal() == 0)
    t_.decoder.Flush();
  return t_.decoder.HasKey() ? t_.decoder.PeekKey() : -1;
}

}  // namespace ui
