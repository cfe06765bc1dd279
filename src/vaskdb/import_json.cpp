// The import's JSON: an export's array of objects, or objects one after
// the other, each parsed on its own and taken as a row.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "formats.h"
#include "import_reader.h"
#include "playerdb/field_rule.h"
#include "playerdb/json.h"
#include "runtime/utf8.h"

namespace vaskdb::importing {

namespace {

using playerdb::Json;

std::string FlagTakes(const FieldLayout& d) {
  return std::string(d.name) + " takes " + playerdb::Takes(d);
}

// What a key names: a field by its index, or one of these.
constexpr int kNoField = -1, kRecordKey = -2, kTheBase = -3;

int KeyId(std::string_view key) {
  if (key == "record") return kRecordKey;
  if (key == kBaseKey) return kTheBase;
  const FieldLayout* d = playerdb::FieldByName(key);
  return d != nullptr ? static_cast<int>(d->fld) : kNoField;
}

// A member of an object as read: its key, what the key names, and its
// value, its strings views of the file's text or of the tree parsed from it.
struct Member {
  std::string_view key;
  int id = kNoField;
  Json::Type type = Json::Type::Null;
  bool boolean = false;
  int64_t number = 0;
  std::string_view text;
};

// The export's JSON: an array of objects, or objects one after the other.
// `cells` is room for the row's values.
void TakeJsonObject(const std::vector<Member>& o, std::size_t index, Rows& rows,
                    std::vector<Cell>& cells) {
  const Where object{"object", index};
  // A key given twice is read as the last by some tools and as the first
  // by others: which was meant cannot be told.
  const Member* rec = nullptr;
  const Member* b = nullptr;
  int recs = 0, bases = 0;
  for (const Member& m : o) {
    if (m.id == kRecordKey && recs++ == 0) rec = &m;
    if (m.id == kTheBase && bases++ == 0) b = &m;
  }
  for (const auto& [key, count] :
       {std::pair{std::string_view("record"), recs}, {kBaseKey, bases}}) {
    if (count > 1) {
      rows.Problem(object.text() + ": \"" + std::string(key) + "\" given twice");
      return;
    }
  }
  std::optional<uint64_t> n;
  if (rec != nullptr && rec->type == Json::Type::Number) n = RecordNumber(rec->number);
  if (!n) {
    rows.Problem(object.text() + ": no \"record\" number of 1 or more");
    return;
  }
  const Where where{"record", *n};
  std::optional<Potions_Info> base;
  if (b != nullptr) {
    if (b->type == Json::Type::String) base = BaseFromText(b->text);
    if (!base) {
      rows.Problem(where.text() + ": \"base\" is not the base an export gives");
      return;
    }
  }
  FieldSet given;
  // Written in place: a cell a member, at most.
  if (cells.size() < o.size()) cells.resize(o.size());
  std::size_t k = 0;
  for (const Member& m : o) {
    if (m.id == kRecordKey || m.id == kTheBase) continue;
    if (m.id == kNoField) {
      rows.Problem(where.text() + ": no field named '" + Quoted(m.key) + "'");
      continue;
    }
    const FieldLayout& d = playerdb::kFields[static_cast<std::size_t>(m.id)];
    if (GivenBefore(given, d)) {
      rows.Problem(where.text() + ": " + d.name + " given twice");
      continue;
    }
    if (d.kind == Kind::Str) {
      if (m.type != Json::Type::String)
        rows.Problem(where.text() + ": " + d.name + " takes a string");
      else if (std::string_view name; rows.Name(where, d, m.text, name))
        cells[k++] = {&d, 0, name};
    } else if (d.kind == Kind::Flag && m.type == Json::Type::Bool) {
      cells[k++] = {&d, m.boolean ? 1 : 0, {}};
    } else if (d.kind == Kind::Flag && m.type == Json::Type::String) {
      // The spellings set takes: "yes", "no", "true", "false", digits.
      if (const std::optional<int64_t> num = playerdb::NumberFromText(d, m.text))
        cells[k++] = {&d, *num, {}};
      else
        rows.Problem(where.text() + ": " + FlagTakes(d));
    } else if (m.type == Json::Type::Number) {
      cells[k++] = {&d, m.number, {}};
    } else {
      rows.Problem(
          where.text() + ": " +
          (d.kind == Kind::Flag ? FlagTakes(d) : d.name + std::string(" takes a whole number")));
    }
  }
  rows.Take(*n, base ? &*base : nullptr, std::span(cells).first(k));
}

// A parsed value's members, as TakeJsonObject reads them.
void MembersOf(const Json& o, std::vector<Member>& out) {
  out.clear();
  for (const playerdb::JsonMember& m : o.members)
    out.push_back(
        {m.key, KeyId(m.key), m.value.type, m.value.boolean, m.value.number, m.value.text});
}

// The length of the JSON value at the start of `text` (an object, an array
// or a string to its closing bracket or quote, anything else to the next
// white space, comma or bracket) found without parsing it; npos when it
// may go on past `text`.
std::size_t ValueEnd(std::string_view text, bool at_end) {
  const std::size_t more = at_end ? text.size() : std::string_view::npos;
  if (text.empty()) return more;
  const char first = text[0];
  if (first != '{' && first != '[' && first != '"') {
    const std::size_t end = text.find_first_of(" \t\r\n,]}");
    return end == std::string_view::npos ? more : end;
  }
  int64_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // To the string's next quote or backslash at once.
      while (i + 1 < text.size() && text[i] != '"' && text[i] != '\\') ++i;
      if (text[i] == '\\')
        ++i;
      else if (text[i] == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
    if (!in_string && depth <= 0) return i + 1;
  }
  return more;
}

// What FlatObject made of the text.
enum class Flat : uint8_t { Made, Other, More };

// The bytes a string goes on over without a look: not its quote, a
// backslash, a control character or a byte of a character beyond ASCII.
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return t;
}();

// Whether one of the eight bytes of `w` is not plain (each test finds a
// byte of its kind whenever there is one, the first of them at least).
constexpr bool AnyStop(uint64_t w) {
  constexpr uint64_t k1 = 0x0101010101010101u, k80 = 0x8080808080808080u;
  const uint64_t quote = w ^ (k1 * '"'), slash = w ^ (k1 * '\\');
  return (((quote - k1) & ~quote) | ((slash - k1) & ~slash) | (w - k1 * 0x20) | w) & k80;
}

// A key in its quotes as the bytes of two words and the mask of the bytes it
// takes, so that a key in the text is compared in two steps.
struct QuotedKey {
  uint64_t word[2] = {}, mask[2] = {};
  std::size_t size = 0;  // its quotes too
};

constexpr QuotedKey Quote(std::string_view name) {
  QuotedKey k;
  k.size = name.size() + 2;
  for (std::size_t j = 0; j < k.size; ++j) {
    const char c = j == 0 || j + 1 == k.size ? '"' : name[j - 1];
    k.word[j / 8] |= uint64_t{static_cast<uint8_t>(c)} << (8 * (j % 8));
    k.mask[j / 8] |= uint64_t{0xFF} << (8 * (j % 8));
  }
  return k;
}

// The keys an export writes: the fields' names by their index, then the
// record's and the base's.
constexpr std::size_t kRecordAt = std::size(playerdb::kFields), kBaseAt = kRecordAt + 1;
constexpr auto kQuotedKeys = [] {
  std::array<QuotedKey, kBaseAt + 1> t{};
  for (std::size_t i = 0; i < kRecordAt; ++i) t[i] = Quote(playerdb::kFields[i].name);
  t[kRecordAt] = Quote("record");
  t[kBaseAt] = Quote(kBaseKey);
  return t;
}();
static_assert(std::all_of(kQuotedKeys.begin(), kQuotedKeys.end(),
                          [](const QuotedKey& k) { return k.size <= 16; }));

// Whether the text at `i` is the key `k`, quotes and all.
bool IsKeyAt(std::string_view s, std::size_t i, const QuotedKey& k) {
  if constexpr (std::endian::native == std::endian::little) {
    if (s.size() - i >= 16) {
      uint64_t w[2];
      std::memcpy(w, s.data() + i, 16);
      return ((w[0] ^ k.word[0]) & k.mask[0]) == 0 && ((w[1] ^ k.word[1]) & k.mask[1]) == 0;
    }
  }
  if (s.size() - i < k.size) return false;
  for (std::size_t j = 0; j < k.size; ++j)
    if (static_cast<uint8_t>(s[i + j]) != ((k.word[j / 8] >> (8 * (j % 8))) & 0xFF)) return false;
  return true;
}

// An object of one level as an export writes it, read in one pass: its keys
// and strings without escapes, its numbers whole and of at most 18 digits,
// true, false and null. `o` then holds what ParseJson makes of the same
// text, its strings views of `s`, and `pos` is past it; any other text is
// Other, for ParseJson to read and tell what is wrong, and a text that ends
// first is More.
Flat FlatObject(std::string_view s, std::size_t& pos, std::vector<Member>& o) {
  const std::size_t n = s.size();
  std::size_t i = 1;  // past the '{'
  const auto space = [&] {
    while (i < n && IsJsonSpace(s[i])) ++i;
    return i < n;
  };
  const auto string = [&](std::string_view& out) {
    const std::size_t start = ++i;
    bool wide = false;
    for (;;) {
      for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (AnyStop(w)) break;
      }
      while (i < n && kPlain[static_cast<uint8_t>(s[i])]) ++i;
      if (i >= n || static_cast<uint8_t>(s[i]) < 0x80) break;
      wide = true;
      ++i;
    }
    if (i >= n) return Flat::More;
    if (s[i] != '"') return Flat::Other;
    out = s.substr(start, i - start);
    ++i;
    return !wide || runtime::Utf8Prefix(out) == out.size() ? Flat::Made : Flat::Other;
  };
  o.clear();
  const auto made = [&] {
    pos = i + 1;
    return Flat::Made;
  };
  if (!space()) return Flat::More;
  if (s[i] == '}') return made();
  // The key an export gives next, tried first: its bytes alone are compared.
  int expect = kRecordKey;
  for (;;) {
    if (!space()) return Flat::More;
    if (s[i] != '"') return Flat::Other;
    Member& m = o.emplace_back();
    const QuotedKey& key = kQuotedKeys[expect == kRecordKey ? kRecordAt
                                       : expect == kTheBase ? kBaseAt
                                                            : static_cast<std::size_t>(expect)];
    if (IsKeyAt(s, i, key)) {
      m.key = s.substr(i + 1, key.size - 2);
      m.id = expect;
      i += key.size;
    } else {
      if (const Flat f = string(m.key); f != Flat::Made) return f;
      m.id = KeyId(m.key);
    }
    expect = m.id == kRecordKey                                                       ? 0
             : m.id >= 0 && m.id + 1 < static_cast<int>(std::size(playerdb::kFields)) ? m.id + 1
                                                                                      : kTheBase;
    if (!space()) return Flat::More;
    if (s[i] != ':') return Flat::Other;
    ++i;
    if (!space()) return Flat::More;
    const char c = s[i];
    if (c == '"') {
      m.type = Json::Type::String;
      if (const Flat f = string(m.text); f != Flat::Made) return f;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const bool minus = c == '-';
      const std::size_t start = i += minus ? 1 : 0;
      int64_t num = 0;
      std::size_t digits = 8;  // taken at once: an export's numbers have fewer
      if (words::kLittle && i + 8 <= n) {
        const uint64_t w = words::At(s.data() + i);
        digits = words::LeadingDigits(w);
        if (digits > 0 && digits < 8) {
          num = static_cast<int64_t>(words::DigitsValue(w, digits));
          i += digits;
        }
      }
      if (digits == 8)
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) num = num * 10 + (s[i] - '0');
      if (i >= n) return Flat::More;
      if (i == start || i - start > 18 || s[i] == '.' || s[i] == 'e' || s[i] == 'E')
        return Flat::Other;
      m.type = Json::Type::Number;
      m.number = minus ? -num : num;
    } else {
      if (n - i < 5) return Flat::More;
      if (s.substr(i, 4) == "true") {
        m.type = Json::Type::Bool;
        m.boolean = true;
        i += 4;
      } else if (s.substr(i, 5) == "false") {
        m.type = Json::Type::Bool;
        i += 5;
      } else if (s.substr(i, 4) == "null") {
        i += 4;
      } else {
        return Flat::Other;
      }
    }
    if (!space()) return Flat::More;
    if (s[i] == '}') return made();
    if (s[i] != ',') return Flat::Other;
    ++i;
  }
}

