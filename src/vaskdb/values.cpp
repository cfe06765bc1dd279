/*
 * Turns FIELD=VALUE arguments into typed assignments and writes such assignments into a record.
 * Parsing touches no record: an argument without '=', an unknown field or a repeated one throws
 * and yields no result, while a display-only field or an unfit value becomes a refusal message and
 * parsing goes on. Apply checks nothing itself, so it relies on being given accepted assignments.
 */
#include "vaskdb/values.h"

#include <optional>
#include <string_view>

#include "playerdb/field_rule.h"
#include "runtime/shown_text.h"
#include "vaskdb/args.h"

namespace vaskdb {

namespace {

using playerdb::FieldLayout;
using playerdb::Kind;

// The text as given, fit for a terminal: control characters would act on
// it, so they show as the PC's glyphs.
std::string Printable(std::string_view s) {
  return runtime::ShownText(s, runtime::Controls::Glyphs);
}

}  // namespace

Parsed ParseAssignments(const std::vector<std::string>& args, const Encoding& enc) {
  Parsed out;
  playerdb::FieldSet seen;
  for (const std::string& arg : args) {
    // Only the first '=' splits: RealName=a=b gives the value "a=b".
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos)
      throw UsageError("set: '" + Printable(arg) + "' is not FIELD=VALUE");
    const std::string field = arg.substr(0, eq);
    const std::string value = arg.substr(eq + 1);
    const FieldLayout* layout = playerdb::FieldByName(field);
    if (layout == nullptr) throw UsageError("set: no field named '" + Printable(field) + "'");
    const auto bit = static_cast<std::size_t>(layout->fld);
    if (seen.test(bit)) throw UsageError(std::string("set: ") + layout->name + " given twice");
    // Marked before the value is judged, so naming a field again throws even if its first value
    // was refused.
    seen.set(bit);

    const std::string head = std::string(layout->name) + "=" + Printable(value) + " refused: ";
    if (!layout->editable) {
      out.refused.push_back(head + layout->name + " is display-only");
      continue;
    }
    Assignment a;
    a.layout = layout;
    std::string why;
    bool ok = false;
    if (layout->kind == Kind::Str) {
      if (auto bytes = enc.ToCp437(value, why)) {
        ok = playerdb::NameFits(*layout, *bytes);
        if (ok) a.name = std::move(*bytes);
      }
    } else {
      const std::optional<int64_t> v = playerdb::NumberFromText(*layout, value);
      ok = v && playerdb::InLimits(*layout, *v);
      // Limits are checked at 64 bits before narrowing, so 4294967297 can't slip through as 1. The
      // 0 of a failed value is never stored.
      a.num = static_cast<int32_t>(ok ? *v : 0);
    }
    if (ok) {
      out.accepted.push_back(std::move(a));
    } else {
      out.refused.push_back(head + layout->name + " takes " + playerdb::Takes(*layout) +
                            (why.empty() ? "" : "; " + why));
    }
  }
  return out;
}

void Apply(const std::vector<Assignment>& values, playerdb::Potions_Info& r) {
  for (const Assignment& a : values) {
    if (a.layout->kind == Kind::Str)
      r.SetStr(a.layout->fld, a.name);
    else
      r.SetNum(a.layout->fld, a.num);
  }
}

}  // namespace vaskdb
