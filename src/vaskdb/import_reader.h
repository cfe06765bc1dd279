// The import file, read a piece at a time, and its two readers: each counts
// the file's rows in a first pass and takes them one by one in a second.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import_rows.h"
#include "runtime/files.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"

namespace vaskdb::importing {

// JSON's white space. Not strchr's: it finds a NUL too, the string's end.
inline bool IsJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Eight bytes of text as a word, its first byte the lowest, looked at all at
// once: the readers' runs of digits, and of the bytes between commas.
namespace words {

inline constexpr bool kLittle = std::endian::native == std::endian::little;
inline constexpr uint64_t k1 = 0x0101010101010101u, k80 = 0x8080808080808080u;

inline uint64_t At(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// How many of the word's bytes, from its first, are digits.
inline std::size_t LeadingDigits(uint64_t w) {
  const uint64_t x = w ^ (k1 * '0');
  const uint64_t other = (((x & ~k80) + k1 * 0x76) | x) & k80;
  return other == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(other)) / 8;
}
// The number the word's first `n` bytes (1 to 8, digits all) write.
inline uint64_t DigitsValue(uint64_t w, std::size_t n) {
  uint64_t v = (w ^ (k1 * '0')) << (8 * (8 - n));  // leading zeros in front
  v = (v & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
  v = (v & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
  return (v & 0x0000FFFF0000FFFFu) * 42949672960001 >> 32;
}
// Where the word's first byte `c` is, or 8.
inline std::size_t Find(uint64_t w, char c) {
  const uint64_t x = w ^ (k1 * static_cast<uint8_t>(c));
  const uint64_t zero = (x - k1) & ~x & k80;
  return zero == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zero)) / 8;
}

}  // namespace words

// The import file, read a piece at a time: what is held is the text not yet
// taken, so a fresh export of any size is read in little memory. The pieces
// are read into one buffer, kept from piece to piece.
class Source {
 public:
  // Reads at most `bytes` of the file.
  Source(const runtime::FileToRead& file, const std::string& name, uint64_t bytes)
      : file_(file), name_(name), bytes_(bytes) {}

  std::string_view text() const { return std::string_view(held_.data() + start_, end_ - start_); }
  bool at_end() const { return at_end_; }
  // The file's byte at which text() starts, counted from 1.
  uint64_t byte() const { return read_ - (end_ - start_) + 1; }
  // The bytes read so far.
  uint64_t read() const { return read_; }
  void Take(std::size_t n) { start_ += n; }
  // Reads on: at least as much again as is held, so that a row read again
  // after each piece costs no more than twice its length in all. The text
  // held moves: views of it end here.
  void More() {
    const std::size_t held = end_ - start_;
    if (start_ != 0) std::memmove(held_.data(), held_.data() + start_, held);
    start_ = 0;
    end_ = held;
    const auto want =
        static_cast<std::size_t>(std::min(std::max<uint64_t>(kPiece, held), bytes_ - read_));
    if (held_.size() < held + want) held_.resize(held + want);
    uint64_t got = 0;
    const int err = runtime::ReadOpenedInto(file_, held_.data() + held, want, read_, got);
    if (err != 0)
      throw UsageError("import: " + runtime::ShownPath(name_) + ": " + std::strerror(err));
    if (got == 0) at_end_ = true;
    read_ += got;
    end_ += static_cast<std::size_t>(got);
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
  std::vector<char> held_;
  std::size_t start_ = 0, end_ = 0;
  bool at_end_ = false;
};

// The objects of a JSON text at its top or in a top-level array, counted
// piece by piece without parsing them.
class JsonObjects {
 public:
  void Count(std::string_view text);
  // Count of an object's text that holds no bracket outside its strings,
  // nor a backslash, as the one-pass reader takes it: known at once.
  void CountFlat(std::string_view text) {
    if (in_string_ || escaped_) return Count(text);
    objects_ += open_.empty() || (open_.size() == 1 && open_[0] == '[');
  }
  uint64_t objects() const { return objects_; }

 private:
  uint64_t objects_ = 0;
  std::string open_;  // the brackets around the place read
  bool in_string_ = false, escaped_ = false;
};

// The file's rows, parsed one at a time: Next() takes the next row into
// `rows`, which tells any problem of the file, and is false once there is
// none left. Each reader counts the text it takes as the counting of the
// whole file would, so that the rest of the file, past the rows read, is
// all that is counted apart.
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual bool Next() = 0;
};

// The export's JSON: an array of objects, or objects one after the other,
// each parsed and taken on its own.
std::unique_ptr<RowReader> JsonRowReader(Source& src, Rows& rows, JsonObjects& count);

// The rows of a CSV text after its header, counted piece by piece without
// parsing them: its lines that hold something, but for line ends inside
// quotes.
class CsvRows {
 public:
  void Count(std::string_view text);
  // Count of a line that holds no quote, read to its line end (`ended`) or
  // to the file's end, the LF not in `line`: known at once.
  void CountUnquoted(std::string_view line, bool ended) {
    const bool filled = line.find_first_not_of('\r') != std::string_view::npos;
    if (quoted_) {
      filled_ |= filled || ended;
      return;
    }
    filled_ |= filled;
    if (ended) {
      lines_ += filled_;
      filled_ = false;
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

// The CSV's header, then each row, taken.
std::unique_ptr<RowReader> CsvRowReader(Source& src, Rows& rows, CsvRows& count);

}  // namespace vaskdb::importing
