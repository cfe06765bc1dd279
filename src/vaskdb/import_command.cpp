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

#include "playerdb/json.h"
#include "runtime/files.h"
#include "runtime/number.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"
#include "vaskdb/field_rule.h"
#include "vaskdb/formats.h"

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

// A record that the import may change.
struct Pending {
  uint64_t n = 0;  // 0-based
  bool has_base = false;
  Potions_Info base;    // as exported, with has_base
  Potions_Info edited;  // the given values of `fields`
  FieldSet fields;      // with a base, the cells edited; without, every cell given
};

// What a record becomes: the fields to write, and the record as the check
// found it.
struct Edit {
  uint64_t n = 0;
  Potions_Info checked, edited;
  FieldSet fields;
};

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
            (d.editable ? " takes " + Takes(d) : " is display-only") +
            (why.empty() ? "" : "; " + why));
  }
  void Refused(const std::string& where, const FieldLayout& d, const Value& v) {
    Refused(where, d, Shown(enc_, d, v), d.kind == Kind::Str ? NameRefusal(d, v.str) : "");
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
      if (!Storable(d, c.v) || (base && !Fits(d, c.v))) {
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
  return std::string(d.name) + " takes " + Takes(d);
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
      if (const std::optional<int64_t> num = NumberFromText(*d, value.text)) v = Value{*num, {}};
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

void ParseJsonRows(std::string_view text, Rows& rows) {
  std::size_t pos = 0;
  std::string why;
  std::size_t index = 0;
  auto skip = [&] {
    while (pos < text.size() && std::strchr(" \t\r\n", text[pos]) != nullptr) ++pos;
  };
  auto no_json = [&](const std::string& w) { rows.Problem("the file is no JSON: " + w); };
  for (skip(); pos < text.size(); skip()) {
    if (text[pos] != '[') {
      const std::optional<playerdb::Json> j = playerdb::ParseJson(text, pos, why);
      if (!j) return no_json(why);
      TakeJsonObject(*j, ++index, rows);
      continue;
    }
    // An array's objects one at a time, each dropped once taken.
    ++pos;
    skip();
    if (pos < text.size() && text[pos] == ']') {
      ++pos;
      continue;
    }
    for (;;) {
      const std::optional<playerdb::Json> j = playerdb::ParseJson(text, pos, why);
      if (!j) return no_json(why);
      TakeJsonObject(*j, ++index, rows);
      skip();
      if (pos < text.size() && text[pos] == ']') {
        ++pos;
        break;
      }
      if (pos >= text.size() || text[pos] != ',')
        return no_json("',' or ']' expected at byte " + std::to_string(pos + 1));
      ++pos;
    }
  }
}

// The objects a JSON text holds at its top or in a top-level array, counted
// without parsing them.
uint64_t JsonObjects(std::string_view text) {
  uint64_t objects = 0;
  std::vector<char> open;  // the brackets around the place read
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
      if (c == '{' && (open.empty() || (open.size() == 1 && open[0] == '['))) ++objects;
      open.push_back(c);
    } else if ((c == '}' || c == ']') && !open.empty()) {
      open.pop_back();
    }
  }
  return objects;
}

// RFC 4180: fields in double quotes may hold commas, quotes (doubled) and
// line ends; rows end in CR LF or LF. The next row from `pos` into `row`;
// false at the end of the text, or with `why` on a quote left open. An
// empty line is no row.
bool NextCsvRow(std::string_view text, std::size_t& pos, std::vector<std::string>& row,
                std::string& why) {
  for (;;) {
    row.clear();
    if (pos >= text.size()) return false;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (bool ended = false; !ended;) {
      if (pos >= text.size()) {
        if (quoted) {
          why = "a quoted field without its closing quote";
          return false;
        }
        row.push_back(std::move(field));
        break;
      }
      const char c = text[pos++];
      if (quoted) {
        if (c == '"' && pos < text.size() && text[pos] == '"') {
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
      } else if (c == '\n' || (c == '\r' && pos < text.size() && text[pos] == '\n')) {
        if (c == '\r') ++pos;
        row.push_back(std::move(field));
        ended = true;
      } else {
        field += c;
      }
    }
    if (!(row.size() == 1 && row[0].empty())) return true;
  }
}

// The rows of a CSV text after its header, counted without parsing them:
// its lines that hold something, but for line ends inside quotes.
uint64_t CsvRows(std::string_view text) {
  uint64_t lines = 0;
  bool quoted = false, filled = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) {
      lines += filled;
      filled = false;
    } else if (c != '\r') {
      filled = true;
    }
  }
  lines += filled;
  return lines == 0 ? 0 : lines - 1;
}