// An export's array of objects, or objects one after the other.
class JsonRows : public RowReader {
 public:
  JsonRows(Source& src, Rows& rows, JsonObjects& count) : src_(src), rows_(rows), count_(count) {}

  bool Next() override {
    while (!done_) {
      src_.SkipSpace();
      if (!src_.Holds(0)) {
        if (at_ != At::Top) NoJson("the text ends inside an array");
        break;
      }
      const char c = src_.text()[0];
      if (at_ == At::AfterItem || (at_ == At::ArrayStart && c == ']')) {
        if (c != ',' && c != ']') {
          NoJson("',' or ']' expected at byte " + std::to_string(src_.byte()));
          break;
        }
        Take(1);
        at_ = c == ']' ? At::Top : At::ArrayItem;
        continue;
      }
      if (at_ == At::Top && c == '[') {
        Take(1);
        at_ = At::ArrayStart;
        continue;
      }
      std::size_t pos = 0;
      Flat flat = Flat::Other;
      if (c == '{') {
        // An export's object, the most of what an import reads, in one pass.
        while ((flat = FlatObject(src_.text(), pos, members_)) == Flat::More && !src_.at_end())
          src_.More();
      }
      if (flat == Flat::Made) {
        TakeJsonObject(members_, ++index_, rows_, cells_);
        count_.CountFlat(src_.text().substr(0, pos));
        src_.Take(pos);
      } else {
        std::size_t end;
        while ((end = ValueEnd(src_.text(), src_.at_end())) == std::string_view::npos) src_.More();
        pos = 0;
        const std::optional<Json> j = playerdb::ParseJson(src_.text().substr(0, end), pos, why_);
        if (!j) {
          NoJson(why_ + " of the value at byte " + std::to_string(src_.byte()));
          break;
        }
        Take(pos);
        ++index_;
        if (j->type != Json::Type::Object) {
          rows_.Problem(Where{"object", index_}.text() + ": not an object");
        } else {
          MembersOf(*j, members_);
          TakeJsonObject(members_, index_, rows_, cells_);
        }
      }
      if (at_ != At::Top) at_ = At::AfterItem;
      return true;
    }
    done_ = true;
    return false;
  }

