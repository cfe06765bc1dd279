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
  // The cells `text` shows written in attribute `attr`, in cells(); returns
  // how many, and leaves in `attr` the attribute in force at the end. A text
  // is cut at 255 characters, as every text is.
  std::size_t Decode(std::string_view text, uint8_t& attr);
  const ui::Cell* cells() const { return cells_.data(); }

 private:
  std::string buf_;
  // Translated backtick codes at most double a text of 255 characters.
  std::array<ui::Cell, 2 * 256> cells_;
};

// `ansi` writes CP437 with the colours as ANSI SGR codes and CR LF line
// ends, as bulletins are; otherwise plain text in `enc`.
class ListLine {
 public:
  ListLine(const Encoding& enc, bool ansi);
  void Append(std::string& out, uint64_t number, const playerdb::Potions_Info& r);

 private:
  struct NameField {
    playerdb::Fld fld;
    uint8_t attr;  // the colour the record screen gives the name first
  };
  // Appends the cells; `keep` moves past each one that shows something.
  void AppendCells(std::string& out, const ui::Cell* cells, std::size_t n, std::size_t& keep);
  void AppendBlanks(std::string& out, std::size_t n);

  const Encoding& enc_;
  bool ansi_;
  NameCells name_;  // before the fields: it finds their first colours
  NameField real_, lord_;
  int shown_ = -1;  // the attribute the last SGR code set, in ANSI
};

}  // namespace vaskdb