void ParseCsvRows(std::string_view text, Rows& rows) {
  std::string why;
  std::size_t pos = 0;
  std::vector<std::string> header, cell;
  if (!NextCsvRow(text, pos, header, why)) {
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
  for (uint64_t line = 2; NextCsvRow(text, pos, cell, why); ++line) {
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
      } else if (const std::optional<int64_t> n = NumberFromText(*d, text_of_cell)) {
        cells.push_back({d, Value{*n, {}}});
      } else {
        rows.Problem(where + ": " + d->name + " takes " +
                     (d->kind == Kind::Flag ? Takes(*d) : "a whole number"));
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
      if (Fits(d, mine))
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
    if (e.fields.test(i) && playerdb::ValueOf(r, d) == playerdb::ValueOf(e.checked, d)) keep.set(i);
  }
  return keep;
}

}  // namespace

int Import(Context& ctx, const std::string& path, const Invocation& inv) {
  const runtime::FileToRead file = runtime::OpenToRead(inv.file, true);
  if (file.error != 0) throw UsageError("import: " + inv.file + ": " + std::strerror(file.error));
  if (!file.regular) throw UsageError("import: " + inv.file + " is no regular file");
  uint64_t records = 0;
  {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    records = db.Count();
  }
  const uint64_t most = records * kBytesPerRecord + kBytesAllowance;
  auto too_large = [&](uint64_t bytes) {
    return UsageError("import: " + inv.file + " is " + std::to_string(bytes) +
                      " bytes, more than the " + std::to_string(most) +
                      " taken for a database of " + Plural(records, "record", "records") +
                      " (4 KB a record and 1 MB): nothing read");
  };
  if (file.size > most) throw too_large(file.size);
  runtime::WholeFile whole = runtime::ReadOpened(file, most + 1);
  if (whole.error != 0) throw UsageError("import: " + inv.file + ": " + std::strerror(whole.error));
  if (whole.bytes.size() > most) throw too_large(whole.bytes.size());
  std::string_view text = whole.bytes;
  // A spreadsheet saves its CSV with a UTF-8 byte-order mark in front.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Format format = inv.format;
  if (!inv.format_given) {
    // Without --format the file says: an export in JSON starts with '['.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    format = first != std::string::npos && (text[first] == '[' || text[first] == '{') ? Format::Json
                                                                                      : Format::Csv;
  }
  const uint64_t given = format == Format::Json ? JsonObjects(text) : CsvRows(text);
  if (given > records)
    throw UsageError("import: " + inv.file + " holds " + Plural(given, "row", "rows") +
                     ", more than the " + Plural(records, "record", "records") +
                     " of the database: nothing read");

  Rows rows(ctx.enc, records);
  if (format == Format::Json)
    ParseJsonRows(text, rows);
  else
    ParseCsvRows(text, rows);
  whole.bytes = std::string();

  // Each pending record against the file as it is now.
  std::vector<Pending>& pending = rows.pending();
  std::sort(pending.begin(), pending.end(),
            [](const Pending& a, const Pending& b) { return a.n < b.n; });
  std::vector<Edit> edits;
  if (!pending.empty()) {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    std::size_t k = 0;
    db.Walk(pending.front().n, [&](uint64_t n, const Potions_Info& r) {
      if (n == pending[k].n) {
        const FieldSet write = Resolve(pending[k], r, rows);
        if (write.any()) edits.push_back({n, r, pending[k].edited, write});
        ++k;
      }
      return k == pending.size() ? playerdb::Step::Stop : playerdb::Step::Next;
    });
    for (; k < pending.size(); ++k)
      rows.Problem("record " + std::to_string(pending[k].n + 1) + ": " +
                   NoRecord(pending[k].n + 1));
  }
  pending = std::vector<Pending>();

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
      out += DescribeChanges(
                 ctx.enc, e.n + 1,
                 playerdb::Changes(e.checked, playerdb::PutIn(e.checked, e.edited, e.fields))) +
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
  out += "import: " + Plural(written, "record", "records") + " changed\n";
  return rc;
}

}  // namespace vaskdb
