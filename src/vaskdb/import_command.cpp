// import: vaskdb's own export, edited, taken back. Every value is checked
// before anything is written; only the fields that differ from the file
// are written, merged as the editor's write is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "playerdb/json.h"
#include "runtime/cp437.h"
#include "runtime/files.h"
#include "runtime/number.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"
#include "vaskdb/field_rule.h"

namespace vaskdb {

namespace {

using playerdb::FieldLayout;
using playerdb::Kind;
using playerdb::Potions_Info;
using playerdb::Value;

// Changed records up to this many are written one hold each; more are
// written in the updating walk's batches.
constexpr std::size_t kSingleWrites = 16;

struct Row {
  std::string where;  // "row 3" / "line 4", for messages
  uint64_t record = 0;
  std::vector<std::pair<const FieldLayout*, Value>> values;
};

std::string ReadWhole(const std::string& file) {
  runtime::WholeFile f = runtime::ReadWholeFile(file, true);
  if (f.error != 0) throw UsageError("import: " + file + ": " + std::strerror(f.error));
  if (!f.regular) throw UsageError("import: " + file + " is no regular file");
  return std::move(f.bytes);
}

// The upper bound keeps the record number times the record size within a signed 64-bit offset;
// zero and negative numbers give nothing.
std::optional<uint64_t> RecordNumber(int64_t v) {
  if (v < 1 || static_cast<uint64_t>(v) > static_cast<uint64_t>(INT64_MAX) / playerdb::kRecordSize)
    return std::nullopt;
  return static_cast<uint64_t>(v);
}

// The export's JSON: an array of objects (or objects one after the other).
// A field named twice for one record, as set refuses it: which value was
// meant cannot be told.
bool GivenBefore(playerdb::FieldSet& given, const FieldLayout& d) {
  // The field's number is its bit in the set, so the first naming sets it and a second one finds
  // it set.
  const std::size_t i = static_cast<std::size_t>(d.fld);
  if (given.test(i)) return true;
  given.set(i);
  return false;
}

// Two passes: the text is first split into JSON values, then each value becomes a row. Broken JSON
// ends the parse at once, while a bad object or field adds a problem and the work goes on, so one
// run can tell many mistakes.
void ParseJsonRows(const std::string& text, std::vector<Row>& rows,
                   std::vector<std::string>& problems) {
  using playerdb::Json;
  std::size_t pos = 0;
  std::string why;
  std::vector<Json> objects;
  // ParseJson moves pos past the value it read. The white space after it is skipped too, so a line
  // end at the end of the file does not start another parse.
  while (pos < text.size()) {
    std::optional<Json> j = playerdb::ParseJson(text, pos, why);
    if (!j) {
      problems.push_back("the file is no JSON: " + why);
      return;
    }
    // Arrays are opened one level deep; an array inside an array is later refused as not an
    // object.
    if (j->type == Json::Type::Array) {
      for (Json& item : j->items) objects.push_back(std::move(item));
    } else {
      objects.push_back(std::move(*j));
    }
    while (pos < text.size() && std::strchr(" \t\r\n", text[pos]) != nullptr) ++pos;
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Row row;
    row.where = "object " + std::to_string(i + 1);
    const Json& o = objects[i];
    if (o.type != Json::Type::Object) {
      problems.push_back(row.where + ": not an object");
      continue;
    }
    const Json* rec = o.Member("record");
    std::optional<uint64_t> n;
    if (rec != nullptr && rec->type == Json::Type::Number) n = RecordNumber(rec->number);
    if (!n) {
      problems.push_back(row.where + ": no \"record\" number of 1 or more");
      continue;
    }
    row.record = *n;
    row.where = "record " + std::to_string(*n);
    playerdb::FieldSet given;
    for (const auto& [key, value] : o.members) {
      if (key == "record") continue;
      const FieldLayout* d = playerdb::FieldByName(key);
      if (d == nullptr) {
        problems.push_back(row.where + ": no field named '" + key + "'");
        continue;
      }
      if (GivenBefore(given, *d)) {
        problems.push_back(row.where + ": " + key + " given twice");
        continue;
      }
      std::optional<Value> v = playerdb::FieldValueFromJson(*d, value, why);
      if (!v) {
        problems.push_back(row.where + ": " + why);
        continue;
      }
      row.values.emplace_back(d, std::move(*v));
    }
    rows.push_back(std::move(row));
  }
}

// RFC 4180: fields in double quotes may hold commas, quotes (doubled) and
// line ends; rows end in CR LF or LF.
std::vector<std::vector<std::string>> CsvRows(const std::string& text, std::string& why) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, was_quoted = false;
  // The loop runs one step past the text and takes a line end there, so a last row without one is
  // still stored.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (quoted) {
      if (i == text.size()) {
        why = "a quoted field without its closing quote";
        return {};
      }
      // A doubled quote gives one and skips its twin: "a""b" yields a"b. A quote standing alone
      // ends the quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field when nothing stands before it; in a"b it is kept as text.
    if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      was_quoted = false;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      row.push_back(std::move(field));
      field.clear();
      was_quoted = false;
      // A blank line gives one empty cell and is no row. This also drops the empty row made when
      // the text already ended in a line end.
      if (!(row.size() == 1 && row[0].empty())) rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

void ParseCsvRows(const std::string& text, std::vector<Row>& rows,
                  std::vector<std::string>& problems) {
  std::string why;
  const std::vector<std::vector<std::string>> cells = CsvRows(text, why);
  if (!why.empty() || cells.empty()) {
    problems.push_back(why.empty() ? "the file holds no header row" : "the file is no CSV: " + why);
    return;
  }
  const std::vector<std::string>& header = cells.front();
  std::vector<const FieldLayout*> columns;
  playerdb::FieldSet given;
  int record_column = -1;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == "record") {
      record_column = static_cast<int>(c);
      // A null entry keeps columns in step with the cells; cells under it are passed over below,
      // for this column as for unknown names.
      columns.push_back(nullptr);
      continue;
    }
    const FieldLayout* d = playerdb::FieldByName(header[c]);
    if (d == nullptr) problems.push_back("header: no field named '" + header[c] + "'");
    if (d != nullptr && GivenBefore(given, *d))
      problems.push_back("header: " + std::string(d->name) + " given twice");
    columns.push_back(d);
  }
  if (record_column < 0) {
    problems.push_back("header: no column \"record\"");
    return;
  }
  for (std::size_t i = 1; i < cells.size(); ++i) {
    Row row;
    // The header is row 1, so cells[1] is row 2. Blank lines were dropped before and do not count.
    row.where = "row " + std::to_string(i + 1);
    const std::vector<std::string>& cell = cells[i];
    if (cell.size() != header.size()) {
      problems.push_back(row.where + ": " + std::to_string(cell.size()) +
                         " cells, the header has " + std::to_string(header.size()));
      continue;
    }
    // The record number as a typed number is taken: no plus sign.
    std::optional<uint64_t> rec;
    if (const auto n = runtime::TypedNumber(cell[static_cast<std::size_t>(record_column)]))
      rec = RecordNumber(*n);
    if (!rec) {
      problems.push_back(row.where + ": no record number of 1 or more");
      continue;
    }
    row.record = *rec;
    row.where = "record " + std::to_string(*rec);
    for (std::size_t c = 0; c < cell.size(); ++c) {
      const FieldLayout* d = columns[c];
      if (d == nullptr) continue;
      Value v;
      if (d->kind == Kind::Str) {
        // The file is read as UTF-8, as the CSV export writes it, whatever the terminal's encoding
        // is.
        std::optional<std::string> bytes = runtime::Utf8ToCp437(cell[c], runtime::Lacking::Refuse);
        if (!bytes) {
          problems.push_back(row.where + ": " + d->name + ": CP437 lacks a character of the name");
          continue;
        }
        v.str = std::move(*bytes);
      } else if (const std::optional<int64_t> n = NumberFromText(*d, cell[c])) {
        // The number may still be out of range; Import checks that once it knows the value
        // differs.
        v.num = *n;
      } else {
        problems.push_back(row.where + ": " + d->name + " takes " +
                           (d->kind == Kind::Flag ? Takes(*d) : "a whole number"));
        continue;
      }
      row.values.emplace_back(d, std::move(v));
    }
    rows.push_back(std::move(row));
  }
}

