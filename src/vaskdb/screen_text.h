// What the record screen shows of colour-coded text: the text is written
// through the record screen's own colour writer onto an in-memory screen,
// and the cells are read back, so the listing shows what the editor shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolvware/colour_writer.h"
#include "ui/text_screen.h"

namespace vaskdb {

class ScreenText {
 public:
  ScreenText();
  ScreenText(const ScreenText&) = delete;
  ScreenText& operator=(const ScreenText&) = delete;

  // The cells `text` shows when written with `codes` from column 1 of an
  // empty row 1 in light grey on black: up to where writing ended or the
  // last cell that shows something, whichever is further right.
  const std::vector<ui::Cell>& Row(const std::string& text,
                                   tolvware::Codes codes = tolvware::Codes::All);

  // The screen itself, for drawing several items at their positions.
  ui::TextScreen& screen() { return scr_; }
  tolvware::ColourWriter& writer() { return cw_; }
  // Row `y` up to its last non-blank cell.
  std::vector<ui::Cell> ScreenRow(int y) const;

 private:
  ui::TextScreen scr_;
  tolvware::ColourWriter cw_;
  std::vector<ui::Cell> row_;
};

}  // namespace vaskdb
