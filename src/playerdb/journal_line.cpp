#include "playerdb/journal_line.h"

#include <array>
#include <charconv>
#include <cstring>

#include "playerdb/json.h"
#include "playerdb/json_value.h"
#include "runtime/utc.h"
#include "runtime/utf8.h"

namespace playerdb {

namespace {

// A number's value and its bytes are one to one; a name is its characters.
bool Differs(const FieldLayout& d, const Potions_Info& a, const Potions_Info& b) {
  return d.kind == Kind::Str ? a.StrView(d.fld) != b.StrView(d.fld) : a.Num(d.fld) != b.Num(d.fld);
}

}  // namespace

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
  for (const FieldLayout& d : kFields)
    if (Differs(d, before, after)) return true;
  return false;
}

std::vector<FieldChange> Changes(const Potions_Info& before, const Potions_Info& after) {
  std::vector<FieldChange> out;
  for (const FieldLayout& d : kFields)
    if (Differs(d, before, after)) out.push_back({&d, ValueOf(before, d), ValueOf(after, d)});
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

// Each field's key, `"Name":`, made once.
const std::array<std::string, kFieldCount>& Keys() {
  static const auto kKeys = [] {
    std::array<std::string, kFieldCount> k;
    for (std::size_t i = 0; i < kFieldCount; ++i)
      k[i] = std::string("\"") + kFields[i].name + "\":";
    return k;
  }();
  return kKeys;
}

char* PutNumber(char* p, int64_t v) {
  return std::to_chars(p, p + 20, v).ptr;
}

char* PutText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

}  // namespace

// Straight from the record before and after it, into room made for its
// longest form: in a batch's thousands of lines this is most of the
// journal's time.
bool AppendLineAfterSeq(std::string& out, std::string_view head_json, uint64_t record,
                        const Potions_Info& before, const Potions_Info& after,
                        std::optional<uint64_t> undoes) {
  const std::array<std::string, kFieldCount>& keys = Keys();
  FieldSet changed;
  std::size_t room = 128 + head_json.size();
  for (const FieldLayout& d : kFields) {
    if (!Differs(d, before, after)) continue;
    const auto i = static_cast<std::size_t>(d.fld);
    changed.set(i);
    room += 2 * (keys[i].size() + 1) + MostJsonBytes(d, before) + MostJsonBytes(d, after);
  }
  if (changed.none()) return false;
  const std::size_t at = out.size();
  out.resize(at + room);
  char* p = out.data() + at;
  p = PutText(p, head_json);
  p = PutNumber(p, static_cast<int64_t>(record));
  for (const Potions_Info* r : {&before, &after}) {
    p = PutText(p, r == &before ? ",\"old\":{" : ",\"new\":{");
    bool first = true;
    for (const FieldLayout& d : kFields) {
      const auto i = static_cast<std::size_t>(d.fld);
      if (!changed.test(i)) continue;
      if (!first) *p++ = ',';
      first = false;
      p = PutText(p, keys[i]);
      p = PutJsonValue(p, d, *r);
    }
    *p++ = '}';
  }
  if (undoes) {
    p = PutText(p, ",\"undoes\":");
    p = PutNumber(p, static_cast<int64_t>(*undoes));
  }
  *p++ = '}';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return true;
}

void AppendSeq(std::string& out, uint64_t seq) {
  char buf[32];
  char* p = PutText(buf, "{\"seq\":");
  p = PutNumber(p, static_cast<int64_t>(seq));
  out.append(buf, p);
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
