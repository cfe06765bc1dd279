// The import's CSV, as the export writes it: a header naming the fields,
// then one row a record.
#include <algorithm>
#include <cstring>
#include <memory>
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
  const std::size_t size = text.size();
  std::size_t pos = 0;
  // The row's cells are kept from one row to the next, their room too.
  std::size_t cells = 0;
  const auto next_cell = [&]() -> std::string& {
    if (cells == row.size()) row.emplace_back();
    std::string& cell = row[cells++];
    cell.clear();
    return cell;
  };
  for (;;) {
    cells = 0;
    if (pos >= size) {
      row.clear();
      return at_end ? 0 : kMore;
    }
    std::string* field = &next_cell();
    bool quoted = false, was_quoted = false;
    for (bool ended = false; !ended;) {
      if (pos >= size) {
        if (!at_end) return kMore;
        if (quoted) {
          why = "the file is no CSV: a quoted field without its closing quote";
          row.clear();
          return 0;
        }
        break;
      }
      // The characters that mean nothing here, taken at once.
      std::size_t plain = pos;
      if (quoted) {
        while (plain < size && text[plain] != '"') ++plain;
      } else {
        while (plain < size && text[plain] != ',' && text[plain] != '\n' && text[plain] != '\r' &&
               text[plain] != '"')
          ++plain;
      }
      field->append(text.data() + pos, plain - pos);
      pos = plain;
      if (pos >= size) continue;
      // A look at the next character that finds none may be wrong, but
      // the row is then read again: it ends only at a line end seen.
      const char c = text[pos++];
      auto next_is = [&](char n) { return pos < size && text[pos] == n; };
      if (quoted) {
        if (next_is('"')) {
          *field += '"';
          ++pos;
        } else {
          quoted = false;
        }
      } else if (c == '"' && field->empty() && !was_quoted) {
        quoted = was_quoted = true;
      } else if (c == ',') {
        field = &next_cell();
        was_quoted = false;
      } else if (c == '\n' || (c == '\r' && next_is('\n'))) {
        if (c == '\r') ++pos;
        ended = true;
      } else {
        *field += c;
      }
    }
    row.resize(cells);
    if (!(row.size() == 1 && row[0].empty())) return pos;
  }
}

// The next row from `src`, taken, its cells in `cells`: views of the text
// read, or of `row`, until the next row is read. Where they are of the text,
// `readable` is its end, up to which a look past a cell may read. False at the end, or with
// `why` set on a quote left open or on text that is not UTF-8 (a spreadsheet
// may save in its own code page). `line` is the file's line at which the row
// starts.
bool NextCsvRow(Source& src, CsvRows& count, std::vector<std::string>& row,
                std::vector<std::string_view>& cells, const char*& readable, std::string& why,
                uint64_t& line) {
  readable = nullptr;
  for (;;) {
    // A line without a quote, as an export's rows are, is cut into its
    // cells where it lies.
    const std::string_view text = src.text();
    const auto* lf = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    if (lf == nullptr && !src.at_end()) {
      src.More();
      continue;
    }
    const std::string_view all = text.substr(0, lf != nullptr ? lf - text.data() : text.size());
    if (!all.empty() && all.find('"') == std::string_view::npos &&
        runtime::Utf8Prefix(all) == all.size()) {
      // A CR ends the row only before its LF.
      const std::string_view cut =
          lf != nullptr && all.back() == '\r' ? all.substr(0, all.size() - 1) : all;
      count.CountUnquoted(all, lf != nullptr);
      line += lf != nullptr;
      src.Take(all.size() + (lf != nullptr));
      if (cut.empty()) continue;  // an empty line is no row
      cells.clear();
      for (std::size_t at = 0;;) {
        std::size_t comma = at;
        if (words::kLittle) {
          while (comma + 8 <= cut.size()) {
            const std::size_t k = words::Find(words::At(cut.data() + comma), ',');
            comma += k;
            if (k < 8) break;
          }
        }
        while (comma < cut.size() && cut[comma] != ',') ++comma;
        cells.push_back(cut.substr(at, comma - at));
        if (comma == cut.size()) break;
        at = comma + 1;
      }
      readable = text.data() + text.size();
      return true;
    }
    const std::size_t n = NextCsvRow(text, src.at_end(), row, why);
    if (n == std::string_view::npos) {
      src.More();
      continue;
    }
    const std::string_view taken = text.substr(0, n);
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
    count.Count(taken);
    src.Take(n);
    cells.assign(row.begin(), row.end());
    return n != 0 && why.empty();
  }
}

}  // namespace

void CsvRows::Count(std::string_view text) {
  // In locals: the compiler cannot keep members in registers across the
  // stores of the loop.
  bool quoted = quoted_, filled = filled_;
  uint64_t lines = lines_;
  for (const char c : text) {
    quoted ^= c == '"';
    if (c == '\n' && !quoted) {
      lines += filled;
      filled = false;
    } else {
      filled |= c != '\r';
    }
  }
  quoted_ = quoted;
  filled_ = filled;
  lines_ = lines;
}

namespace {

class CsvRowsRead : public RowReader {
 public:
  CsvRowsRead(Source& src, Rows& rows, CsvRows& count) : src_(src), rows_(rows), count_(count) {}

