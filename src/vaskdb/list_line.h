// The list's line for people: number, real name and LORD name in columns,
// the names as the record screen shows them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "playerdb/record.h"
#include "ui/text_screen.h"
#include "vaskdb/encoding.h"

namespace vaskdb {

// A name written as the record screen writes it, straight into cells: the
// game's backtick codes become tilde codes as the colour writer makes them,
// and of the tilde codes only the colours act, as in any name (a tilde
// before another letter is dropped, that letter shown). The colour writer
// on a text screen gives the same cells; the tests hold the two together.
class NameCells {
 public:
  NameCells();
  // The cells `text` shows written in attribute `attr`, in cells(); returns
  // how many, and leaves in `attr` the attribute in force at the end. A text
  // is cut at 255 characters, as every text is.
  std::size_t Decode(std::string_view text, uint8_t& attr);
  const ui::Cell* cells() const { return cells_.data(); }

 private:
  // Backtick codes as tilde codes: the colour writer's own translation,
  // and for a text short enough that it cannot pass 255 characters on the
  // way, the same in one pass.
  std::size_t Translate(std::string_view text);

  // What a backtick does to the character after it.
  enum class Tick : uint8_t { Drop, Blank, Colour };
  std::array<Tick, 256> tick_{};
  std::array<char, 256> tick_colour_{};  // for Colour: the foreground digit
  bool one_pass_ = true;                 // false if the writer's translation is not as known
  std::string buf_;
  // Translated backtick codes at most double a text of 255 characters.
  std::array<char, 2 * 256> text_;
  std::array<ui::Cell, 2 * 256> cells_;
};

// `ansi` writes a bulletin's lines (bulletin.h): CP437 with the
// colours as ANSI-BBS codes, each code only where the colour changes, from
// line to line too, lines cut before column 80, CR LF line ends; otherwise
// plain text in `enc`.
class ListLine {
 public:
  ListLine(const Encoding& enc, bool ansi);
  void Append(std::string& out, uint64_t number, const playerdb::Potions_Info& r);
  // After the last line: the terminal back to light grey on black.
  void Finish(std::string& out);

 private:
  struct NameField {
    playerdb::Fld fld;
    uint8_t attr;  // the colour the record screen gives the name first
  };
  // Puts the cells at `p`; `keep` moves past each one that shows something.
  char* PutCells(char* p, const ui::Cell* cells, std::size_t n, char*& keep);
  char* PutBlanks(char* p, std::size_t n);

  const Encoding& enc_;
  bool ansi_;
  NameCells name_;  // before the fields: it finds their first colours
  NameField real_, lord_;
  // In ANSI: the attribute the terminal shows, and the one it shows at the
  // end of what is kept of the line; the columns written.
  int shown_ = -1;
  int kept_ = -1;
  std::size_t columns_ = 0;
  // A line: at most 95 cells, each a character of up to MB_LEN_MAX bytes,
  // or in ANSI one byte and a colour code.
  std::array<char, 4096> line_;
};

}  // namespace vaskdb
