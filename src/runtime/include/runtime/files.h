// Text files and files of fixed-size records, as the old run time gave them.
// Every failure throws RunError (errors.h) naming the operation and the path.
// Each object owns its descriptor and closes it when destroyed; Close() is
// the checked close that the program's own code calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/file.h"

namespace runtime {

// "Is it there", each meaning under its own name. A name holding a NUL byte
// names nothing: every system call would see the part before it.
//
// Any directory entry of that name, whatever its kind, a dangling symbolic
// link included; nothing is opened (lstat).
bool EntryExists(const std::string& path);
// A file that opens for reading: a directory, or a file this process may not
// read, counts as absent. The open never blocks (a named pipe) and the file
// is closed at once; a failing close throws RunError.
bool ReadableFileExists(const std::string& path);
// The name leads to something, a symbolic link followed to its end (stat):
// what it is, the open that follows says.
bool Resolves(const std::string& path);
// The old directory search: as EntryExists, but when the last component
// holds '*' or '?', any entry of that directory other than "." and "..",
// hidden ones too, that matches it ('*' any run of characters, '?' any one;
// '[' and a backslash are themselves). Wildcards elsewhere match nothing.
// On Windows, whose names have one letter case, a-z and A-Z match each
// other, as they do there for a name without wildcards.
bool MatchingEntryExists(const std::string& pattern);
// The names of the entries of directory `dir` (empty: the current one) that
// are `name` when a-z and A-Z count as the same, as DOS names had one letter
// case; in the order the directory gives them, none when it cannot be read.
// The lock's OtherSpelling reads the directory itself, in one getdents64
// buffer, as its fast path.
std::vector<std::string> EntriesInAnyCase(const std::string& dir, std::string_view name);
// `path` with its last component as the directory spells that entry's name.
// A POSIX name found is exact already: `path` itself. On Windows, whose
// look-ups ignore case, the entry's own name, so that the names made from
// it (the lock, the journal) are the ones every node makes; `path` when
// there is no entry.
std::string AsSpelledInDirectory(const std::string& path);

// The whole of a regular file read at once, for the files an operator names
// (an import, a backup) and the journal: the open never blocks on a named
// pipe, and with `follow_links` false a final symbolic link is not followed.
// `error` is 0, or the errno that stopped the open or the read (ENOENT:
// there is none); `regular` is false for anything but a regular file.
struct WholeFile {
  int error = 0;
  bool regular = true;
  std::string bytes;
};
WholeFile ReadWholeFile(const std::string& path, bool follow_links);

// Why an open failed, for a message: the system's words for `err`, but an
// open that follows no final symbolic link fails on one with ELOOP, which
// the system words as "Too many levels of symbolic links": that is told as
// "a symbolic link, not followed".
std::string OpenFailure(int err, bool follow_links);

// ReadWholeFile in two steps: the open, with the file's size then, and the
// read later from the descriptor, whatever has been renamed since. The
// journal's reader opens its two parts in one lock hold and reads them after.
class FileToRead {
 public:
  FileToRead() = default;
  FileToRead(FileToRead&& other) noexcept = default;
  FileToRead& operator=(FileToRead&& other) noexcept = default;
  FileToRead(const FileToRead&) = delete;
  FileToRead& operator=(const FileToRead&) = delete;

  int error = 0;  // as WholeFile's
  bool regular = true;
  uint64_t size = 0;  // at the open

