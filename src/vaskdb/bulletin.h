// ANSI for the bulletins shown to callers, as ANSI.SYS and the BBS
// terminals read it: CP437 bytes and the SGR codes 0, 1, 5, 30-37 and 40-47
// only, bright as bold, and a SAUCE record at the end as .ans files carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vaskdb {

// The shortest SGR code that takes a terminal showing attribute `from`
// (kUnknownAttr before anything is known) to attribute `to`, written at `p`;
// returns the end of what it wrote (nothing for no change). For a blank
// cell (`blank`) only the background counts. `from` becomes the attribute
// now in force.
inline constexpr int kUnknownAttr = -1;
char* PutAttrChange(char* p, int& from, uint8_t to, bool blank);
// The longest code PutAttrChange writes: ESC [ 0;1;5;3x;4x m.
inline constexpr std::size_t kMaxAttrChange = 16;

// A bulletin's lines end before the 80th column: a character written there
// moves the cursor of ANSI.SYS to the next line at once, and the CR LF
// after it would leave an empty one.
inline constexpr std::size_t kBulletinColumns = 79;

// What the SAUCE record says of the bulletin.
struct Sauce {
  std::string title;   // up to 35 characters
  std::string author;  // up to 20
  std::string group;   // up to 20
  std::string date;    // CCYYMMDD
  uint64_t size = 0;   // the bytes before the Ctrl-Z
  uint64_t lines = 0;
};
// Ctrl-Z and the 128 bytes of a SAUCE 00 record for an ANSi file of 80
// columns in the font "IBM VGA"; a size or line count beyond its field
// says the most that fits.
std::string SauceRecord(const Sauce& s);

}  // namespace vaskdb