 private:
  void NoJson(const std::string& w) { rows_.Problem("the file is no JSON: " + w); }
  // Takes the text's first `n` bytes, counted.
  void Take(std::size_t n) {
    count_.Count(src_.text().substr(0, n));
    src_.Take(n);
  }

  enum class At : uint8_t { Top, ArrayStart, ArrayItem, AfterItem };
  Source& src_;
  Rows& rows_;
  JsonObjects& count_;
  At at_ = At::Top;
  std::string why_;
  std::size_t index_ = 0;
  bool done_ = false;
  std::vector<Member> members_;  // the last object's, their room kept
  std::vector<Cell> cells_;
};

}  // namespace

std::unique_ptr<RowReader> JsonRowReader(Source& src, Rows& rows, JsonObjects& count) {
  return std::make_unique<JsonRows>(src, rows, count);
}

void JsonObjects::Count(std::string_view text) {
  // In locals: the compiler cannot keep members in registers across the
  // stores of the loop.
  // The characters that mean something outside a string.
  static constexpr auto kMeaning = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : std::string_view("\"{}[]")) t[c] = true;
    return t;
  }();
  bool escaped = escaped_, in_string = in_string_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (escaped) {
      escaped = false;
      continue;
    }
    if (in_string) {
      // To the string's next quote or backslash at once: the quote found
      // first, then any backslash before it.
      const std::string_view rest = text.substr(i);
      const char* quote = static_cast<const char*>(std::memchr(rest.data(), '"', rest.size()));
      const std::size_t to_quote = quote != nullptr ? quote - rest.data() : rest.size();
      const char* slash = static_cast<const char*>(std::memchr(rest.data(), '\\', to_quote));
      if (slash != nullptr) {
        i += slash - rest.data();
        escaped = true;
      } else if (quote != nullptr) {
        i += to_quote;
        in_string = false;
      } else {
        i = text.size() - 1;
      }
      continue;
    }
    while (i + 1 < text.size() && !kMeaning[static_cast<uint8_t>(text[i])]) ++i;
    const char c = text[i];
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (c == '{' && (open_.empty() || (open_.size() == 1 && open_[0] == '['))) ++objects_;
      open_.push_back(c);
    } else if ((c == '}' || c == ']') && !open_.empty()) {
      open_.pop_back();
    }
  }
  escaped_ = escaped;
  in_string_ = in_string;
}

}  // namespace vaskdb::importing
