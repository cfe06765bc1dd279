/*
 * Checks values against a field's FieldLayout and words the refusals. Names are judged by length
 * and by byte, numbers by limits alone. NumberFromText only converts; the limits are left to Fits.
 */
#include "playerdb/field_rule.h"

#include <cstdio>

#include "runtime/cp437.h"
#include "runtime/number.h"
#include "runtime/pstring.h"

namespace playerdb {

bool NameFits(const FieldLayout& d, std::string_view cp437) {
  if (!InLimits(d, static_cast<int64_t>(cp437.size()))) return false;
  for (char c : cp437)
    if (!IsNameByte(static_cast<uint8_t>(c))) return false;
  return true;
}

std::optional<int64_t> NumberFromText(const FieldLayout& d, std::string_view text) {
  // Only a flag takes words: "Yes" gives 1 and "FALSE" gives 0, while "1" matches none and goes on
  // to TypedNumber.
  if (d.kind == Kind::Flag) {
    for (const char* word : {"yes", "true"})
      if (runtime::SameIgnoringCase(text, word)) return 1;
    for (const char* word : {"no", "false"})
      if (runtime::SameIgnoringCase(text, word)) return 0;
  }
  return runtime::TypedNumber(text);
}

std::string NameRefusal(const FieldLayout& d, std::string_view cp437) {
  // Bytes come before length, so an overlong name with a control byte is refused for the byte; an
  // empty result means that NameFits holds.
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (IsNameByte(b)) continue;
    if (b == 0) return "a NUL in a name";
    char why[64];
    std::snprintf(why, sizeof why, "U+%04X, CP437's control byte 0x%02X, in a name",
                  static_cast<unsigned>(runtime::Cp437ToUnicode(b)), b);
    return why;
  }
  if (!InLimits(d, static_cast<int64_t>(cp437.size())))
    return "it has " + std::to_string(cp437.size()) + " characters";
  return "";
}

bool Fits(const FieldLayout& d, const Value& v) {
  // A field that is not editable refuses even a value within its limits.
  if (!d.editable) return false;
  return d.kind == Kind::Str ? NameFits(d, v.str) : InLimits(d, v.num);
}

std::string Takes(const FieldLayout& d) {
  switch (d.kind) {
    case Kind::Str:
      return "a name of at most " + std::to_string(d.cap) + " characters in CP437";
    case Kind::Flag:
      return "0, 1, yes, no, true or false";
    default:
      return "a whole number from " + std::to_string(d.lo) + " to " + std::to_string(d.hi);
  }
}

}  // namespace playerdb
