#include "import_rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "internal.h"
#include "playerdb/field_rule.h"
#include "runtime/shown_text.h"

namespace vaskdb::importing {

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Text from the file in a message: at most kQuotedChars characters, none
// that would act on the terminal.
std::string Quoted(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < kQuotedChars; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
  }
  std::string out = runtime::ShownText(text.substr(0, end), runtime::Controls::Marks);
  if (end < text.size()) out += "...";
  return out;
}

// A value as a message shows it: a name in the terminal's encoding.
std::string Shown(const Encoding& enc, const FieldLayout& d, const Value& v) {
  if (d.kind != Kind::Str) return std::to_string(v.num);
  std::string out;
  enc.Append(out, v.str);
  return Quoted(out);
}

namespace {

// playerdb::Fits of the cell's value, without making it.
bool Fits(const Cell& c) {
  if (!c.d->editable) return false;
  return c.d->kind == Kind::Str ? playerdb::NameFits(*c.d, c.str) : playerdb::InLimits(*c.d, c.num);
}

}  // namespace

std::optional<uint64_t> RecordNumber(int64_t v) {
  if (v < 1 || static_cast<uint64_t>(v) > static_cast<uint64_t>(INT64_MAX) / playerdb::kRecordSize)
    return std::nullopt;
  return static_cast<uint64_t>(v);
}

// "record 3: Strength=40000 refused: Strength takes ...", as set says it.
void Rows::Refused(const Where& where, const FieldLayout& d, const std::string& shown,
                   const std::string& why) {
  Problem(where.text() + ": " + d.name + "=" + shown + " refused: " + d.name +
          (d.editable ? " takes " + playerdb::Takes(d) : " is display-only") +
          (why.empty() ? "" : "; " + why));
}

void Rows::Refused(const Where& where, const FieldLayout& d, const Value& v) {
  Refused(where, d, Shown(enc_, d, v), d.kind == Kind::Str ? playerdb::NameRefusal(d, v.str) : "");
}

void Rows::Take(uint64_t record, const Potions_Info* base, std::span<const Cell> cells) {
  names_used_ = 0;
  const Where where{"record", record};
  if (record > records_) {
    Problem(where.text() + ": " + NoRecord(record));
    return;
  }
  if (seen_[record - 1]) {
    Problem(where.text() + ": given twice");
    return;
  }
  seen_[record - 1] = true;
  Pending p;
  p.n = record - 1;
  p.has_base = base != nullptr;
  if (base != nullptr) p.base = *base;
  if (base == nullptr) ++without_base_;
  for (const Cell& c : cells) {
    const FieldLayout& d = *c.d;
    if (base != nullptr && Holds(*base, c)) continue;  // as exported
    // Edited: the field's rule decides now. Without a base, a value
    // equal to the file's is taken as it is, so that waits for the file.
    if (!Storable(c) || (base != nullptr && !Fits(c))) {
      Refused(where, d, c.value());
      continue;
    }
    if (d.kind == Kind::Str) {
      p.edited.SetStr(d.fld, c.str);
    } else {
      // SetNum's bytes, each width copied whole.
      const auto u = static_cast<uint32_t>(c.num);
      const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
      uint8_t* to = p.edited.raw.data() + d.offset;
      if (d.cap == 4)
        std::memcpy(to, bytes, 4);
      else if (d.cap == 2)
        std::memcpy(to, bytes, 2);
      else
        to[0] = bytes[0];
    }
    p.fields.set(static_cast<std::size_t>(d.fld));
  }
  if (p.fields.any()) pending_.push_back(p);
}

std::vector<std::string> Rows::listed() const {
  std::vector<std::string> out = shown_;
  for (const std::string& p : checked_shown_)
    if (out.size() < kListedProblems) out.push_back(p);
  return out;
}

void Rows::Restart() {
  seen_.assign(seen_.size(), false);
  pending_.clear();
  names_used_ = 0;
  shown_.clear();
  checked_shown_.clear();
  checking_ = false;
  problems_ = 0;
  without_base_ = 0;
}

uint32_t Mark(const Pending& p) {
  // Each record's bytes as 16 words, the last ones overlapping, hashed in
  // four lanes so that the multiplications overlap.
  constexpr std::size_t kLast = playerdb::kRecordSize - 8;
  uint64_t h[4] = {
      (p.n + 1) * 0x9E3779B97F4A7C15u ^ (p.has_base ? 1 : 2) ^ (p.fields.to_ullong() << 2), 1, 2,
      3};
  for (std::size_t i = 0; i < 16; i += 2) {
    const std::size_t at = std::min(8 * i, kLast), next = std::min(8 * i + 8, kLast);
    uint64_t w[4];
    std::memcpy(&w[0], p.base.raw.data() + at, 8);
    std::memcpy(&w[1], p.base.raw.data() + next, 8);
    std::memcpy(&w[2], p.edited.raw.data() + at, 8);
    std::memcpy(&w[3], p.edited.raw.data() + next, 8);
    for (std::size_t k = 0; k < 4; ++k) {
      h[k] = (h[k] ^ w[k]) * 0xFF51AFD7ED558CCDu;
      h[k] ^= h[k] >> 32;
    }
  }
  uint64_t m = h[0];
  for (std::size_t k = 1; k < 4; ++k) {
    m = (m ^ h[k]) * 0xC4CEB9FE1A85EC53u;
    m ^= m >> 29;
  }
  return static_cast<uint32_t>(m);
}

bool Rows::Name(const Where& where, const FieldLayout& d, std::string_view text,
                std::string_view& bytes) {
  if (names_used_ == names_.size()) names_.emplace_back();
  std::string& name = names_[names_used_];
  if (!playerdb::NameFromText(text, name, why_)) {
    Refused(where, d, Quoted(text), why_);
    return false;
  }
  ++names_used_;
  bytes = name;
  return true;
}

}  // namespace vaskdb::importing
