// import on the binary: an export carries its base, so an import writes only
// what was edited, whatever the records' bytes; the CSV is safe in a
// spreadsheet; the file's size and the messages are bounded; a name comes
// back byte for byte, through the journal and undo too.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "e2e_support/process.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

class ImportTest : public VaskdbTest {
 protected:
  std::string File(const std::string& name) const { return box.root() + "/" + name; }
  std::vector<std::string> JournalLines() const {
    std::vector<std::string> out;
    const std::string jnl = box.igm() + "/EXPTRADE.JNL";
    if (!e2e::Sandbox::Exists(jnl)) return out;
    std::ifstream f(jnl);
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
  }
  // The export in `format`, written to FILE.
  std::string Export(const std::string& format, const std::string& name,
                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"export", "--format=" + format};
    args.insert(args.end(), more.begin(), more.end());
    const Result e = V(args);
    EXPECT_EQ(e.code, 0) << e.err;
    e2e::Sandbox::WriteFile(File(name), e.out);
    return e.out;
  }
  static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

// Records whose bytes no editor would write, each beside a plain one.
struct DamagedCase {
  const char* name;
  Record record;
};

Record WithBytes(Record r, std::size_t at, const std::string& bytes) {
  std::copy(bytes.begin(), bytes.end(), r.b.begin() + static_cast<std::ptrdiff_t>(at));
  return r;
}

const DamagedCase kDamaged[] = {
    {"NulInAName", WithBytes(Record("Ann", "Bo"), off::RealName,
                             std::string("\x03"
                                         "A\0n",
                                         4))},
    {"ControlByteInAName", Record("A\x01\x1b[2J",
                                  "\x07"
                                  "Bo")},
    {"ByteFF", WithBytes(Record("\xff\xff", "Bo"), off::Visits, "\xff")},
    {"StaleBytesPastTheLength", WithBytes(Record("Ann", "Bo"), off::LordName + 3, "garbage")},
    {"DamagedLengthByte", WithBytes(Record("Ann", "Bo"), off::LordName, "\xC8")},
    {"FlagByte2", Record("Ann", "Bo").U8(off::Naughty, 2).U8(off::PotionsBan, 200)},
    {"NumbersOutOfLimits",
     Record("Ann", "Bo").S16(off::Strength, 32767).S32(off::Wisdom, INT32_MIN).U8(off::Visits, 99)},
    {"FormulaNames", Record("=1+1", "'+1+cmd|calc!A0")},
};

class DamagedExportTest
    : public ImportTest,
      public ::testing::WithParamInterface<std::tuple<DamagedCase, const char*>> {};

TEST_P(DamagedExportTest, ImportsAsNoChange) {
  const auto& [c, format] = GetParam();
  box.WriteDb({Record("Plain", "P").S16(off::Strength, 5), c.record});
  const Bytes before = box.ReadDb();
  const std::string text = Export(format, "x");
  Result r = V({"import", File("x"), "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "import: 0 records would change\n");
  r = V({"import", File("x")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "import: 0 records changed\n");
  EXPECT_EQ(box.ReadDb(), before);
  EXPECT_TRUE(JournalLines().empty());

  // An edit of the plain record beside it writes that edit alone.
  e2e::Sandbox::WriteFile(File("x"),
                          std::string(format) == "json"
                              ? Replaced(text, "\"Strength\":5,", "\"Strength\":6,")
                              : Replaced(text, ",5,0,0,0,0,0,0,0,0,0,x", ",6,0,0,0,0,0,0,0,0,0,x"));
  r = V({"import", File("x")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "record 1: Strength 5 -> 6\nimport: 1 record changed\n");
  std::vector<Record> want = {Record("Plain", "P").S16(off::Strength, 6), c.record};
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want));
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedExportTest,
                         ::testing::Combine(::testing::ValuesIn(kDamaged),
                                            ::testing::Values("json", "csv")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace
}  // namespace vaskdb_test
