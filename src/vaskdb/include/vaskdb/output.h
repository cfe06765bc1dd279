// Standard output through one large buffer: complete, flushed at the end,
// and quiet about a reader that went away.
#pragma once

#include <string>
#include <string_view>

namespace vaskdb {

// The reader of a pipe went away: the program ends quietly.
struct ClosedPipe {};

class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buf_.reserve(kFlushAt + 4096); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The buffer to append to; call Written() after appending.
  std::string& buf() { return buf_; }
  void Written() {
    if (buf_.size() >= kFlushAt) Flush();
  }
  void Put(std::string_view s) {
    buf_ += s;
    Written();
  }
  // Writes out what is buffered. A closed pipe throws ClosedPipe; another
  // failure (a full disk) throws runtime::RunError 101; a signal that cuts
  // a write short throws runtime::Signalled.
  void Flush();

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  int fd_;
  std::string buf_;
};

}  // namespace vaskdb
