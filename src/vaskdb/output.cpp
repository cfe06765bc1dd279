#include "vaskdb/output.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/errors.h"
#include "runtime/signals.h"
#include "ui/cp437.h"

namespace vaskdb {

void Output::AppendShown(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    if ((b < 0x20 && c != '\n') || b == 0x7F)
      runtime::AppendUtf8(buf_, ui::Cp437ToUnicode(b));
    else
      buf_ += c;
  }
}

void Output::Flush() {
  std::size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t w = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (w < 0) {
      if (errno == EINTR) {
        runtime::ThrowIfSignalled();
        continue;
      }
      if (errno == EPIPE) throw ClosedPipe{};
      runtime::ThrowErrno(errno, runtime::Op::kWrite, "write", "standard output");
    }
    done += static_cast<std::size_t>(w);
  }
  buf_.clear();
}

}  // namespace vaskdb
