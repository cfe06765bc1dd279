#include "notice_keys.h"

#include "ui_terminal/terminal.h"

namespace ui {

void TakeNoticeKeys(KeyDecoder& decoder, bool notice_shown) {
  while (notice_shown && decoder.HasKey()) {
    const uint8_t c = decoder.TakeKey();
    if (c == 0) {
      // A key without a character goes whole: Page Down's scan code
      // would read as Q.
      if (decoder.HasKey()) decoder.TakeKey();
    } else if (c == 'q' || c == 'Q') {
      decoder.Clear();
      throw QuitFromNotice{};
    }
  }
  decoder.Clear();
}

}  // namespace ui
