// Keys as the dialogs read them, and text cut into the lines of a box.
#include <algorithm>

#include "dialog_internal.h"

namespace ui::dialog {

// Ctrl-L is answered here, so that it redraws inside every dialog and no
// dialog sees it as a key.
Key ReadKey(Keyboard& kbd) {
  for (;;) {
    Key k;
    k.ch = kbd.ReadKey();
    if (k.ch == 0) k.scan = kbd.ReadKey();
    if (!k.IsChar(kCtrlL)) return k;
    kbd.Redraw();
  }
}

std::vector<std::string> SplitLines(std::string_view text, std::size_t max_lines,
                                    std::size_t max_width) {
  // A line wider than the box goes on over the next rows rather than losing
  // its end (a long database path, a long name in a question).
  std::vector<std::string> lines;
  if (max_width == 0) return lines;
  for (;;) {
    const auto bar = text.find('|');
    std::string_view line = text.substr(0, bar);
    do {
      if (lines.size() == max_lines) return lines;
      lines.emplace_back(line.substr(0, max_width));
      line.remove_prefix(std::min(line.size(), max_width));
    } while (!line.empty());
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return lines;
}

}  // namespace ui::dialog
