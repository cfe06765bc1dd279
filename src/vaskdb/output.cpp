#include "vaskdb/output.h"

#include <cerrno>

#include "runtime/errors.h"
#include "runtime/file.h"
#include "runtime/shown_text.h"
#include "runtime/signals.h"

namespace vaskdb {

void Output::AppendShown(std::string_view s) {
  runtime::AppendShownMessage(buf_, s);
}

void Output::Flush() {
  std::size_t done = 0;
  while (done < buf_.size() && !failure_) {
    int err = 0;
    const std::ptrdiff_t w =
        runtime::WriteToStream(fd_, buf_.data() + done, buf_.size() - done, err);
    if (w >= 0) {
      done += static_cast<std::size_t>(w);
      // A signal that cut a write to a stalled reader short ends it here,
      // not after the reader has taken the rest.
      if (done < buf_.size()) runtime::ThrowIfSignalled();
      continue;
    }
    if (err == EINTR) {
      runtime::ThrowIfSignalled();
      continue;
    }
    try {
      if (err == EPIPE) throw ClosedPipe{};
      runtime::ThrowErrno(err, runtime::Op::Write, "write", "standard output");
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
