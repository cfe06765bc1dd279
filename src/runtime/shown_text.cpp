#include "runtime/shown_text.h"

#include "runtime/cp437.h"

namespace runtime {

std::string ShownText(std::string_view text, Controls how) {
  if (how == Controls::Glyphs) return NameForMessage(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      // A terminal in UTF-8 takes U+0080-U+009F as C1 controls: U+009B is CSI.
      out += '?';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace runtime
