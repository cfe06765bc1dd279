#include "playerdb/journal_line.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "playerdb/decimal.h"
#include "playerdb/json.h"
#include "playerdb/json_value.h"
#include "runtime/utc.h"
#include "runtime/utf8.h"

namespace playerdb {

namespace {

// Whether field I's bytes differ; for a number its value and its bytes are
// one to one. Made for the field when the program is compiled: a load and a
// compare.
template <std::size_t I>
[[gnu::always_inline]] inline bool NumberDiffers(const uint8_t* a, const uint8_t* b) {
  constexpr FieldLayout d = kFields[I];
  static_assert(d.kind != Kind::Str && (d.cap == 1 || d.cap == 2 || d.cap == 4));
  if constexpr (d.cap == 1) {
    return a[d.offset] != b[d.offset];
  } else if constexpr (d.cap == 2) {
    uint16_t x, y;
    std::memcpy(&x, a + d.offset, 2);
    std::memcpy(&y, b + d.offset, 2);
    return x != y;
  } else {
    uint32_t x, y;
    std::memcpy(&x, a + d.offset, 4);
    std::memcpy(&y, b + d.offset, 4);
    return x != y;
  }
}

// The two names come first in the record, every other field is a number.
static_assert(kFields[0].kind == Kind::Str && kFields[1].kind == Kind::Str);
inline constexpr std::size_t kFirstNumber = 2;

template <std::size_t... I>
uint32_t NumbersDiffering(const uint8_t* a, const uint8_t* b, std::index_sequence<I...>) {
  return ((static_cast<uint32_t>(NumberDiffers<I + kFirstNumber>(a, b)) << (I + kFirstNumber)) |
          ...);
}

}  // namespace

FieldSet ChangedFields(const Potions_Info& before, const Potions_Info& after) {
  uint32_t bits = NumbersDiffering(before.raw.data(), after.raw.data(),
                                   std::make_index_sequence<kFieldCount - kFirstNumber>());
  // A name is its characters: bytes past its length are no part of it.
  for (std::size_t i = 0; i < kFirstNumber; ++i)
    if (before.StrView(kFields[i].fld) != after.StrView(kFields[i].fld)) bits |= 1u << i;
  return FieldSet(bits);
}

std::optional<uint64_t> SeqOf(std::string_view line) {
  constexpr std::string_view kHead = "{\"seq\":";
  if (line.substr(0, kHead.size()) != kHead) return std::nullopt;
  uint64_t v = 0;
  std::size_t i = kHead.size(), digits = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 17; ++i, ++digits)
    v = v * 10 + static_cast<uint64_t>(line[i] - '0');
  if (digits == 0 || i >= line.size() || line[i] != ',') return std::nullopt;
  if (v == 0 || v > kMaxSeq) return std::nullopt;
  return v;
}

bool AnyChange(const Potions_Info& before, const Potions_Info& after) {
  return ChangedFields(before, after).any();
}

std::vector<FieldChange> Changes(const Potions_Info& before, const Potions_Info& after) {
  std::vector<FieldChange> out;
  const FieldSet changed = ChangedFields(before, after);
  for (const FieldLayout& d : kFields)
    if (changed.test(static_cast<std::size_t>(d.fld)))
      out.push_back({&d, ValueOf(before, d), ValueOf(after, d)});
  return out;
}

// What every line of one hold says between its sequence number and its
// record: `,"time":…,"program":…,"user":…,"host":…,"record":`.
std::string HeadJson(const LineHead& head) {
  std::string out = ",\"time\":";
  AppendJsonString(out, head.time);
  out += ",\"program\":";
  AppendJsonString(out, head.program);
  out += ",\"user\":";
  AppendJsonString(out, head.user);
  out += ",\"host\":";
  AppendJsonString(out, head.host);
  out += ",\"record\":";
  return out;
}

