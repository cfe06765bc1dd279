#include "vaskdb/check.h"

#include <string>

#include "vaskdb/values.h"

namespace vaskdb {

std::vector<std::string> Problems(const playerdb::Potions_Info& r) {
  using playerdb::Kind;
  std::vector<std::string> out;
  for (const playerdb::FieldLayout& d : playerdb::kFields) {
    const int32_t v = r.Num(d.fld);  // for a name, its length byte
    const std::string head = std::string(d.name) + ": ";
    switch (d.kind) {
      case Kind::Str:
        if (v > d.cap)
          out.push_back(head + "length " + std::to_string(v) + " is beyond its capacity of " +
                        std::to_string(d.cap));
        break;
      case Kind::Flag:
        if (v != 0 && v != 1)
          out.push_back(head + "flag byte " + std::to_string(v) + " is not 0 or 1");
        break;
      default:
        // A display-only field has no editor, so no limits to keep.
        if (d.editable && (v < d.lo || v > d.hi))
          out.push_back(head + std::to_string(v) + " is outside its limits: it takes " + Takes(d));
        break;
    }
  }
  return out;
}

}  // namespace vaskdb
