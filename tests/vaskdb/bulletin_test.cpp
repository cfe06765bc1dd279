// list --format=ansi as a bulletin for callers: read by a terminal that
// knows only ANSI.SYS's codes, it shows each record's names in the cells and
// colours of the record screen; each code is the least a change needs; the
// SAUCE record at its end describes it.
#include "bulletin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "playerdb/record.h"
#include "recordview/fields.h"
#include "recordview/record_view.h"
#include "screen_text.h"
#include "vaskdb_support/ansi_bbs.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

using playerdb::Fld;

// Holds the bulletin output to its expected form in three stages. PutAttrChange is checked against
// exact codes for chosen cases, then run from every attribute to every other through
// AnsiBbsTerminal, with FullCode setting the state before. SauceRecord's bytes are taken apart by
// ReadSauce at fixed offsets. Last, BulletinTest writes kNames as a database, runs the list
// command and compares the terminal's cells with those WriteFields draws for the same records.
// Record i + 1 is kNames[i], and row i of the terminal shows it, so the order of kNames matters.
constexpr uint8_t kPlain = ui::MakeAttr(7, 0);

// The code that sets `attr` whatever came before: this test's own making.
std::string FullCode(uint8_t attr) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI has them the other way round, so the
  // table swaps those bits: 1 (blue) becomes 4, 3 (cyan) becomes 6.
  static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = ui::AttrFg(attr);
  // The leading 0 ends bold and blink, which makes the result independent of the earlier state.
  // MakeAttr(13, 5, true) gives 0;1;5;35;45, since 13 is 8 (bold) + 5.
  std::string s = "\x1b[0";
  if (fg & 8) s += ";1";
  if (ui::AttrBlink(attr)) s += ";5";
  s += ";3" + std::to_string(kPcToAnsi[fg & 7]) + ";4" +
       std::to_string(kPcToAnsi[ui::AttrBg(attr)]) + "m";
  return s;
}

// PutAttrChange sets `from` to the attribute then in force, so a caller can go on from it. An
// empty string means that no code was needed.
std::string Change(int& from, uint8_t to, bool blank) {
  char code[vaskdb::kMaxAttrChange];
  return std::string(code, vaskdb::PutAttrChange(code, from, to, blank));
}

struct ChangeCase {
  const char* name;
  // An int and not a uint8_t, so that it can also hold kUnknownAttr, which is no attribute.
  int from;
  uint8_t to;
  // The cell to be drawn is a blank: its foreground can't be seen, so a change of foreground alone
  // needs no code.
  bool blank;
  std::string code;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class AttrChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AttrChangeTest, IsTheShortestCode) {
  int from = GetParam().from;
  EXPECT_EQ(Change(from, GetParam().to, GetParam().blank), GetParam().code);
}

