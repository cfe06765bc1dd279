/*
 * Turns typed text into field values and judges them: NumberFromText reads a number without
 * holding it against the field's range, Fits then judges the finished value, and Takes words what
 * the field accepts for a refusal message.
 */
#include "vaskdb/field_rule.h"

#include "runtime/number.h"
#include "runtime/pstring.h"

namespace vaskdb {

using playerdb::FieldLayout;
using playerdb::Kind;

bool NameFits(const FieldLayout& d, std::string_view cp437) {
  if (!InLimits(d, static_cast<int64_t>(cp437.size()))) return false;
  for (char c : cp437)
    if (!IsNameByte(static_cast<uint8_t>(c))) return false;
  return true;
}

std::optional<int64_t> NumberFromText(const FieldLayout& d, std::string_view text) {
  if (d.kind == Kind::Flag) {
    if (runtime::SameIgnoringCase(text, "yes")) return 1;
    if (runtime::SameIgnoringCase(text, "no")) return 0;
  }
  return runtime::TypedNumber(text);
}

// A display-only field refuses a value even when it lies inside the limits.
bool Fits(const FieldLayout& d, const playerdb::Value& v) {
  if (!d.editable) return false;
  return d.kind == Kind::Str ? NameFits(d, v.str) : InLimits(d, v.num);
}

std::string Takes(const FieldLayout& d) {
  switch (d.kind) {
    case Kind::Str:
      return "a name of at most " + std::to_string(d.cap) + " characters in CP437";
    case Kind::Flag:
      return "0, 1, yes or no";
    default:
      return "a whole number from " + std::to_string(d.lo) + " to " + std::to_string(d.hi);
  }
}

}  // namespace vaskdb
