#include "vaskdb/output.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/errors.h"
#include "runtime/shown_text.h"
#include "runtime/signals.h"

namespace vaskdb {

void Output::AppendShown(std::string_view s) {
  runtime::AppendShownMessage(buf_, s);
}

void Output::Flush() {
  std::size_t done = 0;
  while (done < buf_.size() && !failure_) {
    const ssize_t w = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (w >= 0) {
      done += static_cast<std::size_t>(w);
      // A signal that cut a write to a stalled reader short ends it here,
      // not after the reader has taken the rest.
      if (done < buf_.size()) runtime::ThrowIfSignalled();
      continue;
    }
    if (errno == EINTR) {
      runtime::ThrowIfSignalled();
      continue;
    }
    try {
      if (errno == EPIPE) throw ClosedPipe{};
      runtime::ThrowErrno(errno, runtime::Op::Write, "write", "standard output");
    } catch (...) {
      if (!defer_) throw;
      failure_ = std::current_exception();
    }
  }
  buf_.clear();
}

void Output::End() {
  Flush();
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace vaskdb
