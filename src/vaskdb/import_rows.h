// The import's rows: what each row of the file asks, checked against its
// base as it is read, and the checks that need the file as it is now.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playerdb/json.h"
#include "vaskdb/encoding.h"

namespace vaskdb::importing {

using playerdb::FieldLayout;
using playerdb::FieldSet;
using playerdb::Kind;
using playerdb::Potions_Info;
using playerdb::Value;

// The most problems listed; the rest are counted.
inline constexpr std::size_t kListedProblems = 20;
// The most characters of a name or value from the file that a message quotes.
inline constexpr std::size_t kQuotedChars = 80;

std::string Plural(uint64_t n, const char* one, const char* many);

// Text from the file in a message: at most kQuotedChars characters, none
// that would act on the terminal.
std::string Quoted(std::string_view text);

// A value as a message shows it: a name in the terminal's encoding.
std::string Shown(const Encoding& enc, const FieldLayout& d, const Value& v);

// A value read for a field: a name's CP437 bytes, or a number.
struct Cell {
  const FieldLayout* d = nullptr;
  int64_t num = 0;
  std::string_view str;  // of the file's text, or of the names kept by Rows

  Value value() const { return Value{num, std::string(str)}; }
};

// Whether the field's bytes can hold the value as it is: a name within its
// capacity, a number within its width. A value they cannot hold differs
// from every value a record has.
inline bool Storable(const Cell& c) {
  // Each field's room, looked up rather than switched on: the kinds of a
  // row's cells come in no order a branch would learn.
  struct Room {
    int64_t lo, hi;
  };
  static constexpr auto kRoom = [] {
    std::array<Room, std::size(playerdb::kFields)> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const FieldLayout& d = playerdb::kFields[i];
      t[i] = d.kind == Kind::Str   ? Room{0, d.cap}
             : d.kind == Kind::S16 ? Room{INT16_MIN, INT16_MAX}
             : d.kind == Kind::S32 ? Room{INT32_MIN, INT32_MAX}
                                   : Room{0, UINT8_MAX};
    }
    return t;
  }();
  const Room& room = kRoom[static_cast<std::size_t>(c.d->fld)];
  const int64_t v = c.d->kind == Kind::Str ? static_cast<int64_t>(c.str.size()) : c.num;
  return v >= room.lo && v <= room.hi;
}

std::optional<uint64_t> RecordNumber(int64_t v);

// Whether field `d` holds the same value in `a` and `b`, as ValueOf's values
// compare, but without making them: a number's bytes are its value.
[[gnu::always_inline]] inline bool SameIn(const Potions_Info& a, const Potions_Info& b,
                                          const FieldLayout& d) {
  const uint8_t* x = a.raw.data() + d.offset;
  const uint8_t* y = b.raw.data() + d.offset;
  switch (d.kind) {
    case Kind::Str:
      return a.StrView(d.fld) == b.StrView(d.fld);
    case Kind::S16:
      return x[0] == y[0] && x[1] == y[1];
    case Kind::S32:
      return std::memcmp(x, y, 4) == 0;
    default:
      return x[0] == y[0];
  }
}
// Whether record `r` holds the cell's value.
inline bool Holds(const Potions_Info& r, const Cell& c) {
  return c.d->kind == Kind::Str ? r.StrView(c.d->fld) == c.str : r.Num(c.d->fld) == c.num;
}

// Where in the file a message is about: "row 3", "object 2", "record 7",
// made only for a message.
struct Where {
  const char* what;
  uint64_t n;

  std::string text() const { return what + (" " + std::to_string(n)); }
};

// A field named twice for one record, as set refuses it: which value was
// meant cannot be told.
inline bool GivenBefore(FieldSet& given, const FieldLayout& d) {
  const std::size_t i = static_cast<std::size_t>(d.fld);
  if (given.test(i)) return true;
  given.set(i);
  return false;
}

// A record that the import may change. Once checked against the file, the
// same entry says what it becomes, in place: a million of them take no
// second copy.
struct Pending {
  uint64_t n = 0;  // 0-based
  bool has_base = false;
  // As exported, with has_base; once checked, as the check found it.
  Potions_Info base;
  Potions_Info edited;  // the given values of `fields`
  // With a base, the cells edited; without, every cell given; once
  // checked, the fields to write.
  FieldSet fields;
};
// A checked entry.
using Edit = Pending;

// The rows as they are read, one at a time: each is checked against its
// base at once and kept only if it may change its record.
class Rows {
 public:
  Rows(const Encoding& enc, uint64_t records) : enc_(enc), records_(records), seen_(records) {}

  // A problem of the file's rows or, while checking, of their check against
  // the database. The rows' problems are listed first, in the file's order,
  // then the check's, in record order, however the two came in turn.
  void Problem(std::string p) {
    std::vector<std::string>& list = checking_ ? checked_shown_ : shown_;
    if (list.size() < kListedProblems) list.push_back(std::move(p));
    ++problems_;
  }
  void Checking(bool on) { checking_ = on; }
  uint64_t problems() const { return problems_; }
  // The first kListedProblems.
  std::vector<std::string> listed() const;
  // As new, for the file read again from its start.
  void Restart();
  uint64_t without_base() const { return without_base_; }
  std::vector<Pending>& pending() { return pending_; }
  const Encoding& enc() const { return enc_; }

  // "record 3: Strength=40000 refused: Strength takes ...", as set says it.
  void Refused(const Where& where, const FieldLayout& d, const std::string& shown,
               const std::string& why);
  void Refused(const Where& where, const FieldLayout& d, const Value& v);

  // Row `record`'s cells, checked against its base (none when null): kept
  // when they may change the record. The names read for the row are then
  // let go.
  void Take(uint64_t record, const Potions_Info* base, std::span<const Cell> cells);

  // A name's text from the file as its bytes in `bytes`, kept until the row
  // is taken; false, the refusal saying why, when it has none.
  bool Name(const Where& where, const FieldLayout& d, std::string_view text,
            std::string_view& bytes);

 private:
  const Encoding& enc_;
  uint64_t records_;
  std::vector<bool> seen_;
  std::vector<Pending> pending_;
  // The names of the row being read, their room kept from row to row (a
  // deque: a name stays where it is while the next is added).
  std::deque<std::string> names_;
  std::size_t names_used_ = 0;
  std::string why_;
  std::vector<std::string> shown_, checked_shown_;
  bool checking_ = false;
  uint64_t problems_ = 0;
  uint64_t without_base_ = 0;
};

// A mark of the row `p` was taken from, which a row read from a changed
// file is all but sure not to have.
uint32_t Mark(const Pending& p);

// The fields of `p` to write, by the file's record now; conflicts and
// refusals go to `rows`.
FieldSet Resolve(const Pending& p, const Potions_Info& now, Rows& rows);
// Each field of `fields` whose value is still as the check found it: one
// the game changed since is not written over.
FieldSet StillAsChecked(const Potions_Info& r, const Edit& e);

}  // namespace vaskdb::importing
