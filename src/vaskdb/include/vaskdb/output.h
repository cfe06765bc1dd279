// Standard output through one large buffer: complete, flushed at the end,
// and quiet about a reader that went away.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vaskdb {

// The reader of a pipe went away: the program ends quietly.
struct ClosedPipe {};

class Output {
 public:
  // Data goes out byte for byte; messages are lines for the operator's
  // terminal.
  enum class Kind : uint8_t { Data, Messages };
  explicit Output(int fd, Kind kind = Kind::Data) : fd_(fd), kind_(kind) {
    buf_.reserve(kFlushAt + 4096);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The buffer to append to; call Written() after appending.
  std::string& buf() { return buf_; }
  void Written() {
    if (buf_.size() >= kFlushAt) Flush();
  }
  // Into messages, a control character other than the line end goes as
  // runtime::AppendShownMessage shows it: whatever a message quotes, the
  // terminal only shows it.
  void Put(std::string_view s) {
    if (kind_ == Kind::Messages)
      AppendShown(s);
    else
      buf_ += s;
    Written();
  }
  // Writes out what is buffered. A closed pipe throws ClosedPipe; another
  // failure (a full disk) throws runtime::RunError 101; a signal that cuts
  // a write short throws runtime::Signalled.
  void Flush();

  // For a command that changes the database: from now on a failed write
  // (a closed pipe, a full disk) does not stop it half way. What is written
  // after it is dropped, and End() throws the failure once the change is
  // done. A signal still throws at once.
  void DeferFailures() { defer_ = true; }
  // Flushes, then throws the failure that was deferred, if any.
  void End();

 private:
  void AppendShown(std::string_view s);

  static constexpr std::size_t kFlushAt = 1 << 16;
  int fd_;
  Kind kind_;
  std::string buf_;
  bool defer_ = false;
  std::exception_ptr failure_;
};

}  // namespace vaskdb
