// The list line against the one drawn on a text screen through the colour
// writer: the same bytes for hostile and colour-coded names, in text and
// ANSI, in UTF-8 and in an ASCII locale.
#include "list_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bulletin.h"
#include "playerdb/record.h"
#include "recordview/record_view.h"
#include "sample_db/sample_db.h"
#include "vaskdb/encoding.h"
#include "vaskdb_support/ansi_bbs.h"
#include "vaskdb_support/drawn_list_line.h"

namespace {

using playerdb::Fld;
using playerdb::Potions_Info;

// The names a player could pick, or a damaged record could hold.
const std::vector<std::string> kNames = {
    "",
    "Alice Jones",
    std::string(50, 'x'),
    std::string(20, 'y'),
    // The game's colours, in both cases, the blank code, a code cut short.
    "`1a`2b`3c`4d`5e`6f`7g`8h`9i`0j`!k`@l`#m`$n`%o",
    "`bB`Bb`x`` `",
    "``1double",
    "`",
    "``",
    std::string(25, '`') + std::string(25, '1'),
    "`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1`1",
    // Tilde codes: colours act, and what would clear or move shows as text.
    "~B1blue ~C1Eon ~F4red ~f2green ~c9Fblink ~b7grey",
    "~C9Fblink~F2steady~CC1~Bcx",
    "~Cxyz~CGG~Bz~F~",
    "~C1",
    "~B",
    "~",
    "~~",
    "~~C12",
    "~W~X01~Y05~Z~Q~w~x99~y00~z",
    "~Y13~X5699,999",
    "~W~Y05~X01FAKE",
    // Backtick and tilde together: the translation comes first.
    "~C`1x",
    "`~C12",
    "~`1y",
    "~B`2z",
    "~F`%w",
    "`~",
    // Bytes a terminal acts on, and the PC's other characters.
    std::string("nul\0in", 6),
    "\x1b[2J\x07\r\n\t\x7f",
    "J\x82r\x93me \xff\xfe\xb0\xdb",
    // Blanks: on a background they show, at the end they may not.
    "~B4   ",
    "trailing   ",
    "   ",
    "~B4",
    "a ~B1 ",
};

Potions_Info WithNames(const std::string& real, const std::string& lord) {
  Potions_Info r;
  r.SetStr(Fld::RealName, real);
  r.SetStr(Fld::LordName, lord);
  return r;
}

struct Encodings {
  vaskdb::Encoding utf8 = vaskdb::Encoding::Utf8();
  // The plain C locale: ASCII only, so most glyphs are "?".
  vaskdb::Encoding ascii = [] {
    const std::string was = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    vaskdb::Encoding e = vaskdb::Encoding::FromLocale();
    std::setlocale(LC_CTYPE, was.c_str());
    return e;
  }();
};

// The ANSI line as a caller's terminal shows it, against the drawn cells:
// each cell up to the bulletin's last column, and blanks beyond.
void ExpectShownAsDrawn(const vaskdb_test::AnsiBbsTerminal& term, int row,
                        const std::vector<ui::Cell>& drawn) {
  ASSERT_TRUE(term.ok()) << term.error();
  ASSERT_LE(term.widest(), static_cast<int>(vaskdb::kBulletinColumns));
  for (int x = 0; x < vaskdb_test::AnsiBbsTerminal::kCols; ++x) {
    const auto i = static_cast<std::size_t>(x);
    const ui::Cell want = x < static_cast<int>(vaskdb::kBulletinColumns) && i < drawn.size()
                              ? drawn[i]
                              : ui::Cell{' ', ui::MakeAttr(7, 0)};
    const vaskdb_test::BbsCell got = term.At(x, row);
    ASSERT_TRUE(vaskdb_test::ShowsAs(got, want))
        << "column " << x + 1 << ": shows '" << got.ch << "' " << got.fg << "/" << got.bg
        << (got.blink ? " blinking" : "") << ", drawn '" << want.ch << "' " << ui::AttrFg(want.attr)
        << "/" << ui::AttrBg(want.attr) << (ui::AttrBlink(want.attr) ? " blinking" : "");
  }
}

// Every record of `records` in every output, the new line against the
// drawn one; in ANSI, the lines one after the other as a terminal reads them.
void ExpectSameLines(const std::vector<Potions_Info>& records,
                     const std::vector<uint64_t>& numbers) {
  static const Encodings enc;
  for (const vaskdb::Encoding* e : {&enc.utf8, &enc.ascii}) {
    for (bool ansi : {false, true}) {
      SCOPED_TRACE(std::string(ansi ? "ansi" : "text") + (e == &enc.utf8 ? " utf8" : " ascii"));
      vaskdb::ListLine line(*e, ansi);
      vaskdb_reference::DrawnListLine drawn(*e);
      vaskdb_test::AnsiBbsTerminal term;
      std::string out = "before";  // a line is appended to what is there
      for (std::size_t i = 0; i < records.size(); ++i) {
        const uint64_t number = numbers[i % numbers.size()];
        out.resize(6);
        line.Append(out, number, records[i]);
        const std::string got = out.substr(6);
        SCOPED_TRACE("record " + std::to_string(i) + " real '" + records[i].Str(Fld::RealName) +
                     "' lord '" + records[i].Str(Fld::LordName) + "'");
        if (!ansi) {
          ASSERT_EQ(got, drawn.Line(number, records[i]));
          continue;
        }
        ASSERT_EQ(got.substr(got.size() - 2), "\r\n");
        term.Read(got);
        ExpectShownAsDrawn(term, static_cast<int>(i), drawn.Cells(number, records[i]));
        if (::testing::Test::HasFatalFailure()) return;
      }
      if (ansi) {
        // The last line leaves the terminal in its plain colours.
        out.clear();
        line.Finish(out);
        term.Read(out);
        ASSERT_TRUE(term.ok()) << term.error();
        EXPECT_EQ(term.fg(), 7);
        EXPECT_EQ(term.bg(), 0);
        EXPECT_FALSE(term.blink());
      }
    }
  }
}

TEST(ListLineTest, NamesAreThoseTheColourWriterDraws) {
  std::vector<Potions_Info> records;
  for (const std::string& a : kNames)
    for (const std::string& b : kNames) records.push_back(WithNames(a, b));
  ExpectSameLines(records, {1, 7, 42, 12345, 99999, 100000, 1234567});
}

TEST(ListLineTest, NumbersOfEveryWidth) {
  ExpectSameLines(
      {WithNames("`%Bob", "~B4x")},
      {1, 9, 10, 9999, 10000, 99999, 100000, 4294967296ull, std::numeric_limits<uint64_t>::max()});
}

TEST(ListLineTest, ADamagedLengthShowsTheWholeCapacity) {
  Potions_Info r = WithNames("~B1" + std::string(47, 'r'), "`2" + std::string(18, 'l'));
  r.raw[0] = 200;   // beyond the real name's 50
  r.raw[51] = 255;  // beyond the LORD name's 20
  ExpectSameLines({r}, {3});
}

TEST(ListLineTest, TheSampleDatabase) {
  ExpectSameLines(sample_db::SampleRecords(5000, 7), {1, 55555, 1000000});
}

// Names of bytes picked from the codes' own alphabet, and of any byte.
TEST(ListLineTest, RandomNames) {
  static constexpr char kAlphabet[] = "`~!@#$%0123456789BCFWXYZbcfwxyzAEG \x1b\x7f\xff\x82";
  // Its NUL too.
  const std::string alphabet(kAlphabet, sizeof kAlphabet);
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<Potions_Info> records;
  for (int i = 0; i < 20000; ++i) {
    Potions_Info r;
    for (uint8_t& b : r.raw) b = static_cast<uint8_t>(next());
    if (i % 2 == 0) {
      std::string real, lord;
      for (uint64_t n = next() % 51; n > 0; --n) real += alphabet[next() % alphabet.size()];
      for (uint64_t n = next() % 21; n > 0; --n) lord += alphabet[next() % alphabet.size()];
      r.SetStr(Fld::RealName, real);
      r.SetStr(Fld::LordName, lord);
    }
    records.push_back(r);
  }
  ExpectSameLines(records, {1, 12, 123456});
}

// The line splits a name from the colour the record screen gives it first;
// that holds while the colour is a whole code of its own and the name is
// written as a name.
TEST(ListLineTest, TheRecordScreenWritesNamesAfterAColourOfTheirOwn) {
  for (Fld key : {Fld::RealName, Fld::LordName}) {
    EXPECT_EQ(recordview::ValueCodes(key), tolvware::Codes::Name);
    const std::string prefix = recordview::Get(Potions_Info{}, key);
    const Potions_Info r = WithNames("`1x~Cy", "`1x~Cy");
    const std::string name = r.Str(key);
    EXPECT_EQ(recordview::Get(r, key), prefix + name);
    vaskdb::NameCells cells;
    uint8_t attr = ui::MakeAttr(7, 0);
    EXPECT_EQ(cells.Decode(prefix, attr), 0u) << prefix;
    EXPECT_NE(attr, ui::MakeAttr(7, 0)) << prefix;
  }
}

}  // namespace