namespace {

// Each field's key after the comma that parts it from the one before,
// `,"Name":`, in room of a fixed size: copied whole, it is one move.
struct Key {
  char text[kMostKeyBytes];
  uint8_t size;
};
constexpr auto kKeys = [] {
  std::array<Key, kFieldCount> t{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    Key& k = t[i];
    k.text[k.size++] = ',';
    k.text[k.size++] = '"';
    for (const char* c = kFields[i].name; *c != 0; ++c) k.text[k.size++] = *c;
    k.text[k.size++] = '"';
    k.text[k.size++] = ':';
  }
  return t;
}();
constexpr bool KeysFit() {
  for (const FieldLayout& d : kFields)
    if (std::char_traits<char>::length(d.name) + 4 > kMostKeyBytes) return false;
  return true;
}
static_assert(KeysFit(), "a key and its punctuation must fit kMostKeyBytes");

char* PutText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A number field's value; a flag's is its raw byte.
char* PutNumber(char* p, const FieldLayout& d, const Potions_Info& r) {
  const int32_t v = r.NumAt(d);
  return d.width() == 1 ? PutByte(p, static_cast<uint8_t>(v)) : PutSigned(p, v);
}

// The fields' bits that are numbers, and the room of a number's key and
// value in both objects.
constexpr uint32_t kNumberBits = ((1u << kFieldCount) - 1) & ~((1u << kFirstNumber) - 1);
constexpr std::size_t kNumberRoom = 2 * (kMostKeyBytes + kSignedRoom);

}  // namespace

std::size_t MostLineBytes(std::size_t head_json_bytes, const FieldSet& changed,
                          const Potions_Info& before, const Potions_Info& after) {
  const auto bits = static_cast<uint32_t>(changed.to_ulong());
  // The record, ,"old": and ,"new": with their braces, ,"undoes": and its
  // number, the closing brace.
  std::size_t room = head_json_bytes + 20 + 2 * 9 + 10 + 20 + 1;
  // Room for every number, changed or not: a count of the changed ones
  // would cost more than the room (a call, without the processor's own
  // instruction for it).
  room += (kFieldCount - kFirstNumber) * kNumberRoom;
  // A name's character takes at most 6 bytes (\u0000).
  for (std::size_t i = 0; i < kFirstNumber; ++i)
    if (bits & (1u << i))
      room += 2 * (kMostKeyBytes + 2) +
              6 * (before.StrView(kFields[i].fld).size() + after.StrView(kFields[i].fld).size());
  return room;
}

char* PutLineAfterSeq(char* p, std::string_view head_json, uint64_t record, const FieldSet& changed,
                      const Potions_Info& before, const Potions_Info& after,
                      std::optional<uint64_t> undoes) {
  const auto bits = static_cast<uint32_t>(changed.to_ulong());
  p = PutText(p, head_json);
  p = PutDecimal(p, record);
  for (const Potions_Info* r : {&before, &after}) {
    p = PutText(p, r == &before ? ",\"old\":" : ",\"new\":");
    // The first key's comma is the object's opening brace.
    char* const open = p;
    for (std::size_t i = 0; i < kFirstNumber; ++i) {
      if ((bits & (1u << i)) == 0) continue;
      std::memcpy(p, kKeys[i].text, kMostKeyBytes);
      p = PutJsonName(p + kKeys[i].size, r->StrView(kFields[i].fld));
    }
    for (uint32_t left = bits & kNumberBits; left != 0; left &= left - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(left));
      std::memcpy(p, kKeys[i].text, kMostKeyBytes);
      p = PutNumber(p + kKeys[i].size, kFields[i], *r);
    }
    *open = '{';
    *p++ = '}';
  }
  if (undoes) {
    p = PutText(p, ",\"undoes\":");
    p = PutDecimal(p, *undoes);
  }
  *p++ = '}';
  return p;
}

bool AppendLineAfterSeq(std::string& out, std::string_view head_json, uint64_t record,
                        const Potions_Info& before, const Potions_Info& after,
                        std::optional<uint64_t> undoes) {
  const FieldSet changed = ChangedFields(before, after);
  if (changed.none()) return false;
  const std::size_t at = out.size();
  out.resize(at + MostLineBytes(head_json.size(), changed, before, after));
  char* const end =
      PutLineAfterSeq(out.data() + at, head_json, record, changed, before, after, undoes);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return true;
}

char* PutSeq(char* p, uint64_t seq) {
  return PutDecimal(PutText(p, "{\"seq\":"), seq);
}

