// The import file, read a piece at a time, and its two readers: each counts
// the file's rows in a first pass and takes them one by one in a second.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "import_rows.h"
#include "runtime/files.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"

namespace vaskdb::importing {

// JSON's white space. Not strchr's: it finds a NUL too, the string's end.
inline bool IsJsonSpace(char c) {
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
    if (held_.empty())
      held_.swap(piece.bytes);  // no copy of a piece that starts afresh
    else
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

// The objects of a JSON text at its top or in a top-level array, counted
// piece by piece without parsing them.
class JsonObjects {
 public:
  void Count(std::string_view text);
  uint64_t objects() const { return objects_; }

 private:
  uint64_t objects_ = 0;
  std::string open_;  // the brackets around the place read
  bool in_string_ = false, escaped_ = false;
};

// The file's rows, parsed one at a time: Next() takes the next row into
// `rows`, which tells any problem of the file, and is false once there is
// none left.
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual bool Next() = 0;
};

// The export's JSON: an array of objects, or objects one after the other,
// each parsed and taken on its own.
std::unique_ptr<RowReader> JsonRowReader(Source& src, Rows& rows);

// The rows of a CSV text after its header, counted piece by piece without
// parsing them: its lines that hold something, but for line ends inside
// quotes.
class CsvRows {
 public:
  void Count(std::string_view text);
  uint64_t rows() const {
    const uint64_t lines = lines_ + filled_;
    return lines == 0 ? 0 : lines - 1;
  }

 private:
  uint64_t lines_ = 0;
  bool quoted_ = false, filled_ = false;
};

// The CSV's header, then each row, taken.
std::unique_ptr<RowReader> CsvRowReader(Source& src, Rows& rows);

}  // namespace vaskdb::importing
