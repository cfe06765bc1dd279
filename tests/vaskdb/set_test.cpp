// set: values the editor takes are written in one hold, every other byte
// kept; a refused value leaves the file byte for byte as it was.
#include <algorithm>

#include "playerdb/record.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

struct SetCase {
  const char* name;
  std::vector<std::string> values;
  int code;
  Record want;          // the record afterwards; unused when refused
  std::string message;  // what standard error must hold, when refused
};

// Leftover bytes after the names' lengths, which a write must keep.
Record Before() {
  Record r = Record("Zed Zimmerman", "`2Zed").S16(off::Strength, 7).S32(off::Wisdom, -9);
  r.b[off::RealName + 40] = 'Q';
  return r;
}

// `r` with a name field's characters all zero, as a changed name leaves
// them before its new characters go in.
Record Cleared(Record r, std::size_t at, std::size_t cap) {
  std::fill_n(r.b.begin() + static_cast<std::ptrdiff_t>(at + 1), cap, 0);
  return r;
}
Record ClearedReal(Record r) {
  return Cleared(std::move(r), off::RealName, 50);
}
Record ClearedLord(Record r) {
  return Cleared(std::move(r), off::LordName, 20);
}

class SetTest : public VaskdbTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetTest, WritesOnlyWhatTheEditorWouldTake) {
  const Record other("Other", "Player");
  box.WriteDb({other, Before()});
  const Bytes before = box.ReadDb();
  std::vector<std::string> args = {"set", "2"};
  args.insert(args.end(), GetParam().values.begin(), GetParam().values.end());
  const Result r = V(args);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  if (GetParam().code == 0) {
    EXPECT_EQ(box.ReadDb(), e2e::Concat({other, GetParam().want}));
  } else {
    EXPECT_EQ(box.ReadDb(), before) << e2e::DescribeDifference(before, box.ReadDb());
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(box.LockFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetTest,
    ::testing::Values(
        SetCase{"Numbers",
                {"Strength=32000", "wisdom=-500000000", "VISITS=20"},
                0,
                Before().S16(off::Strength, 32000).S32(off::Wisdom, -500000000).U8(off::Visits, 20),
                ""},
        SetCase{"Flags",
                {"Naughty=yes", "PotionsBan=1"},
                0,
                Before().U8(off::Naughty, 1).U8(off::PotionsBan, 1),
                ""},
        SetCase{"FlagOff", {"Naughty=No"}, 0, Before().U8(off::Naughty, 0), ""},
        // é and ô are CP437 bytes 0x82 and 0x93; nothing of the old name
        // stays after the new one, not even the leftover 'Q'.
        SetCase{"Name",
                {"RealName=Jérôme", "LordName=`%Bob"},
                0,
                ClearedLord(ClearedReal(Before())).RealName("J\x82r\x93me").LordName("`%Bob"),
                ""},
        // The same name again is no change: every byte stays, the 'Q' too.
        SetCase{"SameName", {"RealName=Zed Zimmerman"}, 0, Before(), ""},
        SetCase{"FullName",
                {"RealName=" + std::string(50, 'n')},
                0,
                Before().RealName(std::string(50, 'n')),
                ""},
        SetCase{"EmptyName", {"LordName="}, 0, ClearedLord(Before()).LordName(""), ""},
        SetCase{"AboveLimit",
                {"Visits=21"},
                1,
                {},
                "Visits=21 refused: Visits takes a whole number from 0 to 20"},
        SetCase{"BelowLimit", {"Wisdom=-500000001"}, 1, {}, "from -500000000 to 500000000"},
        SetCase{"NotANumber", {"Strength=12x"}, 1, {}, "Strength=12x refused"},
        // The number dialog's rule: a minus sign in front, never a plus.
        SetCase{"PlusSign",
                {"Strength=+5"},
                1,
                {},
                "Strength=+5 refused: Strength takes a whole number from 0 to 32000"},
        SetCase{"NoDigits", {"Wisdom=-"}, 1, {}, "Wisdom=- refused"},
        SetCase{"NoValue", {"Strength="}, 1, {}, "Strength= refused"},
        SetCase{"Blank", {"Strength= 5"}, 1, {}, "Strength= 5 refused"},
        SetCase{"Huge", {"ExpLimit=99999999999999999999"}, 1, {}, "from 0 to 1000000000"},
        SetCase{"OneBadOfMany", {"Strength=5", "Charm=32001"}, 1, {}, "Charm=32001 refused"},
        SetCase{"BadFlag", {"Naughty=2"}, 1, {}, "Naughty takes 0, 1, yes, no, true or false"},
        SetCase{"TooLong", {"LordName=" + std::string(21, 'l')}, 1, {}, "at most 20 characters"},
        SetCase{"NotInCp437", {"RealName=Zoë 中"}, 1, {}, "CP437 has no U+4E2D"},
        SetCase{"ControlCharacter", {"RealName=a\x1b[2Jb"}, 1, {}, "RealName=a\u2190[2Jb refused"},
        SetCase{"DisplayOnly", {"PlayNum=5"}, 1, {}, "PlayNum is display-only"},
        SetCase{"UnknownField", {"Luck=5"}, 2, {}, "no field named 'Luck'"},
        SetCase{"NoEquals", {"Strength"}, 2, {}, "not FIELD=VALUE"},
        SetCase{"Twice", {"Strength=1", "strength=2"}, 2, {}, "Strength given twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetTest, RecordNotInTheFileIsNotWritten) {
  box.WriteDb({Before()});
  const Bytes before = box.ReadDb();
  const Result r = V({"set", "2", "Strength=1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vaskdb: no record 2 in the database\n");
  EXPECT_EQ(box.ReadDb(), before);
}

// A file size limit inside record 431: the write falls short after the new
// length byte and 29 characters, which are put back. The record is as it
// was, and the end is the disk write error with no lock left.
TEST_F(SetTest, AShortWriteLeavesTheRecordAsItWas) {
  std::vector<Record> records(500, Before());
  box.WriteDb(records);
  const Bytes before = box.ReadDb();
  RunOptions opt;
  opt.file_size_limit = 430 * playerdb::kRecordSize + 30;
  const Result r =
      V({"set", "431", "RealName=" + std::string(48, 'N'), "LordName=`4Newcomer", "HitMax=1"}, opt);
  EXPECT_EQ(r.code, 101) << r.err;
  EXPECT_EQ(r.err.substr(0, 26), "vaskdb: Runtime error 101 ") << r.err;
  EXPECT_EQ(box.ReadDb(), before) << e2e::DescribeDifference(before, box.ReadDb());
  EXPECT_TRUE(box.LockFiles().empty());
}

}  // namespace
}  // namespace vaskdb_test
