// Names are CP437 bytes: the terminal shows each byte as its Unicode
// character, and a typed character is stored as its CP437 byte, or refused
// when CP437 has none.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support/editor_fixture.h"
#include "runtime/cp437.h"

namespace e2e {
namespace {

using CharsetTest = EditorTest;

// Every byte a name can show as itself: not 0, and not the backtick and the
// tilde, which start colour codes.
std::vector<uint8_t> ShowableBytes() {
  std::vector<uint8_t> out;
  for (int b = 1; b <= 0xFF; ++b)
    if (b != '`' && b != '~') out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST_F(CharsetTest, EveryByteOfANameShowsAsItsCharacter) {
  const auto bytes = ShowableBytes();
  std::vector<Record> records;
  for (std::size_t at = 0; at < bytes.size(); at += 50) {
    std::string name(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 50, bytes.size())));
    records.push_back(Record().RealName(name).LordName("x"));
  }
  StartEditor(records);
  for (std::size_t n = 0; n < records.size(); ++n) {
    if (n > 0) {
      s->Type("]");
      ASSERT_TRUE(ShowsRecordScreen(static_cast<int>(n + 1), static_cast<int>(records.size())));
    }
    const std::string name = records[n].GetStr(off::RealName);
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto byte = static_cast<uint8_t>(name[i]);
      ASSERT_EQ(s->Cell(25 + static_cast<int>(i), 4).ch, runtime::Cp437ToUnicode(byte))
          << "byte 0x" << std::hex << int(byte) << "\n"
          << s->Dump();
    }
  }
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat(records)));
}

TEST_F(CharsetTest, KnownBytesShowAsThePcShowsThem) {
  // Independent of the program's table: a few characters as every PC shows them.
  const std::pair<uint8_t, char32_t> known[] = {
      {0x03, U'\u2665'}, {0x81, U'\u00FC'}, {0x82, U'\u00E9'}, {0x9B, U'\u00A2'},
      {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xE1, U'\u00DF'}, {0xFB, U'\u221A'},
  };
  std::string name;
  for (const auto& [byte, ch] : known) name += static_cast<char>(byte);
  StartEditor({Record().RealName(name).LordName("x")});
  for (std::size_t i = 0; i < std::size(known); ++i)
    EXPECT_EQ(s->Cell(25 + static_cast<int>(i), 4).ch, known[i].second)
        << "byte 0x" << std::hex << int(known[i].first);
  QuitNormally();
}

TEST_F(CharsetTest, TypedCharactersAreStoredAsCp437BytesOrRefused) {
  const Record r("Old Name", "x");
  StartEditor({r});
  s->Type("1");
  ASSERT_TRUE(s->WaitForText(" Player Real Name Change "));
  s->Type("Zo\u00EB \u2591\r");  // ë is 0x89, ░ is 0xB0
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(25, 4, 50) == "Zo\u00EB \u2591"; }, "Zoë ░"));
  // A changed name leaves nothing of the old one after its new length.
  Record want = r;
  std::fill_n(want.b.begin() + off::RealName + 1, 50, 0);
  want.RealName("Zo\x89 \xB0");
  EXPECT_TRUE(DatabaseIs(Concat({want})));

  s->Type("1");
  ASSERT_TRUE(s->WaitForText(" Player Real Name Change "));
  const int bells = s->Bells();
  s->Type("A\u20ACB\r");  // CP437 has no euro sign
  ASSERT_TRUE(s->WaitFor([&] { return ValueAt(25, 4, 50) == "AB"; }, "AB"));
  EXPECT_GT(s->Bells(), bells) << "the refused character beeps";
  std::fill_n(want.b.begin() + off::RealName + 1, 50, 0);
  want.RealName("AB");
  EXPECT_TRUE(DatabaseIs(Concat({want})));
  QuitNormally();
}

}  // namespace
}  // namespace e2e
