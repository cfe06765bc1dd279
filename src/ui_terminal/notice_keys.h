// What both terminals share of the notice that asks for a larger window.
#pragma once

#include "ui/key_decoder.h"

namespace ui {

// The keys typed while the window is too small: Q quits (QuitFromNotice),
// the rest are dropped. Only what was typed while the notice was up
// counts: a key typed for the screen before the window shrank is dropped
// with the rest.
void TakeNoticeKeys(KeyDecoder& decoder, bool notice_shown);

}  // namespace ui
