// What a field takes: the one rule behind vaskdb's set, import and check and
// the editor's name dialog, so that they never disagree on a limit, a
// spelling or a name's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "playerdb/json.h"
#include "playerdb/record.h"

namespace playerdb {

// Within the field's limits: a number's or flag's lo..hi, a name's length
// 0..its capacity (the table gives names those limits too).
constexpr bool InLimits(const FieldLayout& d, int64_t v) {
  return v >= d.lo && v <= d.hi;
}

// A byte a name may hold, typed in the editor's name dialog or written by
// vaskdb: a byte below 0x20 would read as a control key.
constexpr bool IsNameByte(uint8_t b) {
  return b >= 0x20;
}

// A name's CP437 bytes: within its capacity, every byte a name byte.
bool NameFits(const FieldLayout& d, std::string_view cp437);

// The value of a number or flag field written as text: a whole number as
// the number dialog takes it (digits, a minus sign in front, no plus
// sign), and for a flag also yes, no, true or false in any letter case. Nothing when
// the text is neither; the limits are not applied here.
std::optional<int64_t> NumberFromText(const FieldLayout& d, std::string_view text);

// Why NameFits refuses a name, for messages: its first control byte
// ("U+263A, CP437's control byte 0x01, in a name") or its length ("it has
// 51 characters"); empty when it fits.
std::string NameRefusal(const FieldLayout& d, std::string_view cp437);

// Whether `v` may be written into the field: it is editable and the value
// fits (a name by NameFits, a number or flag by InLimits).
bool Fits(const FieldLayout& d, const Value& v);

// What a field takes, for messages: "a whole number from 0 to 32000".
std::string Takes(const FieldLayout& d);

}  // namespace playerdb
