// set, import and check apply one rule of what a field takes: a value set
// takes, import takes; a value both refuse, check finds in a record.
#include <string>

#include "playerdb/record.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

class FieldRuleUsersTest : public VaskdbTest {
 protected:
  // A record holding `v` in the named number or flag field, or a name's
  // length byte of `v`.
  static Record Holding(const playerdb::FieldLayout& d, int64_t v) {
    Record r("Ann", "Bo");
    switch (d.kind) {
      case playerdb::Kind::S16:
        return r.S16(d.offset, static_cast<int16_t>(v));
      case playerdb::Kind::S32:
        return r.S32(d.offset, static_cast<int32_t>(v));
      default:
        return r.U8(d.offset, static_cast<uint8_t>(v));
    }
  }

  // set 1 FIELD=TEXT and import of the same cell, each on a fresh copy of
  // `start`: whether each wrote, and the file each left.
  struct Outcome {
    bool set_wrote, import_wrote;
    Bytes after_set, after_import;
  };
  Outcome SetAndImport(const Record& start, const std::string& field, const std::string& text) {
    Outcome o;
    box.WriteDb({start});
    const Result s = V({"set", "1", field + "=" + text});
    o.set_wrote = s.code == 0;
    o.after_set = box.ReadDb();
    box.WriteDb({start});
    e2e::Sandbox::WriteFile(File("in.csv"), "record," + field + "\r\n1," + text + "\r\n");
    const Result i = V({"import", File("in.csv")});
    o.import_wrote = i.code == 0;
    o.after_import = box.ReadDb();
    return o;
  }
};

// A flag's spellings are the same for both; yes from a CSV imports.
TEST_F(FieldRuleUsersTest, SetAndImportTakeTheSameFlagSpellings) {
  struct Case {
    const char* text;
    int want;  // the flag byte written, or -1 when refused
  };
  for (const Case& c : {Case{"yes", 1}, Case{"YES", 1}, Case{"No", 0}, Case{"no", 0}, Case{"1", 1},
                        Case{"0", 0}, Case{"01", 1}, Case{"true", 1}, Case{"FALSE", 0},
                        Case{"2", -1}, Case{"t", -1}, Case{"y", -1}, Case{"+1", -1}}) {
    // Start from the other value, so that an accepted one is a change.
    const Record start = Record("Ann", "Bo").U8(off::Naughty, c.want == 1 ? 0 : 1);
    const Outcome o = SetAndImport(start, "Naughty", c.text);
    EXPECT_EQ(o.set_wrote, c.want >= 0) << c.text;
    EXPECT_EQ(o.import_wrote, c.want >= 0) << c.text;
    const Bytes want = e2e::Concat({c.want >= 0 ? Record(start).U8(off::Naughty, c.want) : start});
    EXPECT_EQ(o.after_set, want) << c.text;
    EXPECT_EQ(o.after_import, want) << c.text;
  }
}

// At each limit the value is taken; one past it, set and import refuse it
// and check reports a record that holds it.
TEST_F(FieldRuleUsersTest, OnePastALimitIsRefusedBySetAndImportAndFoundByCheck) {
  struct Case {
    const char* field;
    int64_t at, past;
  };
  for (const Case& c :
       {Case{"Visits", 20, 21}, Case{"Strength", 32000, 32001}, Case{"Adoptions", 0, -1},
        Case{"Wisdom", -500000000, -500000001}, Case{"ExpLimit", 1000000000, 1000000001},
        Case{"Naughty", 1, 2}, Case{"LordName", 20, 21}, Case{"RealName", 50, 51}}) {
    const playerdb::FieldLayout& d = *playerdb::FieldByName(c.field);
    const bool name = d.kind == playerdb::Kind::Str;
    auto text = [&](int64_t v) {
      return name ? std::string(static_cast<std::size_t>(v), 'x') : std::to_string(v);
    };
    const Record start("Ann", "Bo");
    const Outcome at = SetAndImport(start, c.field, text(c.at));
    EXPECT_TRUE(at.set_wrote) << c.field << "=" << c.at;
    EXPECT_TRUE(at.import_wrote) << c.field << "=" << c.at;
    EXPECT_EQ(at.after_set, at.after_import) << c.field;
    const Outcome past = SetAndImport(start, c.field, text(c.past));
    EXPECT_FALSE(past.set_wrote) << c.field << "=" << c.past;
    EXPECT_FALSE(past.import_wrote) << c.field << "=" << c.past;
    EXPECT_EQ(past.after_set, e2e::Concat({start})) << c.field;
    EXPECT_EQ(past.after_import, e2e::Concat({start})) << c.field;

    box.WriteDb({Holding(d, c.at)});
    Result r = V({"check"});
    EXPECT_EQ(r.code, 0) << c.field << " " << c.at << "\n" << r.out;
    box.WriteDb({Holding(d, c.past)});
    r = V({"check"});
    EXPECT_EQ(r.code, 1) << c.field << " " << c.past << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("record 1: ") + c.field + ": "), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vaskdb_test
