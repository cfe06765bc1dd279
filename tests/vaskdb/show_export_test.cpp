// show and export: every field, against texts written here from the record
// screen's layout and the field names of the record.
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// A player with a value in every kind of field, and one all zero.
Record Gina() {
  // Unset fields stay 0. The values above 999 and the negative ones tell the formats apart: the
  // screen groups digits, as in 1,234, while JSON and CSV print 1234 and -1234 plainly.
  return Record("Gina `!Gamer", "`5Gem")
      .U8(off::PlayNum, 7)
      .U8(off::Fairies, 3)
      .U8(off::Kids_Stolen, 100)
      .S16(off::Adoptions, 1234)
      .S32(off::GemsTraded, -5)
      .S16(off::Strength, 250)
      .S32(off::ExpLimit, 1000000000)
      .S32(off::Wisdom, -1234)
      .U8(off::Naughty, 2);
}

// Compared as an exact string, so key order and spacing count. The names keep their backtick codes
// here, while the screen shows just Gina Gamer. It must end in the closing brace, which Exported
// cuts off.
const std::string kGinaJson =
    "{\"record\":1,\"RealName\":\"Gina `!Gamer\",\"LordName\":\"`5Gem\",\"PlayNum\":7,"
    "\"Visits\":0,\"Fairies\":3,\"Horses\":0,\"Love\":0,\"Shredder\":0,\"Spartan\":0,"
    "\"Banish_Count\":0,\"Foul_Count\":0,\"Gems_TCount\":0,\"Gold_TCount\":0,"
    "\"Kids_Stolen\":100,\"Poison_Count\":0,\"Adoptions\":1234,\"GemsTraded\":-5,\"HitMax\":0,"
    "\"Strength\":250,\"Defense\":0,\"Charm\":0,\"BadBrews\":0,\"Elixirs\":0,"
    "\"ExpLimit\":1000000000,\"ExpTraded\":0,\"Wisdom\":-1234,\"Naughty\":2,\"PotionsBan\":0}";
// Zero and empty fields are written out as 0 and "", neither left out nor shown as the screen's
// None.
const std::string kZeroJson =
    "{\"record\":2,\"RealName\":\"\",\"LordName\":\"\",\"PlayNum\":0,\"Visits\":0,\"Fairies\":0,"
    "\"Horses\":0,\"Love\":0,\"Shredder\":0,\"Spartan\":0,\"Banish_Count\":0,\"Foul_Count\":0,"
    "\"Gems_TCount\":0,\"Gold_TCount\":0,\"Kids_Stolen\":0,\"Poison_Count\":0,\"Adoptions\":0,"
    "\"GemsTraded\":0,\"HitMax\":0,\"Strength\":0,\"Defense\":0,\"Charm\":0,\"BadBrews\":0,"
    "\"Elixirs\":0,\"ExpLimit\":0,\"ExpTraded\":0,\"Wisdom\":0,\"Naughty\":0,\"PotionsBan\":0}";
// The names stand in the order of the JSON keys, with base last. An empty export consists of this
// line alone, so its CR LF belongs to it.
const std::string kCsvHeader =
    "record,RealName,LordName,PlayNum,Visits,Fairies,Horses,Love,Shredder,Spartan,Banish_Count,"
    "Foul_Count,Gems_TCount,Gold_TCount,Kids_Stolen,Poison_Count,Adoptions,GemsTraded,HitMax,"
    "Strength,Defense,Charm,BadBrews,Elixirs,ExpLimit,ExpTraded,Wisdom,Naughty,PotionsBan,"
    "base\r\n";

// The export's base of a record: 'x' and its 119 bytes in hex.
std::string Base(const Record& r) {
  std::string out = "x";
  for (const uint8_t b : r.b) {
    // The high half comes first and letters are lower case: 0x2F gives "2f". With the x, 119 bytes
    // make 239 characters.
    out += "0123456789abcdef"[b >> 4];
    out += "0123456789abcdef"[b & 15];
  }
  return out;
}
// An object as the export writes it: the base after the fields.
std::string Exported(const std::string& json, const Record& r) {
  // Drops the last character, which has to be the closing brace, and closes the object again after
  // the base. Hex digits need no JSON escaping.
  return json.substr(0, json.size() - 1) + ",\"base\":\"" + Base(r) + "\"}";
}

