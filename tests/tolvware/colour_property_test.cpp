// Random texts through the colour writer: NoColor is what the screen shows,
// nothing grows past 255 characters, and nothing breaks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support/scripted_keyboard.h"
#include "tolvware/tolvware.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

// Characters that make codes, arguments and text. Cursor-moving and clearing
// code letters (W, X, Y, Z) are left out of the first alphabet so that the
// visible characters land one after another from column 1 of row 1.
constexpr char kNoMoves[] = "~~~~``````BCFbcfQq0123456789AEaeg!@#$%^& .\x01\xB0\xDB\xFF";
constexpr char kEverything[] =
    "~~~~``````BCFWXYZbcfwxyzQq0123456789AEaeg!@#$%^& -+.\x01\xB0\xDB\xFF";

std::string RandomText(std::mt19937& rng, const char* alphabet, std::size_t alphabet_size) {
  std::uniform_int_distribution<std::size_t> length(0, 300);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet_size - 1);
  std::string s(length(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

// The first `n` cells of the screen in reading order.
std::string Cells(const ui::TextScreen& scr, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(
        static_cast<char>(scr.At(static_cast<int>(i % 80) + 1, static_cast<int>(i / 80) + 1).ch));
  }
  return out;
}

TEST(ColourProperty, NoColorIsExactlyWhatTheScreenShows) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomText(rng, kNoMoves, sizeof kNoMoves - 1);
    for (const bool lord : {false, true}) {
      ui::TextScreen scr;
      test_support::ScriptedKeyboard kbd;
      tolvware::TolvWare tw{scr, kbd};
      tw.UseLordColors = lord;
      const std::string visible = tolvware::NoColor(tw, text);
      ASSERT_LE(visible.size(), 255u) << text;
      // Fill the screen so that a cell left alone cannot pass for a blank.
      for (int y = 1; y <= 25; ++y) scr.PutText(1, y, std::string(80, '\x04'), 0x07);
      tolvware::Cwrite(tw, text);
      ASSERT_EQ(Cells(scr, visible.size()), visible) << text << (lord ? " (LORD)" : "");
      // The cursor stands right after them: nothing else was written.
      const std::size_t at = static_cast<std::size_t>((scr.WhereY() - 1) * 80 + scr.WhereX() - 1);
      ASSERT_EQ(at, visible.size()) << text;
      ASSERT_EQ(scr.At(static_cast<int>(at % 80) + 1, static_cast<int>(at / 80) + 1).ch, 0x04);
    }
  }
}

TEST(ColourProperty, AnyTextKeepsWithinLimitsAndTheScreen) {
  std::mt19937 rng(77);
  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  tolvware::TolvWare tw{scr, kbd};
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomText(rng, kEverything, sizeof kEverything - 1);
    for (const bool lord : {false, true}) {
      tw.UseLordColors = lord;
      const std::string translated = tolvware::Lord2KDC(text);
      ASSERT_LE(translated.size(), 255u);
      ASSERT_EQ(translated.find('`'), std::string::npos) << text;
      const std::string visible = tolvware::NoColor(tw, text);
      ASSERT_LE(visible.size(), 255u);
      ASSERT_EQ(visible.find('~'), std::string::npos) << text;
      // A second pass finds nothing left to remove.
      tw.UseLordColors = false;
      ASSERT_EQ(tolvware::NoColor(tw, visible), visible) << text;
      tw.UseLordColors = lord;

      const std::string plain = tolvware::KDC(tw, text);
      // Either everything went to the screen, or nothing did and the text
      // comes back whole for its caller.
      if (!plain.empty()) {
        ASSERT_EQ(plain, visible) << text;
      }
      tolvware::CWritelnC(tw, text);
      ASSERT_GE(scr.WhereX(), 1);
      ASSERT_LE(scr.WhereX(), 80);
      ASSERT_GE(scr.WhereY(), 1);
      ASSERT_LE(scr.WhereY(), 25);
      ASSERT_LE(tolvware::AddBack(text).size(), 255u);
      ASSERT_LE(tolvware::s2u(text).size(), 255u);
    }
  }
}

}  // namespace