 private:
  friend FileToRead OpenToRead(const std::string& path, bool follow_links);
  friend WholeFile ReadOpened(const FileToRead& file, uint64_t limit, uint64_t from);
  friend int ReadOpenedInto(const FileToRead& file, void* buf, uint64_t n, uint64_t from,
                            uint64_t& got);
  File file_;
};
FileToRead OpenToRead(const std::string& path, bool follow_links);
// The opened file's bytes from byte `from` (its start) to its end, at most
// `limit` of them; its error or kind as they were at the open.
WholeFile ReadOpened(const FileToRead& file, uint64_t limit = UINT64_MAX, uint64_t from = 0);
// The same into `buf`, which has room for `n` bytes, for a reader that
// takes a large file piece by piece into one buffer: `got` is how many it
// read (fewer at the file's end); returns 0, or the errno value of a read
// that failed (or of the open, as ReadOpened).
int ReadOpenedInto(const FileToRead& file, void* buf, uint64_t n, uint64_t from, uint64_t& got);

// A text file. Lines end in CR LF or LF; a character 26 ends the file.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Open for reading (Reset), create or cut to zero (Rewrite), or append
  // (Append: if the last 128 bytes hold a character 26, the file is first
  // cut at the first of them).
  void Reset(const std::string& path);
  // Reset for a file that another user may have put in the way, opened as
  // RecordFile opens: only a regular file, without blocking, a symbolic
  // link followed only when it belongs to the user or to root; anything
  // else is error 5, the report saying what it is.
  void ResetRegular(const std::string& path);
  void Rewrite(const std::string& path);
  void Append(const std::string& path);
  // Reads one line without its line end; false at end of file.
  bool ReadLn(std::string& line);
  bool Eof();
  // Writes `s` and CR LF.
  void WriteLn(const std::string& s);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void Begin(const std::string& path, bool writing);
  void FillBuffer();
  File file_;
  std::string path_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool writing_ = false;  // opened by Rewrite or Append
};

// An existing file of fixed-size records, opened for reading and writing;
// never created, never truncated. Each record moves in one system call.
// Only a regular file opens: the open never blocks, and a symbolic link is
// followed only when it belongs to the user who runs the program or to root.
// Anything else is error 5 (access denied), the report saying what it is.
// A file with more than one link (a hard link to another name, perhaps
// another user's file) opens, but is never written: each write is error 5.
class RecordFile {
 public:
  explicit RecordFile(std::size_t record_size) : record_size_(record_size) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Open(const std::string& path);
  // For readers that must not need write access; Write then fails (error 5).
  void OpenReadOnly(const std::string& path);
  void Seek(uint64_t record);
  // Reads one record at the current position (error 100 past the end).
  void Read(void* buf);
  // Writes one record at the current position (error 101 if not all of it
  // could be written). `was` is what the record holds now: a write that
  // falls short puts back the bytes it wrote before the error, so no record
  // is ever left half new. Null for a record appended at the end: the file
  // is then cut back to where it began.
  void Write(const void* buf, const void* was);
  // Writes `n` records from record `first` in one system call, as Write
  // does; `was` holds what they hold now, so they must lie within the file,
  // or is null for records appended at its end (cut back on a short write).
  // Leaves the position after them.
  void WriteRecords(uint64_t first, uint64_t n, const void* buf, const void* was);
  // Throws the run-time error a write would meet before writing anything
  // (not open, opened for reading only, more than one link), so that a
  // writer can refuse before it touches anything else.
  void CheckWritable() const;
  // The last write fell short and what it did write could not be put back:
  // the records hold part of it.
  bool torn() const { return torn_; }
  // Reads up to `n` whole records from record `first` into `buf` (room for
  // n records), in one system call as a rule; returns how many it read
  // (fewer at the end of the file), and leaves the position after them.
  uint64_t ReadRecords(uint64_t first, uint64_t n, void* buf);
  // Whole records when the file was opened, from the open's own status: under
  // the database lock nobody else changes it, so no second status call.
  uint64_t OpenedSize() const { return opened_size_; }
  // The file's size in bytes when it was opened, a partial record included.
  uint64_t OpenedBytes() const { return opened_bytes_; }
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void Start(const std::string& path, Access access);
  std::size_t record_size_;
  File file_;
  uint64_t pos_ = 0;
  uint64_t opened_size_ = 0;
  bool read_only_ = false;
  bool torn_ = false;
  uint64_t links_ = 1;  // at the open
  uint64_t opened_bytes_ = 0;
  std::string path_;
};

}  // namespace runtime
