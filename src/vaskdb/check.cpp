#include "check.h"

#include <string>
#include <utility>

#include "playerdb/field_rule.h"
#include "playerdb/json.h"

namespace vaskdb {

namespace {

// For a name, `v` is its length byte, whose limits are 0..capacity. A
// display-only field has no editor, so no limits to keep.
constexpr bool Sound(const playerdb::FieldLayout& d, int32_t v) {
  return !d.editable || playerdb::InLimits(d, v);
}

Problem FieldProblem(const playerdb::FieldLayout& d, int32_t v) {
  using playerdb::Kind;
  Problem p{&d, v, {}};
  switch (d.kind) {
    case Kind::Str:
      p.what =
          "length " + std::to_string(v) + " is beyond its capacity of " + std::to_string(d.cap);
      break;
    case Kind::Flag:
      p.what = "flag byte " + std::to_string(v) + " is not 0 or 1";
      break;
    default:
      p.what = std::to_string(v) + " is outside its limits: it takes " + playerdb::Takes(d);
  }
  return p;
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
std::vector<Problem> Problems(const playerdb::Potions_Info& r) {
  std::vector<Problem> out;
  if (AllSound(r, std::make_index_sequence<std::size(playerdb::kFields)>())) return out;
  for (const playerdb::FieldLayout& d : playerdb::kFields) {
    const int32_t v = r.Num(d.fld);  // for a name, its length byte
    if (!Sound(d, v)) out.push_back(FieldProblem(d, v));
  }
  return out;
}

Problem PartialRecord(uint64_t bytes) {
  return Problem{nullptr, static_cast<int64_t>(bytes),
                 "a partial record of " + std::to_string(bytes) + " bytes at the end of the file"};
}

void AppendProblemText(std::string& out, uint64_t record, const Problem& p) {
  out += "record " + std::to_string(record) + ": ";
  if (p.field != nullptr) out += std::string(p.field->name) + ": ";
  out += p.what;
  out += '\n';
}

void AppendProblemJson(std::string& out, uint64_t record, const Problem& p) {
  out += "{\"record\":" + std::to_string(record) + ",\"field\":";
  if (p.field != nullptr)
    playerdb::AppendJsonString(out, p.field->name);
  else
    out += "null";
  out += ",\"value\":" + std::to_string(p.value) + ",\"problem\":";
  playerdb::AppendJsonString(out, p.what);
  out += "}\n";
}

}  // namespace vaskdb
