// import: vaskdb's own export, edited, taken back. Every value is checked
// before anything is written. A row with its base (the record as exported)
// writes only the cells that differ from it, so the game's progress since
// the export is kept; a row without one, made by hand, writes the cells
// that differ from the file. Each record is merged as the editor's write is.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "playerdb/field_rule.h"
#include "playerdb/json.h"
#include "runtime/files.h"
#include "runtime/number.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"

namespace vaskdb {

namespace {

using playerdb::FieldLayout;
using playerdb::FieldSet;
using playerdb::Kind;
using playerdb::Potions_Info;
using playerdb::Value;

// Changed records up to this many are written one hold each; more are
// written in the updating walk's batches.
constexpr std::size_t kSingleWrites = 16;
// The most problems listed; the rest are counted.
constexpr std::size_t kListedProblems = 20;
// The most characters of a name or value from the file that a message quotes.
constexpr std::size_t kQuotedChars = 80;
// The largest file taken: this much for each record of the database, and
// the allowance on top. An export takes under 1 KB a record.
constexpr uint64_t kBytesPerRecord = 4096;
constexpr uint64_t kBytesAllowance = 1u << 20;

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

// Whether the field's bytes can hold `v` as it is: a name within its
// capacity, a number within its width. A value they cannot hold differs
// from every value a record has.
bool Storable(const FieldLayout& d, const Value& v) {
  switch (d.kind) {
    case Kind::Str:
      return v.str.size() <= d.cap;
    case Kind::U8:
    case Kind::Flag:
      return v.num >= 0 && v.num <= UINT8_MAX;
    case Kind::S16:
      return v.num >= INT16_MIN && v.num <= INT16_MAX;
    case Kind::S32:
      return v.num >= INT32_MIN && v.num <= INT32_MAX;
  }
  return false;
}

std::optional<uint64_t> RecordNumber(int64_t v) {
  if (v < 1 || static_cast<uint64_t>(v) > static_cast<uint64_t>(INT64_MAX) / playerdb::kRecordSize)
    return std::nullopt;
  return static_cast<uint64_t>(v);
}

// A field named twice for one record, as set refuses it: which value was
// meant cannot be told.
bool GivenBefore(FieldSet& given, const FieldLayout& d) {
  const std::size_t i = static_cast<std::size_t>(d.fld);
  if (given.test(i)) return true;
  given.set(i);
  return false;
}

struct Cell {
  const FieldLayout* d;
  Value v;
};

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

  void Problem(std::string p) {
    if (shown_.size() < kListedProblems) shown_.push_back(std::move(p));
    ++problems_;
  }
  uint64_t problems() const { return problems_; }
  const std::vector<std::string>& listed() const { return shown_; }
  uint64_t without_base() const { return without_base_; }
  std::vector<Pending>& pending() { return pending_; }
  const Encoding& enc() const { return enc_; }

  // "record 3: Strength=40000 refused: Strength takes ...", as set says it.
  void Refused(const std::string& where, const FieldLayout& d, const std::string& shown,
               const std::string& why) {
    Problem(where + ": " + d.name + "=" + shown + " refused: " + d.name +
            (d.editable ? " takes " + playerdb::Takes(d) : " is display-only") +
            (why.empty() ? "" : "; " + why));
  }
  void Refused(const std::string& where, const FieldLayout& d, const Value& v) {
    Refused(where, d, Shown(enc_, d, v),
            d.kind == Kind::Str ? playerdb::NameRefusal(d, v.str) : "");
  }

  void Take(uint64_t record, const std::string& where, const std::optional<Potions_Info>& base,
            std::vector<Cell>& cells) {
    if (record > records_) {
      Problem(where + ": " + NoRecord(record));
      return;
    }
    if (seen_[record - 1]) {
      Problem(where + ": given twice");
      return;
    }
    seen_[record - 1] = true;
    Pending p;
    p.n = record - 1;
    p.has_base = base.has_value();
    if (base) p.base = *base;
    if (!base) ++without_base_;
    for (Cell& c : cells) {
      const FieldLayout& d = *c.d;
      if (base && playerdb::ValueOf(*base, d) == c.v) continue;  // as exported
      // Edited: the field's rule decides now. Without a base, a value
      // equal to the file's is taken as it is, so that waits for the file.
      if (!Storable(d, c.v) || (base && !playerdb::Fits(d, c.v))) {
        Refused(where, d, c.v);
        continue;
      }
      playerdb::SetValue(p.edited, d, c.v);
      p.fields.set(static_cast<std::size_t>(d.fld));
    }
    if (p.fields.any()) pending_.push_back(p);
  }

