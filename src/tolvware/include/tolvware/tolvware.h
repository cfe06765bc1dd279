// The door utility unit: colour-code writer, text/number/key helpers, file
// and path helpers, and the unit's start-up state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace tolvware {

struct PromptRecord {
  uint8_t BoxColorLeft;
  uint8_t BoxColorRight;
  uint8_t PromptText;
  uint8_t PromptField;
  char PromptChar;
};

struct DateSet {
  uint8_t LastYearNextCentury;
  char dSeparator;
  char tSeparator;
};

struct FastSet {
  uint16_t StartMode;
};

// The unit's process-wide state, under the unit's own names.
struct TolvWare {
  TolvWare(ui::TextScreen& s, ui::Keyboard& k) : scr(s), kbd(k) {}
  ui::TextScreen& scr;
  ui::Keyboard& kbd;

  bool UseLordColors = false;
  bool Shadow = false;
  PromptRecord PromptRec{};
  std::array<std::string, 20> Cuss;  // slots 1..20 are [0..19]
  std::array<std::string, 10> HolDates;
  std::array<std::string, 10> HolNames;
  bool IsHoliday = false;
  uint8_t HolidayNum = 0;
  uint8_t Err = 0;
  char LastKey = 0;
  // LastKey arrived as a PC scan code, the second character of a key
  // without one (End is 0, 79: an O): the caller may refuse what only a
  // typed key should do.
  bool LastKeyScan = false;
  DateSet DateVars{};
  FastSet FastVars{};
};

// --- Unit start-up -------------------------------------------------------
// Runs InitUnit, the built-in words and ReadBadWords ("censor.dat" beside
// the program file, when it exists). A word list that exists but cannot be
// read throws runtime::RunError.
void StartUnit(TolvWare& tw);
// The same, with the program's directory given (tests).
void StartUnit(TolvWare& tw, const std::string& door_dir);
void InitUnit(TolvWare& tw);
void PromptColors(TolvWare& tw);
void DateDefaults(TolvWare& tw);
void ScreenDefaults(TolvWare& tw);
void ReadBadWords(TolvWare& tw, const std::string& path);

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
std::string KDC(TolvWare& tw, std::string S, Codes codes = Codes::All);
void Cwrite(TolvWare& tw, const std::string& s, Codes codes = Codes::All);
void Cwriteln(TolvWare& tw, const std::string& s, Codes codes = Codes::All);
void CWritelnC(TolvWare& tw, const std::string& s, Codes codes = Codes::All);
void CwriteXY(TolvWare& tw, uint8_t x, uint8_t y, const std::string& s, Codes codes = Codes::All);
void CwGotoXY(TolvWare& tw, uint8_t x, uint8_t y);
// What KDC would show of S with the same codes.
std::string NoColor(const TolvWare& tw, std::string S, Codes codes = Codes::All);
// NoColor on `S` itself: with room enough in `S`, nothing is allocated.
void NoColorInPlace(const TolvWare& tw, std::string& S, Codes codes = Codes::All);
// Whether `S` holds anything NoColor would remove: when not, NoColor gives
// `S` back as it is (cut to 255 characters).
bool HasColorCodes(const TolvWare& tw, std::string_view S);
void SetColor(TolvWare& tw, const std::string& Color);
uint8_t H2N(char Hex);

// --- Text, number and key helpers ----------------------------------------
// Waits for a key (upper-cased a-z) that occurs in `s`; LastKeyScan says
// whether it came as a scan code.
char AInput(TolvWare& tw, const std::string& s);
std::string Replicate(uint8_t N, char Character);
std::string Comma(int32_t FS);
// The digits in groups of three and the sign before them: -1,234, never
// -,123. Comma on 64 bits, for magnitudes no 32-bit value holds.
std::string GroupedDigits(int64_t n);
std::string s2u(std::string s);
std::string N2S(int32_t n);
int32_t S2N(const std::string& I);

// --- File and path helpers -----------------------------------------------
bool Exist(const std::string& Filename);
int8_t DeleteFile(const std::string& Filename);
std::string AddBack(const std::string& DirName);
std::string NoBack(const std::string& s);
std::string DoorDir();
void AddText(const std::string& s, const std::string& TextFN, bool Kill);

}  // namespace tolvware