// The record screen's rows 4 to 18: labels at columns 3, 35, 41 and 48,
// values at 25, 56, 60 and 62.
std::string GinaScreen() {
  // At pads up to a column but adds nothing after the last text, so these rows expect no trailing
  // blanks. A zero number reads None, Naughty 2 reads Yes!, and the stored Wisdom of -1234 appears
  // as a loss of 1,234, while Gems Traded keeps its minus sign.
  const std::vector<std::string> rows = {
      At({{3, "(1) Real Name       : Gina Gamer"}}),
      At({{3, "(2) LORD Name       : Gem"}, {48, "(3) Player #: 7"}}),
      At({{3, "(4) Visits Today    : None"}, {35, "(5) Fairy Trades   : 3"}}),
      At({{3, "(6) Horse Trades    : None"}, {35, "(7) Love Potions   : None"}}),
      At({{3, "(8) Shredder Drinks : None"}, {35, "(9) Spartan Drinks : None"}}),
      At({{3, "(0) Banish Count    : None"}, {35, "(A) Foul Lang Uses : None"}}),
      At({{3, "(B) Gems Thefts #   : None"}, {35, "(C) Gold Thefts #  : None"}}),
      At({{3, "(D) Kids Stolen     : 100"}, {35, "(E) Poison Count   : None"}}),
      At({{3, "(F) Adoptions Today : 1,234"}, {35, "(G) Gems Traded    : -5"}}),
      At({{3, "(H) Max Hit-Points  : None"}, {35, "(I) Strength Points: 250"}}),
      At({{3, "(J) Defense Points  : None"}, {35, "(K) Charm Points   : None"}}),
      At({{3, "(L) # of Bad Brews  : None"}, {35, "(M) Elixirs Bought : None"}}),
      At({{3, "(N) Exp Trade Limit : 1,000,000,000"}, {41, "(O) Was Naughty? : Yes!"}}),
      At({{3, "(P) Exp Pts Traded  : None"}, {41, "(R) Potions Ban? : Nope!"}}),
      At({{3, "(S) Wisdom Pts Loss : 1,234"}}),
  };
  // The "of 2" holds only for a database of two records, as PrintsEveryField writes it.
  std::string out = "EXPTRADE.DAT Record Number: 1 of 2\n\n";
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

struct OutputCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> args;
  std::string want;
};

// Serves TEST_P and TEST_F alike; GetParam may be called only in the TEST_P.
class ShowExportTest : public VaskdbTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ShowExportTest, PrintsEveryField) {
  // The order matters: the expected texts have Gina as record 1 and the zero record as 2.
  box.WriteDb({Gina(), Record()});
  const Result r = V(GetParam().args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, GetParam().want);
  // V returns after the process has ended, so a lock file found here would have been left behind.
  EXPECT_TRUE(box.LockFiles().empty());
}

// In the CSV rows the names stand unquoted, and the zero record's two empty names show as the
// commas in "2,,,0".
INSTANTIATE_TEST_SUITE_P(
    Commands, ShowExportTest,
    ::testing::Values(
        OutputCase{"ShowText", {"show", "1"}, GinaScreen()},
        OutputCase{"ShowJson", {"show", "2", "--format=json"}, kZeroJson + "\n"},
        OutputCase{
            "ExportJson",
            {"export"},
            "[\n" + Exported(kGinaJson, Gina()) + ",\n" + Exported(kZeroJson, Record()) + "\n]\n"},
        OutputCase{"ExportCsv",
                   {"export", "--format=csv"},
                   kCsvHeader +
                       "1,Gina `!Gamer,`5Gem,7,0,3,0,0,0,0,0,0,0,0,100,0,1234,-5,0,250,0,0,0,0,"
                       "1000000000,0,-1234,2,0," +
                       Base(Gina()) +
                       "\r\n"
                       "2,,,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0," +
                       Base(Record()) + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no records the brackets keep their own lines, with no comma or blank line between them.
TEST_F(ShowExportTest, EmptyDatabaseExportsAnEmptyArray) {
  box.WriteDb({});
  EXPECT_EQ(V({"export"}).out, "[\n]\n");
  EXPECT_EQ(V({"export", "--format=csv"}).out, kCsvHeader);
}

}  // namespace
}  // namespace vaskdb_test
