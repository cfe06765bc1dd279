// The list line over any record: the same bytes as the line drawn through
// the colour writer on a text screen in text, and in ANSI the same cells as
// a caller's terminal shows them, in UTF-8 and in an ASCII locale, whatever
// the names hold.
//
// Input: flags (bit 0 ANSI, bit 1 the ASCII locale), eight bytes of the
// record number, then the record's bytes (zeros after the input's end).
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bulletin.h"
#include "fuzz_support.h"
#include "list_line.h"
#include "playerdb/record.h"
#include "vaskdb/encoding.h"
#include "vaskdb_support/ansi_bbs.h"
#include "vaskdb_support/drawn_list_line.h"

namespace {

const vaskdb::Encoding& Ascii() {
  static const vaskdb::Encoding kAscii = [] {
    std::setlocale(LC_CTYPE, "C");
    return vaskdb::Encoding::FromLocale();
  }();
  return kAscii;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const vaskdb::Encoding kUtf8 = vaskdb::Encoding::Utf8();
  if (size < 9) return 0;
  const bool ansi = (data[0] & 1) != 0;
  const vaskdb::Encoding& enc = (data[0] & 2) != 0 ? Ascii() : kUtf8;
  uint64_t number = 0;
  std::memcpy(&number, data + 1, sizeof number);
  playerdb::Potions_Info r;
  std::memcpy(r.raw.data(), data + 9, std::min(size - 9, r.raw.size()));

  vaskdb::ListLine line(enc, ansi);
  vaskdb_reference::DrawnListLine drawn(enc);
  std::string got;
  line.Append(got, number, r);
  if (!ansi) {
    const std::string want = drawn.Line(number, r);
    FUZZ_CHECK(got == want, "record %llu: the line differs from the drawn one:\n%s\n%s",
               static_cast<unsigned long long>(number), got.c_str(), want.c_str());
    return 0;
  }
  vaskdb_test::AnsiBbsTerminal term;
  term.Read(got);
  FUZZ_CHECK(term.ok(), "record %llu: %s", static_cast<unsigned long long>(number),
             term.error().c_str());
  FUZZ_CHECK(term.lines() == 1 && got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0,
             "record %llu: not one line ending in CR LF", static_cast<unsigned long long>(number));
  const std::vector<ui::Cell>& want = drawn.Cells(number, r);
  for (std::size_t x = 0; x < vaskdb_test::AnsiBbsTerminal::kCols; ++x) {
    const ui::Cell cell = x < vaskdb::kBulletinColumns && x < want.size()
                              ? want[x]
                              : ui::Cell{' ', ui::MakeAttr(7, 0)};
    FUZZ_CHECK(vaskdb_test::ShowsAs(term.At(static_cast<int>(x), 0), cell),
               "record %llu: column %zu shows other than drawn",
               static_cast<unsigned long long>(number), x + 1);
  }
  return 0;
}
