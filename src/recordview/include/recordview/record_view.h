// Drawing a record as the record screen shows it, onto any text screen
// through the colour writer: no keyboard, no dialog.
#pragma once

#include <cstdint>
#include <string>

#include "playerdb/record.h"
#include "recordview/fields.h"
#include "tolvware/colour_writer.h"

namespace recordview {

using playerdb::Potions_Info;

// What the record screen shows of field `f` of `r`: its colour code, then
// the value by the field's display rule.
std::string Get(const Potions_Info& r, Fld f);
// The codes Get's text of field `f` is written with: a name only colours.
tolvware::Codes ValueCodes(Fld f);
// The record number and count as the heading shows them ("n of m").
std::string RecordNumText(uint64_t shown, uint64_t count);
// The heading of row 2, before its centring.
std::string Heading(uint64_t shown, uint64_t count);

// Every field's label and value of `r` at its place (rows 4 to 18).
void WriteFields(tolvware::ColourWriter& cw, const Potions_Info& r);

// The whole record screen on a cleared screen: the title with `version`,
// record `shown` of `count` in the heading, the fields of `r`, the commands,
// `line_count` in the count line, and the footer, after which the cursor
// stands.
void WriteRecordScreen(tolvware::ColourWriter& cw, const std::string& version,
                       const Potions_Info& r, uint64_t shown, uint64_t count, uint64_t line_count);

}  // namespace recordview
