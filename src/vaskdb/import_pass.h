// The import's readings of its file: the check, which reads every row and
// the records they name and writes nothing, and, for the write of many
// records, the file read again, its checked edits handed out a batch at a
// time. Rows in record order, as an export gives them, are never all held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import_reader.h"
#include "import_rows.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "vaskdb/args.h"

namespace vaskdb::importing {

// Changed records up to this many are written one hold each; more are
// written in the updating walk's batches.
inline constexpr std::size_t kSingleWrites = 16;
// The most the check keeps of the edits of rows in record order for the
// write; past it the write reads the file again. An edit of one number
// takes 13 bytes: a million such edits are kept.
inline constexpr std::size_t kStoredBytes = 24u << 20;

// The file to import: its first `bytes`, read as `format`.
struct ImportFile {
  const runtime::FileToRead& file;
  const std::string& name;
  uint64_t bytes;
  Format format;
};

// The file's rows, read from its start, and counted.
class FileRows {
 public:
  FileRows(const ImportFile& f, Rows& rows);
  // The next row that may change its record, taken out of `rows`. At the
  // end the rest of the file, which no row was read from, is counted too.
  std::optional<Pending> Next();
  // Once Next() has ended: the rows the file holds, as JsonObjects and
  // CsvRows count them, and the bytes read.
  uint64_t given() const { return format_ == Format::Json ? objects_.objects() : lines_.rows(); }
  uint64_t bytes() const { return src_.read(); }

 private:
  Source src_;
  Rows& rows_;
  Format format_;
  JsonObjects objects_;
  CsvRows lines_;
  std::unique_ptr<RowReader> reader_;
};

// What the check found.
struct Checked {
  // The rows the file holds, counted, and its bytes read: both are told
  // before any problem the rows have.
  uint64_t given = 0, bytes = 0;
  // The rows came in record order. Of each row that may change its record
  // the check then keeps, in the file's order, its fields to write (none
  // when nothing is to be written) and its mark; of a row without a base,
  // also the bytes those fields had when checked. Otherwise `held` is every
  // edit.
  bool in_order = true;
  std::vector<uint32_t> fields, marks;
  std::vector<uint8_t> values;
  // In record order, while they take at most kStoredBytes: each edit's
  // record, its fields to write and their bytes as edited and as checked,
  // so that the write need not read the file again.
  bool stored_all = true;
  std::vector<uint8_t> stored;
  // The edits, in record order, each with the record as checked: all of
  // them, or in record order the first kSingleWrites + 1.
  std::vector<Edit> held;
  uint64_t edits = 0;
  uint64_t first = 0, last = 0;  // the first and the last edit's record

  bool all_held() const { return edits <= held.size(); }
};

// Every row of the file, checked against the database now, and the file
// counted. Problems go to `rows`; nothing is written. `keep`: the most kept of the edits (other
// figures are for the tests of the file read again).
Checked Check(const ImportFile& f, Rows& rows, runtime::Clock& clock, const std::string& path,
              std::size_t keep = kStoredBytes);

// The edits of a check in record order, as it kept them or from the file
// read again; a file that no longer holds the rows checked ends them.
class CheckedEdits {
 public:
  CheckedEdits(const ImportFile& f, const Encoding& enc, uint64_t records, const Checked& checked);
  // The next edit, or false at the end.
  bool Next(Edit& e);
  // The file no longer holds the rows checked: no edit was given from there
  // on.
  bool changed() const { return changed_; }

 private:
  Rows rows_;
  std::optional<FileRows> file_rows_;
  const Checked& checked_;
  std::size_t row_ = 0, value_ = 0;
  uint64_t last_ = 0;
  bool changed_ = false, ended_ = false;
};

// The checked edits of the records that an updating walk is at, a batch at a
// time: the batch it read ahead and the one before, for a hold whose batch
// began inside that one (after a batch cut short).
class EditBatches {
 public:
  explicit EditBatches(CheckedEdits& edits) : edits_(edits) {}
  // Record `n`'s edit, or null when it has none. Past the batches held,
  // the edits from `n` on are read.
  const Edit* Find(uint64_t n);

 private:
  struct Batch {
    uint64_t first = 0, end = 0;
    std::vector<Edit> edits;
  };
  CheckedEdits& edits_;
  Batch now_, before_;
  std::optional<Edit> ahead_;
};

}  // namespace vaskdb::importing
