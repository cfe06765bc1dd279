// check: each kind of damage is reported with its record and field.
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

// Runs check over a file of one sound record and one that a case may damage, and compares the exit
// code, the text report and the JSON report with what the CheckCase gives. A case's `want` and
// `json` describe the same problems, so a change of wording has to be made in both. The database
// must come out byte for byte as it went in, with no lock file left. An empty `want` marks the
// case without problems, which expects exit code 0 instead of 1.
struct CheckCase {
  const char* name;
  Record damaged;
  std::string tail;  // bytes after the last whole record
  std::string want;  // the report, without the summary line
  std::string json;  // the report as --format=json gives it
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckTest : public VaskdbTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, ReportsTheProblemAndWritesNothing) {
  // The sound record comes first, so damage is reported as record 2 and a tail as record 3.
  const Bytes file = [&] {
    Bytes b = e2e::Concat({Record("Fine", "Fine"), GetParam().damaged});
    b.insert(b.end(), GetParam().tail.begin(), GetParam().tail.end());
    return b;
  }();
  // Written as raw bytes, since a tail leaves the file with no whole number of records.
  box.WriteFile(box.Db(), file);
  const Result r = V({"check"});
  const bool clean = GetParam().want.empty();
  EXPECT_EQ(r.code, clean ? 0 : 1) << r.err;
  // Each problem takes one line, so the line feeds in `want` give the count: Flags has two and
  // expects "2 records, 2 problems".
  const int problems =
      static_cast<int>(std::count(GetParam().want.begin(), GetParam().want.end(), '\n'));
  // A partial record isn't counted as a record: that case still expects "2 records, 1 problem".
  EXPECT_EQ(r.out, GetParam().want + "2 records, " + std::to_string(problems) +
                       (problems == 1 ? " problem\n" : " problems\n"));
  EXPECT_EQ(box.ReadDb(), file);
  EXPECT_TRUE(box.LockFiles().empty());

  // The format's name is taken in capitals as well.
  for (const char* format : {"--format=json", "--format=JSON"}) {
    const Result j = V({"check", format});
    EXPECT_EQ(j.code, clean ? 0 : 1) << j.err;
    // JSON has no summary line, so a file without problems gives no output at all.
    EXPECT_EQ(j.out, GetParam().json);
    EXPECT_EQ(j.err, "");
  }
  // Text is the default format, and the option may stand before the command.
  EXPECT_EQ(V({"--format=text", "check"}).out, r.out);
  EXPECT_EQ(box.ReadDb(), file);
  EXPECT_TRUE(box.LockFiles().empty());
}

// Numbers with a limit lie just past it where they can: length 51 for 50, 21 for 20, -1 for 0.
// Clean has PlayNum at 255 to show that a full byte there is no problem. The partial record
// belongs to no field, so its JSON has null for the field and the 50 leftover bytes as the value.
INSTANTIATE_TEST_SUITE_P(
    Damage, CheckTest,
    ::testing::Values(
        CheckCase{"Clean", Record("Also", "Fine").U8(off::PlayNum, 255), "", "", ""},
        CheckCase{
            "RealNameLength", Record("x", "y").U8(off::RealName, 51), "",
            "record 2: RealName: length 51 is beyond its capacity of 50\n",
            R"({"record":2,"field":"RealName","value":51,"problem":"length 51 is beyond its capacity of 50"})"
            "\n"},
        CheckCase{
            "LordNameLength", Record("x", "y").U8(off::LordName, 255), "",
            "record 2: LordName: length 255 is beyond its capacity of 20\n",
            R"({"record":2,"field":"LordName","value":255,"problem":"length 255 is beyond its capacity of 20"})"
            "\n"},
        CheckCase{
            "AboveLimit", Record("x", "y").U8(off::Visits, 21), "",
            "record 2: Visits: 21 is outside its limits: it takes a whole number from 0 "
            "to 20\n",
            R"({"record":2,"field":"Visits","value":21,"problem":"21 is outside its limits: it takes a whole number from 0 to 20"})"
            "\n"},
        CheckCase{
            "BelowLimit", Record("x", "y").S16(off::Adoptions, -1), "",
            "record 2: Adoptions: -1 is outside its limits: it takes a whole number from "
            "0 to 5000\n",
            R"({"record":2,"field":"Adoptions","value":-1,"problem":"-1 is outside its limits: it takes a whole number from 0 to 5000"})"
            "\n"},
        CheckCase{
            "Wisdom", Record("x", "y").S32(off::Wisdom, -500000001), "",
            "record 2: Wisdom: -500000001 is outside its limits: it takes a whole number "
            "from -500000000 to 500000000\n",
            R"({"record":2,"field":"Wisdom","value":-500000001,"problem":"-500000001 is outside its limits: it takes a whole number from -500000000 to 500000000"})"
            "\n"},
        CheckCase{
            "Flags", Record("x", "y").U8(off::Naughty, 2).U8(off::PotionsBan, 255), "",
            "record 2: Naughty: flag byte 2 is not 0 or 1\n"
            "record 2: PotionsBan: flag byte 255 is not 0 or 1\n",
            R"({"record":2,"field":"Naughty","value":2,"problem":"flag byte 2 is not 0 or 1"})"
            "\n"
            R"({"record":2,"field":"PotionsBan","value":255,"problem":"flag byte 255 is not 0 or 1"})"
            "\n"},
        CheckCase{
            "PartialRecord", Record("x", "y"), std::string(50, 'z'),
            "record 3: a partial record of 50 bytes at the end of the file\n",
            R"({"record":3,"field":null,"value":50,"problem":"a partial record of 50 bytes at the end of the file"})"
            "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaskdb_test
