#include "playerdb/record.h"

#include <array>
#include <cstring>

#include "runtime/pstring.h"

namespace playerdb {

const FieldLayout* FieldByName(std::string_view name) {
  // The names' lengths, found once: an import looks up every key of every
  // row.
  static const auto kNames = [] {
    std::array<std::string_view, std::size(kFields)> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kFields[i].name;
    return names;
  }();
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i].size() == name.size() && runtime::SameIgnoringCase(kNames[i], name))
      return &kFields[i];
  return nullptr;
}

std::string Potions_Info::Str(Fld f) const {
  return std::string(StrView(f));
}

void Potions_Info::SetStr(Fld f, std::string_view s) {
  const FieldLayout& d = FieldOf(f);
  if (d.kind != Kind::Str) return;
  uint8_t* p = raw.data() + d.offset;
  const std::size_t len = s.size() > d.cap ? d.cap : s.size();
  s = s.substr(0, len);
  // The same name again is no change: its bytes, tail included, stay, so a
  // record read and written back is the same byte for byte.
  if (p[0] == len && StrView(f) == s) return;
  // An operator who erases a name expects it gone from the file, not left
  // readable after the new length.
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, s.data(), len);
  std::memset(p + 1 + len, 0, d.cap - len);
}

FieldSet Differing(const Potions_Info& a, const Potions_Info& b) {
  FieldSet out;
  for (const FieldLayout& d : kFields)
    if (std::memcmp(a.raw.data() + d.offset, b.raw.data() + d.offset, d.width()) != 0)
      out.set(static_cast<std::size_t>(d.fld));
  return out;
}

Potions_Info PutIn(const Potions_Info& now, const Potions_Info& mine, const FieldSet& fields) {
  Potions_Info out = now;
  for (const FieldLayout& d : kFields)
    if (fields.test(static_cast<std::size_t>(d.fld)))
      std::memcpy(out.raw.data() + d.offset, mine.raw.data() + d.offset, d.width());
  return out;
}

}  // namespace playerdb
