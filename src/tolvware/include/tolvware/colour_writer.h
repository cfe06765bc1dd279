// The door utility unit's colour writer: tilde codes and, while
// UseLordColors is on, the LORD game's backtick codes, written onto a text
// screen. It needs the screen and nothing more, so a record can be drawn
// where there is no keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/text_screen.h"

namespace tolvware {

// The colour writer's state: the screen, whose attribute is the current
// colour, and whether backtick codes count.
struct ColourWriter {
  explicit ColourWriter(ui::TextScreen& s) : scr(s) {}
  ui::TextScreen& scr;
  bool UseLordColors = false;
};

// --- Colour writer -------------------------------------------------------
// Which tilde codes a text may use. A player picks his own name, so in a
// name only the colour codes (~B, ~C, ~F) act: the codes that clear or move
// the cursor (~W, ~X, ~Y, ~Z) are dropped as a tilde before any other
// letter is, their letter and arguments shown as text. A name then writes
// only its own characters, one after another, and cannot put false values
// beside the labels around it.
enum class Codes : uint8_t { All, Name };

std::string Lord2KDC(std::string S);
void Lord2KDCInPlace(std::string& S);
std::string KDC(ColourWriter& tw, std::string S, Codes codes = Codes::All);
void Cwrite(ColourWriter& tw, const std::string& s, Codes codes = Codes::All);
void Cwriteln(ColourWriter& tw, const std::string& s, Codes codes = Codes::All);
void CWritelnC(ColourWriter& tw, const std::string& s, Codes codes = Codes::All);
void CwriteXY(ColourWriter& tw, uint8_t x, uint8_t y, const std::string& s,
              Codes codes = Codes::All);
void CwGotoXY(ColourWriter& tw, uint8_t x, uint8_t y);
// What KDC would show of S with the same codes.
std::string NoColor(const ColourWriter& tw, std::string S, Codes codes = Codes::All);
// NoColor on `S` itself: with room enough in `S`, nothing is allocated.
void NoColorInPlace(const ColourWriter& tw, std::string& S, Codes codes = Codes::All);
// Whether `S` holds anything NoColor would remove: when not, NoColor gives
// `S` back as it is (cut to 255 characters).
bool HasColorCodes(const ColourWriter& tw, std::string_view S);
void SetColor(ColourWriter& tw, const std::string& Color);
uint8_t H2N(char Hex);

// What a colour code makes of the attribute `attr`, for a writer of its own
// (the bulletin): ~Bh the background h mod 8, foreground and blink kept;
// ~Cbf background b (blinking from 8 on) and foreground f; ~Fh foreground
// h, blink off, background kept.
uint8_t WithBackground(uint8_t attr, char h);
uint8_t ColourAttr(char b, char f);
uint8_t WithForeground(uint8_t attr, char h);

}  // namespace tolvware
