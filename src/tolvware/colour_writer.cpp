// The colour writer: tilde codes (the unit's own) and backtick codes (the
// LORD game's, translated to tilde codes while UseLordColors is on).
//
// A code cut short by the end of its text (a trailing tilde and B, a tilde,
// C and one digit, a trailing backtick...) is removed with whatever of it is
// present and changes nothing: the characters it would read are not there.
#include "tolvware/colour_writer.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "runtime/number.h"
#include "runtime/pstring.h"
#include "tolvware/text.h"

namespace tolvware {

using runtime::UpCase;
namespace {

constexpr char kTilde = '~';
constexpr char kBacktick = '`';

// ----- Tilde codes ---------------------------------------------------------

// `args` holds the code's argument characters, all of them present.
using TildeAction = void (*)(ColourWriter& tw, const std::string& args);

struct TildeCode {
  char letter;         // upper case
  std::size_t length;  // characters the code takes, tilde included
  TildeAction apply;
  bool colour;  // only colours: allowed in a name
};

void DoBackground(ColourWriter& tw, const std::string& args) {
  tw.scr.SetAttr(WithBackground(tw.scr.Attr(), args[0]));
}

void DoColour(ColourWriter& tw, const std::string& args) {
  SetColor(tw, args);
}

void DoForeground(ColourWriter& tw, const std::string& args) {
  tw.scr.SetAttr(WithForeground(tw.scr.Attr(), args[0]));
}

void DoClearScreen(ColourWriter& tw, const std::string&) {
  tw.scr.ClrScr();
}

// The screen ignores positions outside it: 00, 99 and non-numbers (0) stay put.
void DoColumn(ColourWriter& tw, const std::string& args) {
  tw.scr.GotoXY(S2N(args), tw.scr.WhereY());
}

void DoRow(ColourWriter& tw, const std::string& args) {
  tw.scr.GotoXY(tw.scr.WhereX(), S2N(args));
}

void DoClearToEol(ColourWriter& tw, const std::string&) {
  tw.scr.ClrEol();
}

constexpr TildeCode kTildeCodes[] = {
    {'B', 3, DoBackground, true},   {'C', 4, DoColour, true},  {'F', 3, DoForeground, true},
    {'W', 2, DoClearScreen, false}, {'X', 4, DoColumn, false}, {'Y', 4, DoRow, false},
    {'Z', 2, DoClearToEol, false},
};

// The code that starts with the tilde at S[p], or nullptr when the tilde
// stands before any other character (or at the end), or before a code that
// `codes` does not allow: then it goes alone.
const TildeCode* CodeAt(const std::string& S, std::size_t p, Codes codes) {
  if (p + 1 >= S.size()) return nullptr;
  const char letter = UpCase(S[p + 1]);
  for (const TildeCode& code : kTildeCodes) {
    if (code.letter != letter) continue;
    return codes == Codes::All || code.colour ? &code : nullptr;
  }
  return nullptr;
}

std::size_t CodeLength(const std::string& S, std::size_t p, Codes codes) {
  const TildeCode* code = CodeAt(S, p, codes);
  return code ? code->length : 1;
}

// ----- Backtick codes ------------------------------------------------------

struct BacktickColour {
  char code;      // the character after the backtick, upper case
  char fg_digit;  // the foreground of the "~C0f" it becomes
};

constexpr BacktickColour kBacktickColours[] = {
    {'1', '1'}, {'2', '2'}, {'3', '3'}, {'4', '4'}, {'5', '5'}, {'6', '6'}, {'7', '7'}, {'8', '8'},
    {'9', '9'}, {'0', 'A'}, {'!', 'B'}, {'@', 'C'}, {'#', 'D'}, {'$', 'E'}, {'%', 'F'},
};

// The backtick code that drops itself and its letter.
constexpr char kBacktickBlank = 'B';

char ForegroundFor(char code) {
  for (const BacktickColour& c : kBacktickColours) {
    if (c.code == code) return c.fg_digit;
  }
  return 0;
}

}  // namespace

uint8_t H2N(char Hex) {
  const int d = runtime::HexDigit(Hex);
  return static_cast<uint8_t>(d < 0 ? 0 : d);
}

// A code shorter than two characters is never written by this program; it
// leaves the colour as it is.
void SetColor(ColourWriter& tw, const std::string& Color) {
  if (Color.size() < 2) return;
  tw.scr.SetAttr(ColourAttr(Color[0], Color[1]));
}

uint8_t WithBackground(uint8_t attr, char h) {
  return static_cast<uint8_t>((attr & 0x8F) | ((H2N(h) & 7) << 4));
}

uint8_t ColourAttr(char b, char f) {
  const uint8_t bg = H2N(b), fg = H2N(f);
  return bg >= 8 ? ui::MakeAttr(fg, bg - 8, true) : ui::MakeAttr(fg, bg, false);
}

uint8_t WithForeground(uint8_t attr, char h) {
  return static_cast<uint8_t>((attr & 0x70) | H2N(h));
}

std::string Lord2KDC(std::string S) {
  Lord2KDCInPlace(S);
  return S;
}

// In place, so that a caller with a buffer of room enough (a search over
// many names) allocates nothing.
void Lord2KDCInPlace(std::string& S) {
  if (S.size() > runtime::kMaxString) S.resize(runtime::kMaxString);
  // Everything before the backtick just handled is free of backticks, and
  // the inserted codes hold none, so each search can start where the last
  // one ended and still finds the first backtick of the text.
  std::size_t from = 0;
  std::size_t p;
  while ((p = S.find(kBacktick, from)) != std::string::npos) {
    if (p + 1 >= S.size()) {  // a trailing backtick: removed, no colour
      S.erase(p, 1);
      break;
    }
    const char code = UpCase(S[p + 1]);
    if (const char fg = ForegroundFor(code)) {
      const char code4[] = {kTilde, 'C', '0', fg};
      S.replace(p, 2, code4, sizeof code4);
      // Each colour code grows the text by two; what passes 255 is lost.
      if (S.size() > runtime::kMaxString) S.resize(runtime::kMaxString);
      from = p + 4;
    } else if (code == kBacktickBlank) {
      S.erase(p, 2);
      from = p;
    } else {
      // Only the backtick goes; the next character is text, or, if it is a
      // backtick, starts a code of its own.
      S.erase(p, 1);
      from = p;
    }
  }
}

std::string KDC(ColourWriter& tw, std::string S, Codes codes) {
  S = runtime::Cap(std::move(S));
  if (tw.UseLordColors) S = Lord2KDC(std::move(S));
  if (S.find(kTilde) == std::string::npos) return S;  // the caller writes it plain

  std::size_t i = 0;
  while (i < S.size()) {
    if (S[i] != kTilde) {
      tw.scr.Write(static_cast<uint8_t>(S[i]));
      ++i;
      continue;
    }
    const TildeCode* code = CodeAt(S, i, codes);
    if (code == nullptr) {  // the tilde alone is dropped
      ++i;
      continue;
    }
    const std::size_t present = S.size() - i;
    if (present >= code->length) code->apply(tw, S.substr(i + 2, code->length - 2));
    i += std::min(code->length, present);
  }
  return std::string();
}

std::string NoColor(const ColourWriter& tw, std::string S, Codes codes) {
  NoColorInPlace(tw, S, codes);
  return S;
}

void NoColorInPlace(const ColourWriter& tw, std::string& S, Codes codes) {
  if (S.size() > runtime::kMaxString) S.resize(runtime::kMaxString);
  if (tw.UseLordColors) Lord2KDCInPlace(S);
  std::size_t p;
  std::size_t from = 0;  // nothing before the last code removed is a tilde
  while ((p = S.find(kTilde, from)) != std::string::npos) {
    S.erase(p, CodeLength(S, p, codes));
    from = p;
  }
}

bool HasColorCodes(const ColourWriter& tw, std::string_view S) {
  return S.find(kTilde) != std::string_view::npos ||
         (tw.UseLordColors && S.find(kBacktick) != std::string_view::npos);
}

void Cwrite(ColourWriter& tw, const std::string& s, Codes codes) {
  tw.scr.Write(KDC(tw, s, codes));
}

void Cwriteln(ColourWriter& tw, const std::string& s, Codes codes) {
  Cwrite(tw, s, codes);
  tw.scr.NewLine();
}

// Centred on column 40 of the 80-column screen. With 80 or more visible
// characters the column is 0 or less, which the screen ignores.
void CWritelnC(ColourWriter& tw, const std::string& s, Codes codes) {
  const int w = static_cast<int>(NoColor(tw, s, codes).size());
  tw.scr.GotoXY(40 - w / 2, tw.scr.WhereY());
  Cwriteln(tw, s, codes);
}

void CwriteXY(ColourWriter& tw, uint8_t x, uint8_t y, const std::string& s, Codes codes) {
  CwGotoXY(tw, x, y);
  Cwrite(tw, s, codes);
}

void CwGotoXY(ColourWriter& tw, uint8_t x, uint8_t y) {
  tw.scr.GotoXY(x, y);
}

}  // namespace tolvware
