// Text laid out in lines for a screen of a given width.
#pragma once

#include <string>
#include <vector>

namespace ui {

// Breaks a text into lines of at most `width` columns at blanks; a word
// wider than that is cut over as many lines as it takes. A width below 1
// counts as 1.
std::vector<std::string> WrapWords(const std::string& text, int width);

}  // namespace ui
