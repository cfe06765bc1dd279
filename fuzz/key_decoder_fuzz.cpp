// The terminal key decoder over any input: characters of any value, the
// keys curses names, and the escape delay running out at any point.
//
// Input, byte by byte: 0xF0 followed by an index feeds a key curses names
// (FeedScan); 0xF1 is the escape delay running out (Flush); 0xF2 followed
// by three bytes feeds that 24-bit value as one character; 0xF3 takes the
// keys decoded so far; any other byte is a character of that value.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "ui/key_decoder.h"
#include "ui/keyboard.h"

namespace {

namespace scan = ui::scan;

// The scan codes a PC key stream may carry after a 0.
std::set<uint8_t> ValidScans() {
  std::set<uint8_t> s = {scan::kShiftTab, scan::kHome,  scan::kUp,  scan::kPgUp,
                         scan::kLeft,     scan::kRight, scan::kEnd, scan::kDown,
                         scan::kPgDn,     scan::kIns,   scan::kDel};
  for (int i = 0; i < 10; ++i) {
    s.insert(static_cast<uint8_t>(scan::kF1 + i));
    s.insert(static_cast<uint8_t>(scan::kShiftF1 + i));
  }
  for (char c = 'A'; c <= 'Z'; ++c) s.insert(scan::AltScan(c));
  return s;
}

// Keys that terminal_input hands over as scan codes.
constexpr uint8_t kCursesScans[] = {
    scan::kUp,       scan::kDown, scan::kLeft,   scan::kRight,   scan::kHome,
    scan::kEnd,      scan::kPgUp, scan::kPgDn,   scan::kIns,     scan::kDel,
    scan::kShiftTab, scan::kF1,   scan::kF1 + 9, scan::kShiftF1, scan::kShiftF1 + 9,
};

// Reads the decoder's output as a PC key stream across several takes.
class StreamCheck {
 public:
  void Take(ui::KeyDecoder& d) {
    static const std::set<uint8_t> valid = ValidScans();
    while (d.HasKey()) {
      const uint8_t k = d.TakeKey();
      keys_.push_back(static_cast<char>(k));
      if (want_scan_) {
        FUZZ_CHECK(valid.count(k) == 1, "0 followed by %u, no scan code of a key", k);
        want_scan_ = false;
      } else if (k == 0) {
        want_scan_ = true;
      }
    }
    // A key is delivered whole: never the 0 without its scan code.
    FUZZ_CHECK(!want_scan_, "a 0 was delivered without its scan code");
  }
  const std::string& keys() const { return keys_; }

 private:
  bool want_scan_ = false;
  std::string keys_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  ui::KeyDecoder d;
  StreamCheck out;
  int refused = 0;
  std::size_t fed = 0;
  // Printable ASCII typed on its own comes through unchanged.
  std::string printable;
  bool only_printable = true;
  while (!in.Empty()) {
    const uint8_t b = in.U8();
    ++fed;
    switch (b) {
      case 0xF0: {
        only_printable = false;
        const uint8_t s = kCursesScans[in.U8() % sizeof kCursesScans];
        d.FeedScan(s);
        // A named key ends whatever was pending and is delivered at once.
        FUZZ_CHECK(!d.Pending(), "pending after a named key");
        out.Take(d);
        break;
      }
      case 0xF1:
        d.Flush();
        FUZZ_CHECK(!d.Pending(), "pending after the escape delay");
        break;
      case 0xF2: {
        only_printable = false;
        uint32_t v = in.U8();
        v |= static_cast<uint32_t>(in.U8()) << 8;
        v |= static_cast<uint32_t>(in.U8()) << 16;
        d.FeedChar(static_cast<char32_t>(v));
        break;
      }
      case 0xF3:
        out.Take(d);
        break;
      default:
        d.FeedChar(b);
        if (b >= 0x20 && b < 0x7F)
          printable.push_back(static_cast<char>(b));
        else
          only_printable = false;
        break;
    }
    refused += d.TakeRefused();
  }
  d.Flush();
  FUZZ_CHECK(!d.Pending(), "pending after the final flush");
  out.Take(d);
  // No step makes more than four characters of the stream (what was pending
  // and a named key), and the final flush at most two.
  FUZZ_CHECK(out.keys().size() <= 4 * fed + 2, "%zu keys from %zu inputs", out.keys().size(), fed);
  if (only_printable) FUZZ_CHECK(out.keys() == printable, "printable text came out changed");
  FUZZ_CHECK(refused >= 0 && static_cast<std::size_t>(refused) <= fed, "refused %d of %zu", refused,
             fed);

  d.Clear();
  FUZZ_CHECK(!d.HasKey() && !d.Pending() && d.TakeRefused() == 0, "Clear left something");
  return 0;
}
