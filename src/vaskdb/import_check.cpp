// The import's three-way check: each field an edit asks for, against the
// value exported and the database's value now.
#include "import_rows.h"
#include "playerdb/field_rule.h"

namespace vaskdb::importing {

// The fields of `p` to write, by the file's record now; conflicts and
// refusals go to `rows`.
FieldSet Resolve(const Pending& p, const Potions_Info& now, Rows& rows) {
  FieldSet write;
  const Where where{"record", p.n + 1};
  for (const FieldLayout& d : playerdb::kFields) {
    const auto i = static_cast<std::size_t>(d.fld);
    if (!p.fields.test(i)) continue;
    if (SameIn(p.edited, now, d)) continue;  // nothing to write
    const Value mine = playerdb::ValueOf(p.edited, d);
    if (!p.has_base) {
      if (playerdb::Fits(d, mine))
        write.set(i);
      else
        rows.Refused(where, d, mine);
      continue;
    }
    if (SameIn(now, p.base, d)) {
      write.set(i);
      continue;
    }
    const Value theirs = playerdb::ValueOf(now, d), base = playerdb::ValueOf(p.base, d);
    auto shown = [&](const Value& v) {
      const std::string s = Shown(rows.enc(), d, v);
      return d.kind == Kind::Str ? "\"" + s + "\"" : s;
    };
    rows.Problem(where.text() + ": " + d.name + " conflicts: " + shown(base) + " when exported, " +
                 shown(mine) + " in the import file, " + shown(theirs) + " in the database now");
  }
  return write;
}

// Each field of `fields` whose value is still as the check found it: one
// the game changed since is not written over.
FieldSet StillAsChecked(const Potions_Info& r, const Edit& e) {
  FieldSet keep;
  for (const FieldLayout& d : playerdb::kFields) {
    const auto i = static_cast<std::size_t>(d.fld);
    if (e.fields.test(i) && SameIn(r, e.base, d)) keep.set(i);
  }
  return keep;
}

}  // namespace vaskdb::importing
