#include "vaskdb/output.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "runtime/utf8.h"

namespace vaskdb {

void Output::AppendShown(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto b = static_cast<uint8_t>(c);
    if ((b < 0x20 && c != '\n') || b == 0x7F) {
      runtime::AppendUtf8(buf_, runtime::Cp437ToUnicode(b));
    } else if (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(s[i + 1]) <= 0x9F) {
      // A C1 control in UTF-8, which CP437 lacks: a terminal in UTF-8 acts
      // on it (U+009B is CSI).
      buf_ += '?';
      ++i;
    } else {
      buf_ += c;
    }
  }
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
      runtime::ThrowErrno(errno, runtime::Op::kWrite, "write", "standard output");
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
