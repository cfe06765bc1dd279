#include "vaskdb/check.h"

#include <string>
#include <utility>

#include "vaskdb/field_rule.h"

namespace vaskdb {

namespace {

// For a name, `v` is its length byte, whose limits are 0..capacity. A
// display-only field has no editor, so no limits to keep.
constexpr bool Sound(const playerdb::FieldLayout& d, int32_t v) {
  return !d.editable || InLimits(d, v);
}

std::string Problem(const playerdb::FieldLayout& d, int32_t v) {
  using playerdb::Kind;
  const std::string head = std::string(d.name) + ": ";
  switch (d.kind) {
    case Kind::Str:
      return head + "length " + std::to_string(v) + " is beyond its capacity of " +
             std::to_string(d.cap);
    case Kind::Flag:
      return head + "flag byte " + std::to_string(v) + " is not 0 or 1";
    default:
      return head + std::to_string(v) + " is outside its limits: it takes " + Takes(d);
  }
}

// Every field, each checked by code made for it from the table.
template <std::size_t... I>
bool AllSound(const playerdb::Potions_Info& r, std::index_sequence<I...>) {
  return ([&] {
    constexpr playerdb::FieldLayout d = playerdb::kFields[I];
    return Sound(d, r.Num(d.fld));
  }() && ...);
}

}  // namespace

// A field is named only when it is found wrong: most records are sound,
// and a walk checks every field of every one.
std::vector<std::string> Problems(const playerdb::Potions_Info& r) {
  std::vector<std::string> out;
  if (AllSound(r, std::make_index_sequence<std::size(playerdb::kFields)>())) return out;
  for (const playerdb::FieldLayout& d : playerdb::kFields) {
    const int32_t v = r.Num(d.fld);  // for a name, its length byte
    if (!Sound(d, v)) out.push_back(Problem(d, v));
  }
  return out;
}

}  // namespace vaskdb
