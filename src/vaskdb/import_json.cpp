// The import's JSON: an export's array of objects, or objects one after
// the other, each parsed on its own and taken as a row.
#include <algorithm>
#include <array>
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

std::string FlagTakes(const FieldLayout& d) {
  return std::string(d.name) + " takes " + playerdb::Takes(d);
}

// The export's JSON: an array of objects, or objects one after the other.
void TakeJsonObject(const playerdb::Json& o, std::size_t index, Rows& rows) {
  using playerdb::Json;
  std::string where = "object " + std::to_string(index);
  if (o.type != Json::Type::Object) {
    rows.Problem(where + ": not an object");
    return;
  }
  // A key given twice is read as the last by some tools and as the first
  // by others: which was meant cannot be told.
  const Json* rec = nullptr;
  const Json* b = nullptr;
  int recs = 0, bases = 0;
  for (const playerdb::JsonMember& m : o.members) {
    if (m.key == "record" && recs++ == 0) rec = &m.value;
    if (m.key == kBaseKey && bases++ == 0) b = &m.value;
  }
  for (const auto& [key, count] :
       {std::pair{std::string_view("record"), recs}, {kBaseKey, bases}}) {
    if (count > 1) {
      rows.Problem(where + ": \"" + std::string(key) + "\" given twice");
      return;
    }
  }
  std::optional<uint64_t> n;
  if (rec != nullptr && rec->type == Json::Type::Number) n = RecordNumber(rec->number);
  if (!n) {
    rows.Problem(where + ": no \"record\" number of 1 or more");
    return;
  }
  where = "record " + std::to_string(*n);
  std::optional<Potions_Info> base;
  if (b != nullptr) {
    if (b->type == Json::Type::String) base = BaseFromText(b->text);
    if (!base) {
      rows.Problem(where + ": \"base\" is not the base an export gives");
      return;
    }
  }
  FieldSet given;
  std::vector<Cell> cells;
  std::size_t next_field = 0;  // an export gives the fields in record order
  for (const auto& [key, value] : o.members) {
    if (key == "record" || key == kBaseKey) continue;
    const FieldLayout* d = nullptr;
    if (next_field < std::size(playerdb::kFields) && key == playerdb::kFields[next_field].name)
      d = &playerdb::kFields[next_field];
    else
      d = playerdb::FieldByName(key);
    if (d != nullptr) next_field = static_cast<std::size_t>(d->fld) + 1;
    if (d == nullptr) {
      rows.Problem(where + ": no field named '" + Quoted(key) + "'");
      continue;
    }
    if (GivenBefore(given, *d)) {
      rows.Problem(where + ": " + d->name + " given twice");
      continue;
    }
    std::optional<Value> v;
    std::string why;
    if (d->kind == Kind::Str && value.type == Json::Type::String) {
      v = rows.Name(where, *d, value.text);
      if (!v) continue;
    } else if (d->kind == Kind::Flag && value.type == Json::Type::Bool) {
      v = Value{value.boolean ? 1 : 0, {}};
    } else if (d->kind == Kind::Flag && value.type == Json::Type::String) {
      // The spellings set takes: "yes", "no", "true", "false", digits.
      if (const std::optional<int64_t> num = playerdb::NumberFromText(*d, value.text))
        v = Value{*num, {}};
      if (!v) why = FlagTakes(*d);
    } else {
      v = playerdb::FieldValueFromJson(*d, value, why);
      if (!v && d->kind == Kind::Flag) why = FlagTakes(*d);
    }
    if (!v) {
      rows.Problem(where + ": " + why);
      continue;
    }
    cells.push_back({d, std::move(*v)});
  }
  rows.Take(*n, where, base, cells);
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

// An object of one level as an export writes it, read in one pass: its keys
// and strings without escapes, its numbers whole and of at most 18 digits,
// true, false and null. `j` is then what ParseJson makes of the same text
// and `pos` is past it; any other text is Other, for ParseJson to read and
// tell what is wrong, and a text that ends first is More.
Flat FlatObject(std::string_view s, std::size_t& pos, playerdb::Json& j) {
  using playerdb::Json;
  const std::size_t n = s.size();
  std::size_t i = 1;  // past the '{'
  const auto space = [&] {
    while (i < n && IsJsonSpace(s[i])) ++i;
    return i < n;
  };
  const auto string = [&](std::string& out) {
    const std::size_t start = ++i;
    while (i < n && s[i] != '"' && s[i] != '\\' && static_cast<uint8_t>(s[i]) >= 0x20) ++i;
    if (i >= n) return Flat::More;
    if (s[i] != '"') return Flat::Other;
    out.assign(s.data() + start, i - start);
    ++i;
    return runtime::Utf8Prefix(out) == out.size() ? Flat::Made : Flat::Other;
  };
  j.type = Json::Type::Object;
  // The members of the object read before are reused, their room too.
  std::size_t used = 0;
  const auto made = [&] {
    j.members.resize(used);
    pos = i + 1;
    return Flat::Made;
  };
  if (!space()) return Flat::More;
  if (s[i] == '}') return made();
  for (;;) {
    if (!space()) return Flat::More;
    if (s[i] != '"') return Flat::Other;
    playerdb::JsonMember& m = used < j.members.size() ? j.members[used] : j.members.emplace_back();
    ++used;
    m.value.type = Json::Type::Null;
    m.value.boolean = false;
    m.value.number = 0;
    m.value.text.clear();
    if (const Flat f = string(m.key); f != Flat::Made) return f;
    if (!space()) return Flat::More;
    if (s[i] != ':') return Flat::Other;
    ++i;
    if (!space()) return Flat::More;
    Json& v = m.value;
    const char c = s[i];
    if (c == '"') {
      v.type = Json::Type::String;
      if (const Flat f = string(v.text); f != Flat::Made) return f;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const bool minus = c == '-';
      const std::size_t start = i += minus ? 1 : 0;
      int64_t num = 0;
      for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) num = num * 10 + (s[i] - '0');
      if (i >= n) return Flat::More;
      if (i == start || i - start > 18 || s[i] == '.' || s[i] == 'e' || s[i] == 'E')
        return Flat::Other;
      v.type = Json::Type::Number;
      v.number = minus ? -num : num;
    } else {
      if (n - i < 5) return Flat::More;
      if (s.substr(i, 4) == "true") {
        v.type = Json::Type::Bool;
        v.boolean = true;
        i += 4;
      } else if (s.substr(i, 5) == "false") {
        v.type = Json::Type::Bool;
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

}  // namespace

namespace {

// An export's array of objects, or objects one after the other.
class JsonRows : public RowReader {
 public:
  JsonRows(Source& src, Rows& rows) : src_(src), rows_(rows) {}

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
        src_.Take(1);
        at_ = c == ']' ? At::Top : At::ArrayItem;
        continue;
      }
      if (at_ == At::Top && c == '[') {
        src_.Take(1);
        at_ = At::ArrayStart;
        continue;
      }
      std::size_t pos = 0;
      Flat flat = Flat::Other;
      if (c == '{') {
        // An export's object, the most of what an import reads, in one pass.
        while ((flat = FlatObject(src_.text(), pos, flat_)) == Flat::More && !src_.at_end())
          src_.More();
      }
      if (flat == Flat::Made) {
        src_.Take(pos);
        TakeJsonObject(flat_, ++index_, rows_);
      } else {
        std::size_t end;
        while ((end = ValueEnd(src_.text(), src_.at_end())) == std::string_view::npos) src_.More();
        pos = 0;
        const std::optional<playerdb::Json> j =
            playerdb::ParseJson(src_.text().substr(0, end), pos, why_);
        if (!j) {
          NoJson(why_ + " of the value at byte " + std::to_string(src_.byte()));
          break;
        }
        src_.Take(pos);
        TakeJsonObject(*j, ++index_, rows_);
      }
      if (at_ != At::Top) at_ = At::AfterItem;
      return true;
    }
    done_ = true;
    return false;
  }

 private:
  void NoJson(const std::string& w) { rows_.Problem("the file is no JSON: " + w); }

  enum class At : uint8_t { Top, ArrayStart, ArrayItem, AfterItem };
  Source& src_;
  Rows& rows_;
  At at_ = At::Top;
  std::string why_;
  std::size_t index_ = 0;
  bool done_ = false;
  playerdb::Json flat_;  // the last object read in one pass, its room kept
};

}  // namespace

std::unique_ptr<RowReader> JsonRowReader(Source& src, Rows& rows) {
  return std::make_unique<JsonRows>(src, rows);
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
