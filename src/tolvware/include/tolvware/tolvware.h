// The door utility unit: the key helper, file and path helpers and the
// unit's start-up state, over the colour writer (tolvware/colour_writer.h)
// and the text and number helpers (tolvware/text.h), which need no keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tolvware/colour_writer.h"
#include "tolvware/text.h"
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

// The unit's process-wide state, under the unit's own names: the colour
// writer's, and what AInput and the unit's start-up keep.
struct TolvWare : ColourWriter {
  TolvWare(ui::TextScreen& s, ui::Keyboard& k) : ColourWriter(s), kbd(k) {}
  ui::Keyboard& kbd;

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
  bool last_key_scan = false;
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

// --- Key helper ----------------------------------------------------------
// Waits for a key (upper-cased a-z) that occurs in `s`; last_key_scan says
// whether it came as a scan code.
char AInput(TolvWare& tw, const std::string& s);

// --- File and path helpers -----------------------------------------------
bool Exist(const std::string& Filename);
int8_t DeleteFile(const std::string& Filename);
std::string AddBack(const std::string& DirName);
std::string NoBack(const std::string& s);
std::string DoorDir();
void AddText(const std::string& s, const std::string& TextFN, bool Kill);

}  // namespace tolvware
