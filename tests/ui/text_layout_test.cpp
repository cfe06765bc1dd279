/*
 * Runs WrapWords over a table of texts and widths and compares the whole list of lines returned.
 */
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// A word wider than the line starts on a line of its own: "a bcdefg" at width 3 gives a, bcd, efg.
TEST(WrapWords, BreaksAtBlanksAndCutsWordsWiderThanTheLine) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* text;
    int width;
    Lines lines;
  } cases[] = {
      {"", 10, {}},
      {"one two", 10, {"one two"}},
      {"ab cd", 5, {"ab cd"}},
      {"ab cd", 4, {"ab", "cd"}},
      {"one two three", 7, {"one two", "three"}},
      {"abcdefgh ij", 3, {"abc", "def", "gh", "ij"}},
      {"a bcdefg", 3, {"a", "bcd", "efg"}},
      {"abc", 1, {"a", "b", "c"}},
      {"ab", 0, {"a", "b"}},  // no room at all: one column all the same
  };
  for (const auto& c : cases)
    EXPECT_EQ(WrapWords(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

}  // namespace
}  // namespace ui