// Bold and blink end here by a reset, after which grey on black needs no parameter: BlinkEnds is
// 0;44, not 0;37;44. Where a reset and a plain change both work, the shorter wins: from 4 on 1 to
// plain, 0 beats 37;40, while from 6 to 13, 1;35 beats 0;1;35.
INSTANTIATE_TEST_SUITE_P(
    Changes, AttrChangeTest,
    ::testing::Values(
        ChangeCase{"FirstIsAReset", vaskdb::kUnknownAttr, kPlain, false, "\x1b[0m"},
        ChangeCase{"FirstBright", vaskdb::kUnknownAttr, ui::MakeAttr(11, 0), false, "\x1b[0;1;36m"},
        ChangeCase{"BrightIsBold", kPlain, ui::MakeAttr(11, 0), false, "\x1b[1;36m"},
        ChangeCase{"BoldStays", ui::MakeAttr(11, 0), ui::MakeAttr(15, 0), false, "\x1b[37m"},
        ChangeCase{"BoldEndsInAReset", ui::MakeAttr(11, 0), ui::MakeAttr(3, 0), false,
                   "\x1b[0;36m"},
        ChangeCase{"BackToPlain", ui::MakeAttr(15, 0), kPlain, false, "\x1b[0m"},
        ChangeCase{"Background", kPlain, ui::MakeAttr(14, 1), false, "\x1b[1;33;44m"},
        ChangeCase{"Blink", kPlain, ui::MakeAttr(15, 4, true), false, "\x1b[1;5;41m"},
        ChangeCase{"BlinkEnds", ui::MakeAttr(7, 1, true), ui::MakeAttr(7, 1), false, "\x1b[0;44m"},
        ChangeCase{"NoChange", ui::MakeAttr(13, 2), ui::MakeAttr(13, 2), false, ""},
        ChangeCase{"ResetIsShorter", ui::MakeAttr(4, 1), kPlain, false, "\x1b[0m"},
        ChangeCase{"ChangeIsShorter", ui::MakeAttr(6, 0), ui::MakeAttr(13, 0), false, "\x1b[1;35m"},
        ChangeCase{"BlankKeepsTheForeground", ui::MakeAttr(11, 0), kPlain, true, ""},
        ChangeCase{"BlankOnBlue", ui::MakeAttr(11, 0), ui::MakeAttr(7, 1), true, "\x1b[44m"},
        ChangeCase{"FirstBlank", vaskdb::kUnknownAttr, ui::MakeAttr(12, 0), true, "\x1b[0m"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every change from every attribute (and from nothing known) to every
// other: the terminal then shows the one wanted, and the attribute it says
// is in force is the terminal's.
TEST(AttrChangeTest, EveryChangeShowsTheAttributeWanted) {
  // Counting up from kUnknownAttr relies on that value lying directly below 0.
  for (int from = vaskdb::kUnknownAttr; from < 256; ++from) {
    for (int to = 0; to < 256; ++to) {
      for (bool blank : {false, true}) {
        // A new terminal for each change, so that codes() below counts this case alone.
        AnsiBbsTerminal term;
        // Whatever came before: the terminal in some other state.
        term.Read(from == vaskdb::kUnknownAttr ? FullCode(ui::MakeAttr(13, 5, true))
                                               : FullCode(static_cast<uint8_t>(from)));
        // A copy, since Change overwrites it and the loop counter must stay as it is.
        int now = from;
        const std::string code = Change(now, static_cast<uint8_t>(to), blank);
        term.Read(code);
        ASSERT_TRUE(term.ok()) << term.error() << " from " << from << " to " << to;
        const auto t = static_cast<uint8_t>(to);
        // Checked for blanks too, as a blank still shows its background.
        ASSERT_EQ(term.bg(), ui::AttrBg(t)) << from << " -> " << to;
        // Under a blank the foreground and blink may stay as they were: from 11 on 0 to plain
        // nothing is sent, and 11 remains in force.
        if (!blank) {
          ASSERT_EQ(term.fg(), ui::AttrFg(t)) << from << " -> " << to;
          ASSERT_EQ(term.blink(), ui::AttrBlink(t)) << from << " -> " << to;
        }
        ASSERT_NE(now, vaskdb::kUnknownAttr);
        const auto n = static_cast<uint8_t>(now);
        // Compared with `now` and not with `to`: after a blank the two may differ, and a wrong
        // `now` would spoil the change that follows.
        ASSERT_EQ(term.fg(), ui::AttrFg(n)) << from << " -> " << to;
        ASSERT_EQ(term.bg(), ui::AttrBg(n)) << from << " -> " << to;
        ASSERT_EQ(term.blink(), ui::AttrBlink(n)) << from << " -> " << to;
        // One code is FullCode's own, which leaves at most one for the change.
        ASSERT_LE(term.codes(), 2);
      }
    }
  }
}

// Reads a little-endian number of up to four bytes, from the highest byte down: 39 30 00 00 gives
// 0x3039, which is 12345. The cast to uint8_t keeps a byte above 0x7F from being sign-extended.
uint32_t Little(const std::string& s, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// The fields of a SAUCE 00 record, at their offsets.
struct SauceRead {
  std::string id, title, author, group, date, tinfos;
  uint32_t size;
  // Held as int, since gtest would print a uint8_t as a character.
  int data_type, file_type, tinfo1, tinfo2, tinfo3, tinfo4, comments, tflags;
};

// `r` must hold all 128 bytes after the Ctrl-Z: the offsets count from the first letter of the id.
SauceRead ReadSauce(const std::string& r) {
  // Drops blanks and NULs alike, so a test of which one pads a field has to look at the raw bytes.
  const auto text = [&r](std::size_t at, std::size_t n) {
    std::string s = r.substr(at, n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
  };
  return SauceRead{r.substr(0, 7),
                   text(7, 35),
                   text(42, 20),
                   text(62, 20),
                   r.substr(82, 8),
                   r.substr(106, 22),
                   Little(r, 90, 4),
                   static_cast<uint8_t>(r[94]),
                   static_cast<uint8_t>(r[95]),
                   static_cast<int>(Little(r, 96, 2)),
                   static_cast<int>(Little(r, 98, 2)),
                   static_cast<int>(Little(r, 100, 2)),
                   static_cast<int>(Little(r, 102, 2)),
                   static_cast<uint8_t>(r[104]),
                   static_cast<uint8_t>(r[105])};
}

TEST(SauceTest, HoldsItsFieldsWhereTheyBelong) {
  const std::string r = vaskdb::SauceRecord(
      {"A title of more than thirty-five characters", "me", "us", "20261231", 12345, 42});
  // One byte of Ctrl-Z and the 128 of the record.
  ASSERT_EQ(r.size(), 129u);
  EXPECT_EQ(r[0], '\x1a');
  const SauceRead s = ReadSauce(r.substr(1));
  EXPECT_EQ(s.id, "SAUCE00");
  // Cut at the field's 35 characters, with no room kept for a terminator.
  EXPECT_EQ(s.title, "A title of more than thirty-five ch");
  EXPECT_EQ(s.author, "me");
  EXPECT_EQ(s.group, "us");
  EXPECT_EQ(s.date, "20261231");
  EXPECT_EQ(s.size, 12345u);
  EXPECT_EQ(s.data_type, 1);
  EXPECT_EQ(s.file_type, 1);
  EXPECT_EQ(s.tinfo1, 80);
  EXPECT_EQ(s.tinfo2, 42);
  EXPECT_EQ(s.tinfo3, 0);
  EXPECT_EQ(s.tinfo4, 0);
  EXPECT_EQ(s.comments, 0);
  EXPECT_EQ(s.tflags, 0);
  EXPECT_EQ(s.tinfos, std::string("IBM VGA") + std::string(15, '\0'));
  // Padded with blanks, the font's name with NULs.
  EXPECT_EQ(r.substr(1 + 42, 20), "me" + std::string(18, ' '));

  // Values too large for their fields must stop at the highest the field holds. Cut to their low
  // bits instead, 1 << 33 would read as 0 and 70000 as 4464.
  const SauceRead most =
      ReadSauce(vaskdb::SauceRecord({"", "", "", "", 1ull << 33, 70000}).substr(1));
  EXPECT_EQ(most.size, 0xFFFFFFFFu);
  EXPECT_EQ(most.tinfo2, 0xFFFF);
}

// Names in every way a name shows colour: the game's codes, tilde codes for
// background and blink, blanks on a background, the PC's own characters, a
// name that fills its field.
const std::vector<std::pair<std::string, std::string>> kNames = {
    {"`!Alice ~B4on blue~B0 back", "`2green `3cyan"},
    {"~C9Fblink~C07 steady", "~B1 "},
    {"`%Bob `@Yellow `#Cyan `9x", "`4Red`5Magenta"},
    {"J\x82r\x93me \xb0\xb1\xb2\xdb\xfe", "`0Light`7Grey"},
    {std::string(48, 'M') + "`1z", std::string(20, 'L')},
    {"", ""},
    {"Plain", "~B2   ~B0   "},
    {"~C9Fblink`!bright", "`4dark`0light"},
};

// The cells the record screen shows a field's value in: its row, from its
// value column on, as wide as the field.
std::vector<ui::Cell> ScreenValue(const ui::TextScreen& scr, Fld f, int width) {
  // The position is looked up and not written here, so the test follows a field that moves on the
  // screen.
  const recordview::ScreenField& d = recordview::ScreenFieldOf(f);
  std::vector<ui::Cell> cells;
  for (int x = d.value_col; x < d.value_col + width; ++x) cells.push_back(scr.At(x, d.row));
  return cells;
}

class BulletinTest : public VaskdbTest {
 protected:
  void SetUp() override {
    VaskdbTest::SetUp();
    std::vector<Record> records;
    for (const auto& [real, lord] : kNames) records.push_back(Record(real, lord));
    box.WriteDb(records);
  }
};

TEST_F(BulletinTest, ACallersTerminalShowsTheRecordScreensCells) {
  const Result r = V({"list", "--format=ansi"});
  ASSERT_EQ(r.code, 0) << r.err;
  AnsiBbsTerminal term;
  // Read returns where it stopped. An `end` short of the whole output means that it met the Ctrl-Z
  // and took nothing after it as text.
  const std::size_t end = term.Read(r.out);
  ASSERT_TRUE(term.ok()) << term.error();
  ASSERT_LT(end, r.out.size()) << "no Ctrl-Z";
  EXPECT_EQ(term.lines(), static_cast<int>(kNames.size()));
  // The columns take 5 + 2 + 50 + 1 + 20 = 78. A character in column 80 could wrap the cursor, and
  // the CR LF would then leave an empty line.
  EXPECT_LE(term.widest(), 79);
  // CR LF ends every line, and at the end the colours are plain again.
  const std::size_t last = r.out.rfind("\r\n", end);
  ASSERT_NE(last, std::string::npos);
  EXPECT_TRUE(last + 2 == end || r.out.compare(last + 2, 2, "\x1b[") == 0);
  EXPECT_EQ(term.fg(), 7);
  EXPECT_EQ(term.bg(), 0);
  EXPECT_FALSE(term.blink());
  // Counted up to the Ctrl-Z only, since a number in the SAUCE record may hold a byte equal to LF:
  // a list of ten lines has one in its line count.
  EXPECT_EQ(std::count(r.out.begin(), r.out.begin() + static_cast<std::ptrdiff_t>(end), '\n'),
            static_cast<std::ptrdiff_t>(kNames.size()));

  const Bytes file = box.ReadDb();
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    playerdb::Potions_Info rec;
    std::memcpy(rec.raw.data(), file.data() + i * playerdb::kRecordSize, playerdb::kRecordSize);
    // A fresh screen for each record, so that a longer name before it leaves nothing behind.
    vaskdb::ScreenText st;
    st.screen().ClrScr();
    recordview::WriteFields(st.writer(), rec);
    // The list's columns: the number in five, two blanks, the real name's
    // fifty, one blank, the LORD name's twenty.
    std::vector<ui::Cell> want(7, ui::Cell{' ', kPlain});
    const std::string number = std::to_string(i + 1);
    // Right-aligned: record 3 puts its digit in want[4]. The index holds for numbers of up to five
    // digits.
    for (std::size_t k = 0; k < number.size(); ++k)
      want[5 - number.size() + k] = ui::Cell{static_cast<uint8_t>(number[k]), kPlain};
    for (const ui::Cell& c : ScreenValue(st.screen(), Fld::RealName, 50)) want.push_back(c);
    want.push_back(ui::Cell{' ', kPlain});
    for (const ui::Cell& c : ScreenValue(st.screen(), Fld::LordName, 20)) want.push_back(c);
    // Goes on past the list's 78 columns to the terminal's edge, where the row must be plain
    // blanks.
    for (int x = 0; x < AnsiBbsTerminal::kCols; ++x) {
      const ui::Cell w = x < static_cast<int>(want.size()) ? want[static_cast<std::size_t>(x)]
                                                           : ui::Cell{' ', kPlain};
      const BbsCell got = term.At(x, static_cast<int>(i));
      EXPECT_TRUE(ShowsAs(got, w))
          << "column " << x + 1 << ": shows '" << got.ch << "' " << got.fg << "/" << got.bg
          << (got.blink ? " blinking" : "") << ", the record screen '" << w.ch << "' "
          << ui::AttrFg(w.attr) << "/" << ui::AttrBg(w.attr)
          << (ui::AttrBlink(w.attr) ? " blinking" : "");
    }
  }
}

TEST_F(BulletinTest, EndsWithItsSauceUnlessToldNot) {
  // Taken on both sides of the run, as midnight may pass during it; either date is then right.
  const std::time_t before = std::time(nullptr);
  const Result r = V({"list", "--format=ansi"});
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_GT(r.out.size(), 129u);
  const std::size_t body = r.out.size() - 129;
  EXPECT_EQ(r.out[body], '\x1a');
  // The first Ctrl-Z must be the one before the record: an earlier one would end the display
  // there.
  EXPECT_EQ(r.out.find('\x1a'), body);
  const SauceRead s = ReadSauce(r.out.substr(body + 1));
  EXPECT_EQ(s.id, "SAUCE00");
  EXPECT_EQ(s.title, "The Vask Shop's players");
  // The size covers the text alone, without the Ctrl-Z or the record.
  EXPECT_EQ(s.size, body);
  EXPECT_EQ(s.data_type, 1);
  EXPECT_EQ(s.file_type, 1);
  EXPECT_EQ(s.tinfo1, 80);
  EXPECT_EQ(s.tinfo2, static_cast<int>(kNames.size()));
  EXPECT_EQ(s.tinfos.substr(0, 8), std::string("IBM VGA") + '\0');
  const auto date = [](std::time_t t) {
    std::tm tm{};
    // The record carries the local date, so UTC would fail here for part of the day in most time
    // zones.
    localtime_r(&t, &tm);
    char d[16];
    std::strftime(d, sizeof d, "%Y%m%d", &tm);
    return std::string(d);
  };
  EXPECT_TRUE(s.date == date(before) || s.date == date(after)) << s.date;

  const Result bare = V({"--no-sauce", "list", "--format=ansi"});
  ASSERT_EQ(bare.code, 0) << bare.err;
  // Without the record the Ctrl-Z goes too, and the text stays the same byte for byte.
  EXPECT_EQ(bare.out, r.out.substr(0, body));

  // A range: the record counts its own lines.
  const Result two = V({"list", "--format=ansi", "--records", "2-3"});
  ASSERT_EQ(two.code, 0) << two.err;
  const SauceRead t = ReadSauce(two.out.substr(two.out.size() - 128));
  EXPECT_EQ(t.tinfo2, 2);
  EXPECT_EQ(t.size, two.out.size() - 129);
}

}  // namespace
}  // namespace vaskdb_test
