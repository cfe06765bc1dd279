#include "journal_part.h"

#include <cerrno>
#include <utility>

namespace playerdb::journal_read {

// A part taken in a lock hold: no further than its size then. What can no
// longer be read (a part cut since) reads as NUL bytes, which hold no line.
PartBytes Taken(const runtime::FileToRead& part) {
  return {part.size,
          [&part](uint64_t at, std::size_t n, std::string& out, int& error) {
            runtime::WholeFile f = runtime::ReadOpened(part, n, at);
            if (f.error != 0) {
              error = f.error;
              return false;
            }
            out = std::move(f.bytes);
            out.resize(n, '\0');
            return true;
          },
          {},
          {}};
}

// A part the writer holds open, of `size` bytes; what cannot be read
// counts as NUL bytes, as a hole does, which is passed over unread.
PartBytes Held(const runtime::File& file, uint64_t size) {
  return {size,
          [&file](uint64_t at, std::size_t n, std::string& out, int&) {
            out.assign(n, '\0');
            for (std::size_t got = 0; got < n;) {
              int err = 0;
              const std::ptrdiff_t r =
                  runtime::ReadAt(file, out.data() + got, n - got, at + got, err);
              if (r < 0 && err == EINTR) continue;
              if (r <= 0) break;
              got += static_cast<std::size_t>(r);
            }
            return true;
          },
          [&file](uint64_t at) { return runtime::NextData(file, at); },
          [&file](uint64_t at) { return runtime::HoleStartBefore(file, at); }};
}

}  // namespace playerdb::journal_read
