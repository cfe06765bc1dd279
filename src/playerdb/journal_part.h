// A journal part as its readers take it: its bytes, read a block at a time,
// and its lines, from a byte on or from its end back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/file.h"
#include "runtime/files.h"

namespace playerdb::journal_read {

// How much of a part is read at once, and the longest line looked at: a
// line is at most about 2 KB (two names of 50 characters, escaped, twice),
// so one longer than this is damage, and only counted.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kLongestLine = 1u << 20;

// The most of a line's start that tells its number: {"seq":, the digits, a
// comma.
constexpr std::size_t kSeqHead = 32;

// A part as the readers below take it: its size, and a read of bytes
// [at, at + n) into `out`, false with `error` where it fails.
struct PartBytes {
  uint64_t size = 0;
  std::function<bool(uint64_t at, std::size_t n, std::string& out, int& error)> read;
  // Where a hole it has ends and begins, as runtime's NextData and
  // HoleStartBefore tell: a run of NUL bytes the readers meet is passed over
  // to there unread. None where every byte is read.
  std::function<uint64_t(uint64_t at)> next_data, hole_start;
};

// A part taken in a lock hold: no further than its size then. What can no
// longer be read (a part cut since) reads as NUL bytes, which hold no line.
PartBytes Taken(const runtime::FileToRead& part);

// A part the writer holds open, of `size` bytes; what cannot be read
// counts as NUL bytes, as a hole does, which is passed over unread.
PartBytes Held(const runtime::File& file, uint64_t size);

// A line of a part as the readers below hand it on: at most kLongestLine of
// its bytes (`too_long` when it had more, and then only its first kSeqHead),
// and whether its line end follows (`whole`: only a part's last line can
// lack one).
struct PartLine {
  std::string_view bytes;
  bool whole = true;
  bool too_long = false;
  uint64_t next = 0;  // where the line after it starts (forward only)
};

// Holds the bytes of a line that runs across blocks, no more than
// kLongestLine of them: past that only its start, which tells its number.
class LongLine {
 public:
  void Append(std::string_view piece) { Add(piece, false); }
  void Prepend(std::string_view piece) { Add(piece, true); }
  bool empty() const { return bytes_.empty() && !too_long_; }
  PartLine Line(bool whole, uint64_t next = 0) const { return {bytes_, whole, too_long_, next}; }
  void Clear() {
    bytes_.clear();
    too_long_ = false;
  }

 private:
  void Add(std::string_view piece, bool front) {
    if (!too_long_ && bytes_.size() + piece.size() <= kLongestLine) {
      bytes_.insert(front ? 0 : bytes_.size(), piece);
      return;
    }
    too_long_ = true;
    std::string head = front ? std::string(piece.substr(0, kSeqHead)) + bytes_ : bytes_;
    if (!front && head.size() < kSeqHead) head += piece.substr(0, kSeqHead - head.size());
    head.resize(std::min(head.size(), kSeqHead));
    bytes_ = std::move(head);
  }
  std::string bytes_;
  bool too_long_ = false;
};

// Each line of `part` from byte `from` on, in order, to `take`, which
// returns false to stop; false with `error` on a failed read.
template <class Take>
bool EachLine(const PartBytes& part, uint64_t from, Take&& take, int& error) {
  std::string block;
  LongLine carried;
  for (uint64_t at = from; at < part.size;) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, part.size - at));
    if (!part.read(at, n, block, error)) return false;
    at += n;
    const char* p = block.data();
    const char* const end = p + block.size();
    while (p < end) {
      const auto* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const std::string_view piece(p, static_cast<std::size_t>((nl != nullptr ? nl : end) - p));
      if (nl == nullptr) {
        carried.Append(piece);
        break;
      }
      p = nl + 1;
      const uint64_t next = at - static_cast<uint64_t>(end - p);
      if (carried.empty()) {
        if (!take(PartLine{piece, true, false, next})) return true;
        continue;
      }
      carried.Append(piece);
      if (!take(carried.Line(true, next))) return true;
      carried.Clear();
    }
    // A block that ends in a NUL byte may end in a hole: NUL bytes up to the
    // data after it, with no line end among them. The line they fall in
    // holds a NUL byte already, which makes it no entry, and keeps its
    // start, which tells its number: the hole is passed over unread.
    if (part.next_data && !block.empty() && block.back() == '\0' && at < part.size)
      at = std::max(at, std::min(part.next_data(at), part.size));
  }
  if (!carried.empty()) take(carried.Line(false, part.size));
  return true;
}

// Each line of `part` that starts at or after byte `floor` (a line's
// start), newest first, to `take`, which returns false to stop; false with
// `error` on a failed read. The first block read, at the end, is of
// `first_block` bytes at most.
template <class Take>
bool EachLineBackwards(const PartBytes& part, uint64_t floor, Take&& take, int& error,
                       std::size_t first_block = kBlockBytes) {
  std::string block;
  LongLine carried;    // the start of the line after the block, read before it
  bool whole = false;  // the part's last line has no line end after it
  for (uint64_t to = part.size; to > floor;) {
    const std::size_t most = to == part.size ? first_block : kBlockBytes;
    const uint64_t at = to - std::min<uint64_t>(most, to - floor);
    if (!part.read(at, static_cast<std::size_t>(to - at), block, error)) return false;
    to = at;
    const std::string_view text(block);
    std::size_t end = text.size();
    for (;;) {
      const std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
      if (nl == std::string_view::npos) {
        carried.Prepend(text.substr(0, end));
        break;
      }
      const std::string_view piece = text.substr(nl + 1, end - nl - 1);
      end = nl;
      bool go_on;
      if (carried.empty()) {
        go_on = take(PartLine{piece, whole});
      } else {
        carried.Prepend(piece);
        go_on = take(carried.Line(whole));
        carried.Clear();
      }
      whole = true;
      if (!go_on) return true;
    }
    // A block that starts with a NUL byte may start in a hole: NUL bytes
    // down to the data before it, with no line end among them. The line
    // they fall in holds a NUL byte already, which makes it no entry, and
    // its start comes with the blocks before: the hole is passed over unread.
    if (part.hole_start && !block.empty() && block.front() == '\0' && to > floor)
      to = std::min(to, std::max(part.hole_start(to), floor));
  }
  if (!carried.empty() || !whole) take(carried.Line(whole));
  return true;
}

}  // namespace playerdb::journal_read