std::string Shown(const Encoding& enc, const FieldLayout& d, const Value& v) {
  if (d.kind != Kind::Str) return std::to_string(v.num);
  std::string out;
  enc.Append(out, v.str);
  return runtime::ShownText(out, runtime::Controls::Marks);
}

}  // namespace

// The work goes in stages: parse the file, read the named records, compare, and write if no
// problem was found. Problems from the stages before the write are gathered, so they are told
// together.
int Import(Context& ctx, const std::string& path, const Invocation& inv) {
  std::string text = ReadWhole(inv.file);
  // A spreadsheet saves its CSV with a UTF-8 byte-order mark in front.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  Format format = inv.format;
  if (!inv.format_given) {
    // Without --format the file says: an export in JSON starts with '['.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Anything else counts as CSV, an empty file too, which then fails for its missing header row.
    format = first != std::string::npos && (text[first] == '[' || text[first] == '{') ? Format::Json
                                                                                      : Format::Csv;
  }
  std::vector<Row> rows;
  std::vector<std::string> problems;
  if (format == Format::Json)
    ParseJsonRows(text, rows, problems);
  else
    ParseCsvRows(text, rows, problems);

  // The records as the file holds them now.
  std::map<uint64_t, std::size_t> row_of;  // 0-based record -> row
  // The map's keys count from 0 as the database does, so record 5 is stored under 4. A record
  // given twice is a problem, since its two rows could disagree.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!row_of.emplace(rows[i].record - 1, i).second)
      problems.push_back(rows[i].where + ": given twice");
  }
  std::map<uint64_t, Potions_Info> now;
  if (!row_of.empty()) {
    playerdb::Database db(ctx.clock, path, playerdb::OpenMode::ReadOnly);
    // The map is ordered, so one walk from its lowest to its highest key meets all the rows. For
    // records 3 and 900 it runs from 2 to 899 and keeps two. Records past the end of the file stay
    // out of now.
    const uint64_t last = row_of.rbegin()->first;
    db.Walk(row_of.begin()->first, [&](uint64_t n, const Potions_Info& r) {
      if (row_of.count(n) != 0) now.emplace(n, r);
      return n >= last ? playerdb::Step::Stop : playerdb::Step::Next;
    });
  }

  // What each record becomes; only values that differ from the file.
  std::map<uint64_t, std::pair<Potions_Info, Potions_Info>> edits;  // base, edited
  for (const Row& row : rows) {
    const auto it = now.find(row.record - 1);
    if (it == now.end()) {
      problems.push_back(row.where + ": " + NoRecord(row.record));
      continue;
    }
    Potions_Info edited = it->second;
    for (const auto& [d, v] : row.values) {
      // Comparing before checking lets an unedited export through even where the file holds a
      // display-only field or a value outside its limits.
      if (playerdb::ValueOf(it->second, *d) == v) continue;
      if (!Fits(*d, v)) {
        problems.push_back(row.where + ": " + d->name + "=" + Shown(ctx.enc, *d, v) + " refused: " +
                           d->name + (d->editable ? " takes " + Takes(*d) : " is display-only"));
        continue;
      }
      playerdb::SetValue(edited, *d, v);
    }
    // The base is kept beside the edited record, as the write needs both to tell which fields the
    // import changed.
    if (edited != it->second) edits.emplace(row.record - 1, std::make_pair(it->second, edited));
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) ctx.err.Put("vaskdb: import: " + p + "\n");
    ctx.err.Put("vaskdb: import: nothing written: " + std::to_string(problems.size()) +
                (problems.size() == 1 ? " problem\n" : " problems\n"));
    return kRefused;
  }

  std::string& out = ctx.out.buf();
  if (inv.dry_run) {
    for (const auto& [n, e] : edits) {
      out += DescribeChanges(ctx.enc, n + 1, playerdb::Changes(e.first, e.second)) + "\n";
      ctx.out.Written();
    }
    out += "import: " + std::to_string(edits.size()) +
           (edits.size() == 1 ? " record" : " records") + " would change\n";
    return kDone;
  }

  playerdb::Database db = ChangingDatabase(ctx, path);
  int rc = kDone;
  uint64_t written = 0;
  // Both ways of writing report what the write found and left, which can differ from base and
  // edited if someone wrote in between.
  auto tell = [&](uint64_t n, const Potions_Info& before, const Potions_Info& after) {
    out += DescribeChanges(ctx.enc, n + 1, playerdb::Changes(before, after)) + "\n";
    ctx.out.Written();
    ++written;
  };
  // 16 edits are still written one by one; 17 take the walk.
  if (edits.size() <= kSingleWrites) {
    for (const auto& edit : edits) {
      // Not a structured binding: clang before 16 cannot capture one.
      const uint64_t n = edit.first;
      const auto& e = edit.second;
      Potions_Info before;
      // The record may have changed since it was read. Differing picks the fields that the import
      // changed, and PutIn lays just those over the present record. If the import turns one field
      // from 10 to 25 while another program changes a second field, both changes stay.
      const auto after = db.Update(n, [&](Potions_Info& r) {
        before = r;
        r = playerdb::PutIn(r, e.second, playerdb::Differing(e.second, e.first));
      });
      // The record was there at the first reading and is gone now; the other edits go on.
      if (!after) {
        ctx.err.Put("vaskdb: import: " + NoRecord(n + 1) + " any more: not written\n");
        rc = kRefused;
        continue;
      }
      tell(n, before, *after);
    }
  } else {
    const uint64_t last = edits.rbegin()->first;
    // At least 17 different records are in edits here, so last is 16 or more and a start at 0
    // cannot end the walk early.
    uint64_t reached = 0;
    db.UpdateWalk(
        edits.begin()->first,
        [&](uint64_t n, Potions_Info& r) {
          const auto it = edits.find(n);
          if (it == edits.end()) return false;
          r = playerdb::PutIn(r, it->second.second,
                              playerdb::Differing(it->second.second, it->second.first));
          return true;
        },
        [&] { return reached < last; },
        [&](const playerdb::UpdatedBatch& batch) {
          // This is the last record of the batch: first 100 with 50 records gives 149. The walk
          // goes on while that is below last.
          reached = batch.first + batch.records - 1;
          for (const playerdb::UpdatedBatch::Record& w : batch.written)
            tell(w.n, w.before, w.after);
        });
    // tell counted each record written, so a shortfall means the walk ended before it reached the
    // rest.
    if (written < edits.size()) {
      ctx.err.Put("vaskdb: import: " + std::to_string(edits.size() - written) +
                  " records were cut off the file meanwhile: not written\n");
      rc = kRefused;
    }
  }
  out +=
      "import: " + std::to_string(written) + (written == 1 ? " record" : " records") + " changed\n";
  return rc;
}

}  // namespace vaskdb