void AppendSeq(std::string& out, uint64_t seq) {
  char buf[kMostSeqBytes];
  out.append(buf, PutSeq(buf, seq));
}

std::optional<int64_t> ParseTime(std::string_view t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  auto digits = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > t.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  if (!digits(0, 4, y) || t.size() < 10 || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' ||
      !digits(8, 2, d))
    return std::nullopt;
  std::size_t at = 10;
  if (at < t.size() && (t[at] == 'T' || t[at] == ' ')) {
    if (!digits(at + 1, 2, h) || at + 3 >= t.size() || t[at + 3] != ':' || !digits(at + 4, 2, mi))
      return std::nullopt;
    at += 6;
    if (at < t.size() && t[at] == ':') {
      if (!digits(at + 1, 2, s)) return std::nullopt;
      at += 3;
      if (at < t.size() && t[at] == '.') {
        if (!digits(at + 1, 3, ms)) return std::nullopt;
        at += 4;
      }
    }
  }
  if (at < t.size() && t[at] == 'Z') ++at;
  if (at != t.size() || mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // A day the month has: 2026-02-30 is no date.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d < 1 || d > kDays[mo - 1] + (mo == 2 && leap)) return std::nullopt;
  const int64_t seconds = runtime::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  return seconds * 1000 + ms;
}

namespace {

// A line as the writer puts it, read in one pass into the entry's fields.
// Each step fails on anything else (white space, an escape, members in
// another order or of another kind), and the line is then read as JSON: so
// what it reads is what the JSON reading would, only sooner.
class FlatLine {
 public:
  explicit FlatLine(std::string_view s) : s_(s) {}

  std::optional<Entry> Read() {
    Entry e;
    int64_t seq = 0, record = 0;
    std::string_view time;
    if (!Word("{\"seq\":") || !Number(seq) || seq < 1 || static_cast<uint64_t>(seq) > kMaxSeq)
      return std::nullopt;
    if (!Word(",\"time\":") || !Text(time)) return std::nullopt;
    const std::optional<int64_t> ms = ParseTime(time);
    if (!ms) return std::nullopt;
    for (const auto& [key, out] :
         {std::pair{",\"program\":", &e.program}, std::pair{",\"user\":", &e.user},
          std::pair{",\"host\":", &e.host}}) {
      std::string_view v;
      if (Word(key)) {
        if (!Text(v)) return std::nullopt;
        *out = v;
      }
    }
    if (!Word(",\"record\":") || !Number(record) || record < 1) return std::nullopt;
    if (!Word(",\"old\":{") || !Olds(e.changes) || !Word(",\"new\":{") || !News(e.changes))
      return std::nullopt;
    if (Word(",\"undoes\":")) {
      int64_t u = 0;
      if (!Number(u) || u < 1 || static_cast<uint64_t>(u) > kMaxSeq) return std::nullopt;
      e.undoes = static_cast<uint64_t>(u);
    }
    if (!Word("}")) return std::nullopt;
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\r')) ++at_;
    if (at_ != s_.size()) return std::nullopt;
    e.seq = static_cast<uint64_t>(seq);
    e.time = time;
    e.time_ms = *ms;
    e.record = static_cast<uint64_t>(record);
    e.line = std::string(s_);
    return e;
  }

 private:
  bool Word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  // As the JSON reading takes a number: a sign, digits, no fraction.
  bool Number(int64_t& v) {
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    if (at_ < s_.size() && (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E')) return false;
    const auto r = std::from_chars(s_.data() + start, s_.data() + at_, v);
    return r.ec == std::errc() && r.ptr == s_.data() + at_;
  }
  // A string without escapes: its bytes are its text.
  bool Text(std::string_view& out) {
    if (!Word("\"")) return false;
    const std::size_t start = at_;
    bool ascii = true;
    for (; at_ < s_.size() && s_[at_] != '"'; ++at_) {
      const auto b = static_cast<uint8_t>(s_[at_]);
      if (b < 0x20 || b == '\\') return false;
      ascii = ascii && b < 0x80;
    }
    if (at_ == s_.size()) return false;
    out = s_.substr(start, at_ - start);
    ++at_;
    return ascii || runtime::DecodeUtf8(out).has_value();
  }
  bool FieldValue(const FieldLayout& d, Value& v) {
    if (d.kind != Kind::Str) return Number(v.num);
    std::string_view text;
    std::string why;
    if (!Text(text)) return false;
    std::optional<std::string> bytes = NameFromText(text, why);
    if (!bytes) return false;
    v.str = std::move(*bytes);
    return true;
  }
  // The old values: fields in record order, each once, by the names the
  // record layout gives them.
  bool Olds(std::vector<FieldChange>& out) {
    if (Word("}")) return true;
    std::size_t next = 0;
    do {
      std::string_view key;
      if (!Text(key) || !Word(":")) return false;
      std::size_t i = next;
      while (i < kFieldCount && kFields[i].name != key) ++i;
      if (i == kFieldCount) return false;
      next = i + 1;
      FieldChange c;
      c.layout = &kFields[i];
      if (!FieldValue(kFields[i], c.old_value)) return false;
      out.push_back(std::move(c));
    } while (Word(","));
    return Word("}");
  }
  // The new values: the same fields in the same order.
  bool News(std::vector<FieldChange>& changes) {
    for (std::size_t k = 0; k < changes.size(); ++k) {
      std::string_view key;
      if ((k > 0 && !Word(",")) || !Text(key) || key != changes[k].layout->name || !Word(":") ||
          !FieldValue(*changes[k].layout, changes[k].new_value))
        return false;
    }
    return Word("}");
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Entry> ParseEntry(std::string_view line) {
  if (std::optional<Entry> e = FlatLine(line).Read()) return e;
  return ParseEntryAsJson(line);
}

std::optional<Entry> ParseEntryAsJson(std::string_view line) {
  std::size_t pos = 0;
  std::string why;
  const std::optional<Json> j = ParseJson(line, pos, why);
  if (!j || j->type != Json::Type::Object) return std::nullopt;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\r')) ++pos;
  if (pos != line.size()) return std::nullopt;
  Entry e;
  e.line = std::string(line);
  const Json* seq = j->Member("seq");
  const Json* time = j->Member("time");
  const Json* record = j->Member("record");
  const Json* olds = j->Member("old");
  const Json* news = j->Member("new");
  if (seq == nullptr || seq->type != Json::Type::Number || seq->number < 1 ||
      static_cast<uint64_t>(seq->number) > kMaxSeq)
    return std::nullopt;
  if (time == nullptr || time->type != Json::Type::String) return std::nullopt;
  if (record == nullptr || record->type != Json::Type::Number || record->number < 1)
    return std::nullopt;
  if (olds == nullptr || news == nullptr || olds->type != Json::Type::Object ||
      news->type != Json::Type::Object || olds->members.size() != news->members.size())
    return std::nullopt;
  const std::optional<int64_t> ms = ParseTime(time->text);
  if (!ms) return std::nullopt;
  e.seq = static_cast<uint64_t>(seq->number);
  e.time = time->text;
  e.time_ms = *ms;
  e.record = static_cast<uint64_t>(record->number);
  for (const auto& [key, out] :
       {std::pair{"program", &e.program}, std::pair{"user", &e.user}, std::pair{"host", &e.host}}) {
    const Json* v = j->Member(key);
    if (v != nullptr && v->type == Json::Type::String) *out = v->text;
  }
  if (const Json* u = j->Member("undoes")) {
    if (u->type != Json::Type::Number || u->number < 1 ||
        static_cast<uint64_t>(u->number) > kMaxSeq)
      return std::nullopt;
    e.undoes = static_cast<uint64_t>(u->number);
  }
  for (const auto& [key, value] : olds->members) {
    const FieldLayout* d = FieldByName(key);
    const Json* nv = news->Member(key);
    if (d == nullptr || nv == nullptr) return std::nullopt;
    FieldChange c;
    c.layout = d;
    auto a = FieldValueFromJson(*d, value, why);
    auto b = FieldValueFromJson(*d, *nv, why);
    if (!a || !b) return std::nullopt;
    c.old_value = std::move(*a);
    c.new_value = std::move(*b);
    e.changes.push_back(std::move(c));
  }
  return e;
}

}  // namespace playerdb
