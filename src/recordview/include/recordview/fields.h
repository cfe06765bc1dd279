// The record screen's side of each field: where and how the screen shows it.
// The record's own facts (offset, storage, limits) are in playerdb/record.h;
// the keys and dialogs that edit a field are the editor's.
#pragma once

#include <array>
#include <cstdint>

#include "playerdb/record.h"

namespace recordview {

using playerdb::Fld;

// How Get shows a value.
enum class Rule : uint8_t {
  Name,           // colour code + the stored name
  Plain,          // "`@" + number
  Small,          // "`#None" or "`$" + number
  Grouped,        // "`#None" or "`$" + Comma(value)
  GroupedNumber,  // "`$" + Comma(value), 0 shown as 0
  YesNo,          // "`#Nope!" or "`0Yes! "
  Magnitude,      // Wisdom: "`$" + value, or "`0" + magnitude when negative
};

struct ScreenField {
  Fld fld;
  Rule rule;
  // The label is written at (label_col, row), the value starts at
  // value_col; `line_end` says whether the item ends its line.
  uint8_t row, label_col, value_col;
  bool line_end;
  const char* label;

  const playerdb::FieldLayout& layout() const { return playerdb::FieldOf(fld); }
};

// The 28 fields in the order the screen writes them.
extern const std::array<ScreenField, playerdb::kFieldCount> kScreenFields;
// The label of row 18 when Wisdom is above 0 (kScreenFields holds the Loss one).
extern const char* const kWisdomGainLabel;

// The screen's row of field `f`.
const ScreenField& ScreenFieldOf(Fld f);

}  // namespace recordview