  // A name's text from the file as its bytes; a refusal says why.
  std::optional<Value> Name(const std::string& where, const FieldLayout& d, std::string_view text) {
    std::string why;
    std::optional<std::string> bytes = playerdb::NameFromText(text, why);
    if (!bytes) {
      Refused(where, d, Quoted(text), why);
      return std::nullopt;
    }
    Value v;
    v.str = std::move(*bytes);
    return v;
  }

 private:
  const Encoding& enc_;
  uint64_t records_;
  std::vector<bool> seen_;
  std::vector<Pending> pending_;
  std::vector<std::string> shown_;
  uint64_t problems_ = 0;
  uint64_t without_base_ = 0;
};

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
  for (const std::string_view key : {std::string_view("record"), kBaseKey}) {
    if (std::count_if(o.members.begin(), o.members.end(),
                      [&](const playerdb::JsonMember& m) { return m.key == key; }) > 1) {
      rows.Problem(where + ": \"" + std::string(key) + "\" given twice");
      return;
    }
  }
  const Json* rec = o.Member("record");
  std::optional<uint64_t> n;
  if (rec != nullptr && rec->type == Json::Type::Number) n = RecordNumber(rec->number);
  if (!n) {
    rows.Problem(where + ": no \"record\" number of 1 or more");
    return;
  }
  where = "record " + std::to_string(*n);
  std::optional<Potions_Info> base;
  if (const Json* b = o.Member(kBaseKey)) {
    if (b->type == Json::Type::String) base = BaseFromText(b->text);
    if (!base) {
      rows.Problem(where + ": \"base\" is not the base an export gives");
      return;
    }
  }
  FieldSet given;
  std::vector<Cell> cells;
  for (const auto& [key, value] : o.members) {
    if (key == "record" || key == kBaseKey) continue;
    const FieldLayout* d = playerdb::FieldByName(key);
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

// JSON's white space. Not strchr's: it finds a NUL too, the string's end.
bool IsJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The import file, read a piece at a time: what is held is the text not yet
// taken, so a fresh export of any size is read in little memory.
class Source {
 public:
  // Reads at most `bytes` of the file.
  Source(const runtime::FileToRead& file, const std::string& name, uint64_t bytes)
      : file_(file), name_(name), bytes_(bytes) {}

  std::string_view text() const { return std::string_view(held_).substr(start_); }
  bool at_end() const { return at_end_; }
  // The file's byte at which text() starts, counted from 1.
  uint64_t byte() const { return read_ - (held_.size() - start_) + 1; }
  void Take(std::size_t n) { start_ += n; }
  // Reads on: at least as much again as is held, so that a row read again
  // after each piece costs no more than twice its length in all.
  void More() {
    held_.erase(0, start_);
    start_ = 0;
    const uint64_t want = std::min(std::max<uint64_t>(kPiece, held_.size()), bytes_ - read_);
    runtime::WholeFile piece = runtime::ReadOpened(file_, want, read_);
    if (piece.error != 0)
      throw UsageError("import: " + runtime::ShownPath(name_) + ": " + std::strerror(piece.error));
    if (piece.bytes.empty()) at_end_ = true;
    read_ += piece.bytes.size();
    held_ += piece.bytes;
  }
  // Whether text() holds more than `n` bytes, reading on as needed.
  bool Holds(std::size_t n) {
    while (text().size() <= n && !at_end_) More();
    return text().size() > n;
  }
  void SkipSpace() {
    while (Holds(0) && IsJsonSpace(text()[0])) {
      const std::size_t n = text().find_first_not_of(" \t\r\n");
      Take(n == std::string_view::npos ? text().size() : n);
    }
  }

 private:
  static constexpr uint64_t kPiece = 1u << 20;
  const runtime::FileToRead& file_;
  const std::string& name_;
  uint64_t bytes_;
  uint64_t read_ = 0;
  std::string held_;
  std::size_t start_ = 0;
  bool at_end_ = false;
};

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
      if (c == '\\')
        ++i;
      else if (c == '"')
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

// The export's JSON: an array of objects, or objects one after the other,
// each parsed and taken on its own.
void ParseJsonRows(Source& src, Rows& rows) {
  enum class At : uint8_t { Top, ArrayStart, ArrayItem, AfterItem } at = At::Top;
  std::string why;
  std::size_t index = 0;
  auto no_json = [&](const std::string& w) { rows.Problem("the file is no JSON: " + w); };
  for (;;) {
    src.SkipSpace();
    if (!src.Holds(0)) {
      if (at != At::Top) no_json("the text ends inside an array");
      return;
    }
    const char c = src.text()[0];
    if (at == At::AfterItem || (at == At::ArrayStart && c == ']')) {
      if (c != ',' && c != ']')
        return no_json("',' or ']' expected at byte " + std::to_string(src.byte()));
      src.Take(1);
      at = c == ']' ? At::Top : At::ArrayItem;
      continue;
    }
    if (at == At::Top && c == '[') {
      src.Take(1);
      at = At::ArrayStart;
      continue;
    }
    std::size_t end;
    while ((end = ValueEnd(src.text(), src.at_end())) == std::string_view::npos) src.More();
    std::size_t pos = 0;
    const std::optional<playerdb::Json> j =
        playerdb::ParseJson(src.text().substr(0, end), pos, why);
    if (!j) return no_json(why + " of the value at byte " + std::to_string(src.byte()));
    src.Take(pos);
    TakeJsonObject(*j, ++index, rows);
    if (at != At::Top) at = At::AfterItem;
  }
}

// The objects of a JSON text at its top or in a top-level array, counted
// piece by piece without parsing them.
class JsonObjects {
 public:
  void Count(std::string_view text) {
    for (const char c : text) {
      if (escaped_) {
        escaped_ = false;
      } else if (in_string_) {
        escaped_ = c == '\\';
        in_string_ = c != '"';
      } else if (c == '"') {
        in_string_ = true;
      } else if (c == '{' || c == '[') {
        if (c == '{' && (open_.empty() || (open_.size() == 1 && open_[0] == '['))) ++objects_;
        open_.push_back(c);
      } else if ((c == '}' || c == ']') && !open_.empty()) {
        open_.pop_back();
      }
    }
  }
  uint64_t objects() const { return objects_; }

 private:
  uint64_t objects_ = 0;
  std::string open_;  // the brackets around the place read
  bool in_string_ = false, escaped_ = false;
};

// RFC 4180: fields in double quotes may hold commas, quotes (doubled) and
// line ends; rows end in CR LF or LF. Reads the row at the start of `text`
// into `row`: its length, or 0 when `text` holds no more rows, npos when the
// row may go on past `text` (and `at_end` is false). An empty line is no
// row. On a quote left open, `why` says so.
std::size_t NextCsvRow(std::string_view text, bool at_end, std::vector<std::string>& row,
                       std::string& why) {
  constexpr std::size_t kMore = std::string_view::npos;
  std::size_t pos = 0;
  for (;;) {
    row.clear();
    if (pos >= text.size()) return at_end ? 0 : kMore;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (bool ended = false; !ended;) {
      if (pos >= text.size()) {
        if (!at_end) return kMore;
        if (quoted) {
          why = "a quoted field without its closing quote";
          return 0;
        }
        row.push_back(std::move(field));
        break;
      }
      // A look at the next character that finds none may be wrong, but
      // the row is then read again: it ends only at a line end seen.
      const char c = text[pos++];
      auto next_is = [&](char n) { return pos < text.size() && text[pos] == n; };
      if (quoted) {
        if (c == '"' && next_is('"')) {
          field += '"';
          ++pos;
        } else if (c == '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c == '"' && field.empty() && !was_quoted) {
        quoted = was_quoted = true;
      } else if (c == ',') {
        row.push_back(std::move(field));
        field.clear();
        was_quoted = false;
      } else if (c == '\n' || (c == '\r' && next_is('\n'))) {
        if (c == '\r') ++pos;
        row.push_back(std::move(field));
        ended = true;
      } else {
        field += c;
      }
    }
    if (!(row.size() == 1 && row[0].empty())) return pos;
  }
}

// The next row from `src`, taken; false at the end or on a quote left open.
bool NextCsvRow(Source& src, std::vector<std::string>& row, std::string& why) {
  for (;;) {
    const std::size_t n = NextCsvRow(src.text(), src.at_end(), row, why);
    if (n != std::string_view::npos) {
      src.Take(n);
      return n != 0 && why.empty();
    }
    src.More();
  }
}

// The rows of a CSV text after its header, counted piece by piece without
// parsing them: its lines that hold something, but for line ends inside
// quotes.
class CsvRows {
 public:
  void Count(std::string_view text) {
    for (const char c : text) {
      if (c == '"') quoted_ = !quoted_;
      if (c == '\n' && !quoted_) {
        lines_ += filled_;
        filled_ = false;
      } else if (c != '\r') {
        filled_ = true;
      }
    }
  }
  uint64_t rows() const {
    const uint64_t lines = lines_ + filled_;
    return lines == 0 ? 0 : lines - 1;
  }

 private:
  uint64_t lines_ = 0;
  bool quoted_ = false, filled_ = false;
};

void ParseCsvRows(Source& src, Rows& rows) {
  std::string why;
  std::vector<std::string> header, cell;
  if (!NextCsvRow(src, header, why)) {
    rows.Problem(why.empty() ? "the file holds no header row" : "the file is no CSV: " + why);
    return;
  }
  std::vector<const FieldLayout*> columns;
  FieldSet given;
  int record_column = -1, base_column = -1;
  for (std::size_t c = 0; c < header.size(); ++c) {
    columns.push_back(nullptr);
    for (auto [name, column] : {std::pair{std::string_view("record"), &record_column},
                                std::pair{kBaseKey, &base_column}}) {
      if (header[c] != name) continue;
      if (*column >= 0) rows.Problem("header: " + std::string(name) + " given twice");
      *column = static_cast<int>(c);
    }
    if (static_cast<int>(c) == record_column || static_cast<int>(c) == base_column) continue;
    const FieldLayout* d = playerdb::FieldByName(header[c]);
    if (d == nullptr) rows.Problem("header: no field named '" + Quoted(header[c]) + "'");
    if (d != nullptr && GivenBefore(given, *d))
      rows.Problem("header: " + std::string(d->name) + " given twice");
    columns.back() = d;
  }
  if (record_column < 0) {
    rows.Problem("header: no column \"record\"");
    return;
  }
  std::vector<Cell> cells;
  for (uint64_t line = 2; NextCsvRow(src, cell, why); ++line) {
    std::string where = "row " + std::to_string(line);
    if (cell.size() != header.size()) {
      rows.Problem(where + ": " + std::to_string(cell.size()) + " cells, the header has " +
                   std::to_string(header.size()));
      continue;
    }
    // The record number as a typed number is taken: no plus sign.
    std::optional<uint64_t> rec;
    if (const auto n = runtime::TypedNumber(cell[static_cast<std::size_t>(record_column)]))
      rec = RecordNumber(*n);
    if (!rec) {
      rows.Problem(where + ": no record number of 1 or more");
      continue;
    }
    where = "record " + std::to_string(*rec);
    std::optional<Potions_Info> base;
    if (base_column >= 0 && !cell[static_cast<std::size_t>(base_column)].empty()) {
      base = BaseFromText(cell[static_cast<std::size_t>(base_column)]);
      if (!base) {
        rows.Problem(where + ": \"base\" is not the base an export gives");
        continue;
      }
    }
    cells.clear();
    for (std::size_t c = 0; c < cell.size(); ++c) {
      const FieldLayout* d = columns[c];
      if (d == nullptr) continue;
      std::string_view text_of_cell = cell[c];
      if (d->kind == Kind::Str) {
        // The export's escape of a text a spreadsheet would evaluate.
        if (!text_of_cell.empty() && text_of_cell[0] == '\'') text_of_cell.remove_prefix(1);
        if (std::optional<Value> v = rows.Name(where, *d, text_of_cell))
          cells.push_back({d, std::move(*v)});
      } else if (const std::optional<int64_t> n = playerdb::NumberFromText(*d, text_of_cell)) {
        cells.push_back({d, Value{*n, {}}});
      } else {
        rows.Problem(where + ": " + d->name + " takes " +
                     (d->kind == Kind::Flag ? playerdb::Takes(*d) : "a whole number"));
      }
    }
    rows.Take(*rec, where, base, cells);
  }
  if (!why.empty()) rows.Problem("the file is no CSV: " + why);
}

// The fields of `p` to write, by the file's record now; conflicts and
// refusals go to `rows`.
FieldSet Resolve(const Pending& p, const Potions_Info& now, Rows& rows) {
  FieldSet write;
  const std::string where = "record " + std::to_string(p.n + 1);
  for (const FieldLayout& d : playerdb::kFields) {
    const auto i = static_cast<std::size_t>(d.fld);
    if (!p.fields.test(i)) continue;
    const Value mine = playerdb::ValueOf(p.edited, d), theirs = playerdb::ValueOf(now, d);
    if (mine == theirs) continue;  // nothing to write
    if (!p.has_base) {
      if (playerdb::Fits(d, mine))
        write.set(i);
      else
        rows.Refused(where, d, mine);
      continue;
    }
    const Value base = playerdb::ValueOf(p.base, d);
    if (theirs == base) {
      write.set(i);
      continue;
    }
    auto shown = [&](const Value& v) {
      const std::string s = Shown(rows.enc(), d, v);
      return d.kind == Kind::Str ? "\"" + s + "\"" : s;
    };
    rows.Problem(where + ": " + d.name + " conflicts: " + shown(base) + " when exported, " +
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
    if (e.fields.test(i) && playerdb::ValueOf(r, d) == playerdb::ValueOf(e.base, d)) keep.set(i);
  }
  return keep;
}

}  // namespace

int Import(Context& ctx, const std::string& path, const Invocation& inv) {
  const runtime::FileToRead file = runtime::OpenToRead(inv.file, true);
  if (file.error != 0)
    throw UsageError("import: " + runtime::ShownPath(inv.file) + ": " + std::strerror(file.error));
  if (!file.regular)
    throw UsageError("import: " + runtime::ShownPath(inv.file) + " is no regular file");
  uint64_t records = 0;
  {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    records = db.Count();
  }
  const uint64_t most = records * kBytesPerRecord + kBytesAllowance;
  auto too_large = [&](uint64_t bytes) {
    return UsageError("import: " + runtime::ShownPath(inv.file) + " is " + std::to_string(bytes) +
                      " bytes, more than the " + std::to_string(most) +
                      " taken for a database of " + Plural(records, "record", "records") +
                      " (4 KB a record and 1 MB): nothing read");
  };
  if (file.size > most) throw too_large(file.size);
  // The rows counted first, before any is parsed: both formats' counts, in
  // one read of the file.
  JsonObjects objects;
  CsvRows lines;
  uint64_t bytes = 0;
  for (Source counting(file, inv.file, most + 1); !counting.at_end();) {
    counting.More();
    objects.Count(counting.text());
    lines.Count(counting.text());
    bytes += counting.text().size();
    counting.Take(counting.text().size());
  }
  if (bytes > most) throw too_large(bytes);

  Source src(file, inv.file, bytes);
  // A spreadsheet saves its CSV with a UTF-8 byte-order mark in front.
  if (src.Holds(2) && src.text().substr(0, 3) == "\xEF\xBB\xBF") src.Take(3);
  Format format = inv.format;
  if (!inv.format_given) {
    // Without --format the file says: an export in JSON starts with '['.
    std::size_t first = 0;
    while (src.Holds(first) && IsJsonSpace(src.text()[first])) ++first;
    format = src.Holds(first) && (src.text()[first] == '[' || src.text()[first] == '{')
                 ? Format::Json
                 : Format::Csv;
  }
  const uint64_t given = format == Format::Json ? objects.objects() : lines.rows();
  if (given > records)
    throw UsageError("import: " + runtime::ShownPath(inv.file) + " holds " +
                     Plural(given, "row", "rows") + ", more than the " +
                     Plural(records, "record", "records") + " of the database: nothing read");

  Rows rows(ctx.enc, records);
  if (format == Format::Json)
    ParseJsonRows(src, rows);
  else
    ParseCsvRows(src, rows);

  // Each pending record against the file as it is now.
  std::vector<Pending>& pending = rows.pending();
  std::sort(pending.begin(), pending.end(),
            [](const Pending& a, const Pending& b) { return a.n < b.n; });
  if (!pending.empty()) {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    std::size_t k = 0;
    db.Walk(pending.front().n, [&](uint64_t n, const Potions_Info& r) {
      if (n == pending[k].n) {
        Pending& p = pending[k];
        p.fields = Resolve(p, r, rows);
        p.base = r;
        ++k;
      }
      return k == pending.size() ? playerdb::Step::Stop : playerdb::Step::Next;
    });
    for (; k < pending.size(); ++k) {
      rows.Problem("record " + std::to_string(pending[k].n + 1) + ": " +
                   NoRecord(pending[k].n + 1));
      pending[k].fields.reset();
    }
  }
  std::erase_if(pending, [](const Pending& p) { return p.fields.none(); });
  const std::vector<Edit>& edits = pending;

  if (rows.problems() != 0) {
    for (const std::string& p : rows.listed()) ctx.err.Put("vaskdb: import: " + p + "\n");
    if (rows.problems() > rows.listed().size())
      ctx.err.Put("vaskdb: import: and " + std::to_string(rows.problems() - rows.listed().size()) +
                  " more\n");
    ctx.err.Put("vaskdb: import: nothing written: " +
                Plural(rows.problems(), "problem", "problems") + "\n");
    return kRefused;
  }

  std::string& out = ctx.out.buf();
  if (inv.dry_run) {
    for (const Edit& e : edits) {
      out +=
          DescribeChanges(ctx.enc, e.n + 1,
                          playerdb::Changes(e.base, playerdb::PutIn(e.base, e.edited, e.fields))) +
          "\n";
      ctx.out.Written();
    }
    if (rows.without_base() != 0)
      out += "import: " +
             (rows.without_base() == 1 ? std::string("1 row has no base: each value in it")
                                       : std::to_string(rows.without_base()) +
                                             " rows have no base: each value in them") +
             " that differs from the database is written\n";
    out += "import: " + Plural(edits.size(), "record", "records") + " would change\n";
    return kDone;
  }

  playerdb::Database db = ChangingDatabase(ctx, path);
  int rc = kDone;
  uint64_t written = 0;
  uint64_t overtaken = 0;  // fields the game changed between the check and the write
  auto tell = [&](const Edit& e, const Potions_Info& before, const Potions_Info& after) {
    const std::vector<playerdb::FieldChange> changes = playerdb::Changes(before, after);
    if (!changes.empty()) {
      out += DescribeChanges(ctx.enc, e.n + 1, changes) + "\n";
      ctx.out.Written();
      ++written;
    }
    for (const FieldLayout& d : playerdb::kFields) {
      const Value v = playerdb::ValueOf(after, d);
      if (e.fields.test(static_cast<std::size_t>(d.fld)) && v != playerdb::ValueOf(e.edited, d)) {
        if (++overtaken <= kListedProblems)
          ctx.err.Put("vaskdb: import: record " + std::to_string(e.n + 1) + ": " + d.name +
                      " changed to " + Shown(ctx.enc, d, v) + " meanwhile: not written\n");
        rc = kRefused;
      }
    }
  };
  if (edits.size() <= kSingleWrites) {
    for (const Edit& e : edits) {
      Potions_Info before;
      const auto after = db.Update(e.n, [&](Potions_Info& r) {
        before = r;
        r = playerdb::PutIn(r, e.edited, StillAsChecked(r, e));
      });
      if (!after) {
        ctx.err.Put("vaskdb: import: " + NoRecord(e.n + 1) + " any more: not written\n");
        rc = kRefused;
        continue;
      }
      tell(e, before, *after);
    }
  } else {
    const uint64_t last = edits.back().n;
    uint64_t reached = 0;
    auto edit_of = [&](uint64_t n) -> const Edit* {
      const auto it = std::lower_bound(edits.begin(), edits.end(), n,
                                       [](const Edit& e, uint64_t m) { return e.n < m; });
      return it != edits.end() && it->n == n ? &*it : nullptr;
    };
    db.UpdateWalk(
        edits.front().n,
        [&](uint64_t n, Potions_Info& r) {
          const Edit* e = edit_of(n);
          if (e == nullptr) return false;
          const FieldSet keep = StillAsChecked(r, *e);
          if (keep.none()) return false;
          r = playerdb::PutIn(r, e->edited, keep);
          return true;
        },
        [&] { return reached < last; },
        [&](const playerdb::UpdatedBatch& batch) {
          reached = batch.first + batch.records - 1;
          for (const playerdb::UpdatedBatch::Record& w : batch.written)
            tell(*edit_of(w.n), w.before, w.after);
        });
    if (written < edits.size()) {
      ctx.err.Put("vaskdb: import: " + std::to_string(edits.size() - written) +
                  " records were cut off the file or changed meanwhile: not written\n");
      rc = kRefused;
    }
  }
  if (overtaken > kListedProblems)
    ctx.err.Put("vaskdb: import: and " + std::to_string(overtaken - kListedProblems) +
                " more changed meanwhile: not written\n");
  out += "import: " + Plural(written, "record", "records") + " changed\n";
  return rc;
}

}  // namespace vaskdb