  bool Next() override {
    if (done_) return false;
    if (!header_read_) {
      header_read_ = true;
      if (!ReadHeader()) {
        done_ = true;
        return false;
      }
    }
    if (NextCsvRow(src_, count_, row_, cell_, readable_, why_, at_line_)) {
      TakeRow(line_++);
      return true;
    }
    if (!why_.empty()) rows_.Problem(why_);
    done_ = true;
    return false;
  }

 private:
  // The header's columns; false when no row can be read by it.
  bool ReadHeader() {
    if (!NextCsvRow(src_, count_, row_, cell_, readable_, why_, at_line_)) {
      rows_.Problem(why_.empty() ? "the file holds no header row" : why_);
      return false;
    }
    header_.assign(cell_.begin(), cell_.end());
    FieldSet given;
    for (std::size_t c = 0; c < header_.size(); ++c) {
      columns_.push_back(nullptr);
      for (auto [name, column] : {std::pair{std::string_view("record"), &record_column_},
                                  std::pair{kBaseKey, &base_column_}}) {
        if (header_[c] != name) continue;
        if (*column >= 0) rows_.Problem("header: " + std::string(name) + " given twice");
        *column = static_cast<int>(c);
      }
      if (static_cast<int>(c) == record_column_ || static_cast<int>(c) == base_column_) continue;
      const FieldLayout* d = playerdb::FieldByName(header_[c]);
      if (d == nullptr) rows_.Problem("header: no field named '" + Quoted(header_[c]) + "'");
      if (d != nullptr && GivenBefore(given, *d))
        rows_.Problem("header: " + std::string(d->name) + " given twice");
      columns_.back() = d;
    }
    if (record_column_ < 0) {
      rows_.Problem("header: no column \"record\"");
      return false;
    }
    return true;
  }

  void TakeRow(uint64_t line) {
    if (cell_.size() != header_.size()) {
      rows_.Problem(Where{"row", line}.text() + ": " + std::to_string(cell_.size()) +
                    " cells, the header has " + std::to_string(header_.size()));
      return;
    }
    // The record number as a typed number is taken: no plus sign.
    std::optional<uint64_t> rec;
    if (const auto n = runtime::TypedNumber(cell_[static_cast<std::size_t>(record_column_)]))
      rec = RecordNumber(*n);
    if (!rec) {
      rows_.Problem(Where{"row", line}.text() + ": no record number of 1 or more");
      return;
    }
    const Where where{"record", *rec};
    std::optional<Potions_Info> base;
    if (base_column_ >= 0 && !cell_[static_cast<std::size_t>(base_column_)].empty()) {
      base = BaseFromText(cell_[static_cast<std::size_t>(base_column_)]);
      if (!base) {
        rows_.Problem(where.text() + ": \"base\" is not the base an export gives");
        return;
      }
    }
    // Written in place: a cell a column, at most.
    if (cells_.size() < cell_.size()) cells_.resize(cell_.size());
    std::size_t k = 0;
    for (std::size_t c = 0; c < cell_.size(); ++c) {
      const FieldLayout* d = columns_[c];
      if (d == nullptr) continue;
      std::string_view text_of_cell = cell_[c];
      if (d->kind == Kind::Str) {
        // The export's escape of a text a spreadsheet would evaluate.
        if (!text_of_cell.empty() && text_of_cell[0] == '\'') text_of_cell.remove_prefix(1);
        if (std::string_view name; rows_.Name(where, *d, text_of_cell, name))
          cells_[k++] = {d, 0, name};
      } else if (int64_t n = 0; CellNumber(*d, text_of_cell, n)) {
        cells_[k++] = {d, n, {}};
      } else {
        rows_.Problem(where.text() + ": " + d->name + " takes " +
                      (d->kind == Kind::Flag ? playerdb::Takes(*d) : "a whole number"));
      }
    }
    rows_.Take(*rec, base ? &*base : nullptr, std::span(cells_).first(k));
  }

  // A number's cell as NumberFromText reads it, the digits of one that lies
  // in the text read taken at once.
  // (Not an optional: its two halves, stored apart and read as one, cost a
  // stall a cell.)
  bool CellNumber(const FieldLayout& d, std::string_view text, int64_t& v) const {
    if (words::kLittle && readable_ != nullptr && !text.empty()) {
      const bool minus = text[0] == '-';
      const char* p = text.data() + (minus ? 1 : 0);
      const std::size_t n = text.size() - (minus ? 1 : 0);
      if (n >= 1 && n <= 8 && readable_ - p >= 8) {
        const uint64_t w = words::At(p);
        if (words::LeadingDigits(w) >= n) {
          v = static_cast<int64_t>(words::DigitsValue(w, n));
          if (minus) v = -v;
          return true;
        }
      }
    }
    const std::optional<int64_t> number = playerdb::NumberFromText(d, text);
    v = number.value_or(0);
    return number.has_value();
  }

  Source& src_;
  Rows& rows_;
  CsvRows& count_;
  const char* readable_ = nullptr;
  std::string why_;
  std::vector<std::string> header_, row_;
  std::vector<std::string_view> cell_;  // the row's cells
  std::vector<const FieldLayout*> columns_;
  std::vector<Cell> cells_;
  int record_column_ = -1, base_column_ = -1;
  uint64_t at_line_ = 1, line_ = 2;
  bool header_read_ = false, done_ = false;
};

}  // namespace

std::unique_ptr<RowReader> CsvRowReader(Source& src, Rows& rows, CsvRows& count) {
  return std::make_unique<CsvRowsRead>(src, rows, count);
}

}  // namespace vaskdb::importing
