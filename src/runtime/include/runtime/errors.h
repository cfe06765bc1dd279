// Run-time errors in the old run time's numbering. A failed file operation
// ends the program: it is thrown as RunError, main gives the terminal back,
// removes this process's lock file and prints the report.
#pragma once

#include <stdexcept>
#include <string>

namespace runtime {

enum ErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidAccessCode = 12,
  kDiskReadError = 100,   // also: read past end of file
  kDiskWriteError = 101,  // also: disk full, file size limit
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,   // a read from a file opened for writing
  kFileNotOpenForOutput = 105,  // a write to a file opened for reading
  kDiskSeekError = 156,
  kHardwareFailure = 162,
};

// What kind of operation failed; decides the number for errnos such as EIO.
enum class Op { Open, Read, Write, Seek, Close, Create, Delete, Stat, Other };

// The old number for a system errno, given the kind of operation.
int ErrorCodeForErrno(int err, Op op);

class RunError : public std::runtime_error {
 public:
  RunError(int code, std::string place, std::string path, std::string reason);
  int code() const { return code_; }
  const std::string& place() const { return place_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  // "Runtime error N at PLACE: PATH: REASON"
  std::string Report() const { return what(); }
  // The same with `shown_path` for the path: the path as the caller shows
  // it, so that no byte of it reaches a terminal raw.
  std::string Report(const std::string& shown_path) const;

 private:
  int code_;
  std::string place_, path_, reason_;
};

// The report of a program that ran out of memory (std::bad_alloc), in the
// form of RunError's: a constant, so that telling it needs no memory.
inline constexpr const char* kOutOfMemoryReport =
    "Runtime error 8 at allocate: insufficient memory";

// Throws RunError for errno `err` (its text is the reason).
[[noreturn]] void ThrowErrno(int err, Op op, const std::string& place, const std::string& path);
// Throws RunError with an explicit number and reason.
[[noreturn]] void ThrowRunError(int code, const std::string& place, const std::string& path,
                                const std::string& reason);

}  // namespace runtime
