// The unit's start-up: default settings, the holiday table and the word
// list (three built-in words and up to seven from "censor.dat").
#include <cstddef>
#include <iterator>
#include <string>

#include "runtime/files.h"
#include "runtime/pstring.h"
#include "tolvware/tolvware.h"

namespace tolvware {
namespace {

constexpr const char* kWordListName = "censor.dat";
constexpr const char* kBuiltInWords[] = {"FUCK", "SHIT", "CUNT"};
constexpr std::size_t kFirstListSlot = 3;  // slot 4: the first one read from the file
constexpr std::size_t kLastListSlot = 9;   // slot 10
constexpr std::size_t kWordCapacity = 10;

}  // namespace

void PromptColors(TolvWare& tw) {
  tw.PromptRec = PromptRecord{0x30, 0x3F, 0x3F, 0x1F, '.'};
}

void DateDefaults(TolvWare& tw) {
  tw.DateVars = DateSet{20, '/', ':'};
}

void ScreenDefaults(TolvWare& tw) {
  tw.FastVars.StartMode = tw.scr.Mode();
}

void InitUnit(TolvWare& tw) {
  PromptColors(tw);
  DateDefaults(tw);
  ScreenDefaults(tw);
  tw.UseLordColors = false;
  tw.Shadow = true;
  tw.IsHoliday = false;
  tw.HolidayNum = 0;
  tw.Err = 0;
  for (std::string& d : tw.HolDates) d.clear();
  for (std::string& n : tw.HolNames) n.clear();
}

// Up to seven lines into slots 4-10, the first ten characters of each. The
// first slot is read even from an empty file (and stays empty then); a
// character 26 ends the file like its physical end.
void ReadBadWords(TolvWare& tw, const std::string& path) {
  runtime::TextFile f;
  f.Reset(path);
  std::size_t n = kFirstListSlot;
  for (;;) {
    std::string line;
    f.ReadLn(line);
    tw.Cuss[n] = runtime::Cap(line, kWordCapacity);
    if (f.Eof() || n == kLastListSlot) break;
    ++n;
  }
  f.Close();
}

void StartUnit(TolvWare& tw, const std::string& door_dir) {
  InitUnit(tw);
  for (std::string& w : tw.Cuss) w.clear();
  for (std::size_t i = 0; i < std::size(kBuiltInWords); ++i) tw.Cuss[i] = kBuiltInWords[i];
  const std::string name = runtime::Cap(AddBack(door_dir) + kWordListName);
  if (Exist(name)) ReadBadWords(tw, name);
}

void StartUnit(TolvWare& tw) {
  StartUnit(tw, DoorDir());
}

}  // namespace tolvware
