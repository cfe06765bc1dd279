// The import's CSV, as the export writes it: a header naming the fields,
// then one row a record.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "formats.h"
#include "import_reader.h"
#include "playerdb/field_rule.h"
#include "runtime/number.h"
#include "runtime/utf8.h"

namespace vaskdb::importing {

namespace {

// RFC 4180: fields in double quotes may hold commas, quotes (doubled) and
// line ends; rows end in CR LF or LF. Reads the row at the start of `text`
// into `row`: its length, or 0 when `text` holds no more rows, npos when the
// row may go on past `text` (and `at_end` is false). An empty line is no
// row. On a quote left open, `why` says so, as a problem of the file.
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
          why = "the file is no CSV: a quoted field without its closing quote";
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

// The next row from `src`, taken; false at the end, or with `why` set on a
// quote left open or on text that is not UTF-8 (a spreadsheet may save in
// its own code page). `line` is the file's line at which the row starts.
bool NextCsvRow(Source& src, std::vector<std::string>& row, std::string& why, uint64_t& line) {
  for (;;) {
    const std::size_t n = NextCsvRow(src.text(), src.at_end(), row, why);
    if (n == std::string_view::npos) {
      src.More();
      continue;
    }
    const std::string_view taken = src.text().substr(0, n);
    const std::size_t whole = runtime::Utf8Prefix(taken);
    const auto lines_in = [&](std::size_t end) {
      return static_cast<uint64_t>(
          std::count(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    };
    if (whole < taken.size()) {
      why = "the file is not UTF-8 (line " + std::to_string(line + lines_in(whole)) + ")";
      return false;
    }
    line += lines_in(n);
    src.Take(n);
    return n != 0 && why.empty();
  }
}

}  // namespace

void CsvRows::Count(std::string_view text) {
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

void ParseCsvRows(Source& src, Rows& rows) {
  std::string why;
  std::vector<std::string> header, cell;
  uint64_t at_line = 1;
  if (!NextCsvRow(src, header, why, at_line)) {
    rows.Problem(why.empty() ? "the file holds no header row" : why);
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
  for (uint64_t line = 2; NextCsvRow(src, cell, why, at_line); ++line) {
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
  if (!why.empty()) rows.Problem(why);
}

}  // namespace vaskdb::importing
