// The command line as a checked request, in process: set's values are judged
// field by field before the database is looked for, and a request with a
// refused value ends there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "playerdb/record.h"
#include "runtime/clock.h"
#include "test_support/test_clock.h"
#include "test_support/test_support.h"
#include "vaskdb/args.h"
#include "vaskdb/commands.h"

namespace vaskdb {
namespace {

using playerdb::Fld;

// Parses set command lines and checks the three ways a value can end: typed for its field in
// values.accepted, told in values.refused, or thrown as a UsageError that ends the whole parse.
// Set puts the command and record 4 before the values under test and reads them as UTF-8. The last
// test hands such an Invocation to Run, with the process's working directory moved to a scratch
// directory meanwhile.
const Encoding& Utf8() {
  static const Encoding kUtf8 = Encoding::Utf8();
  return kUtf8;
}

Invocation Set(const std::vector<std::string>& values) {
  std::vector<std::string> args = {"set", "4"};
  args.insert(args.end(), values.begin(), values.end());
  return ParseArgs(args, Utf8());
}

TEST(RequestTest, SetValuesAreTypedForTheirFields) {
  // Field names and yes/no words match in any letter case here, and an empty LordName is a value,
  // not a mistake. The UTF-8 name is stored as CP437, \xC3\xA9 becoming \x82.
  const Invocation inv = Set({"strength=250", "Naughty=YES", "PotionsBan=0",
                              "RealName=J\xC3\xA9r\xC3\xB4me", "LordName=", "Wisdom=-500000000"});
  EXPECT_EQ(inv.command, Command::Set);
  EXPECT_EQ(inv.records, std::vector<uint64_t>{4});
  EXPECT_TRUE(inv.values.refused.empty());
  struct Want {
    Fld fld;
    int32_t num;
    std::string name;
  };
  // Each row checks both members of an Assignment: a number leaves name empty, and a name leaves
  // num at 0.
  const std::vector<Want> want = {
      {Fld::Strength, 250, ""}, {Fld::Naughty, 1, ""},
      {Fld::PotionsBan, 0, ""}, {Fld::RealName, 0, "J\x82r\x93me"},  // CP437
      {Fld::LordName, 0, ""},   {Fld::Wisdom, -500000000, ""}};
  // Asserted, not expected, because the loop indexes accepted by want's size.
  ASSERT_EQ(inv.values.accepted.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Assignment& a = inv.values.accepted[i];
    ASSERT_NE(a.layout, nullptr);
    EXPECT_EQ(a.layout->fld, want[i].fld) << i;
    EXPECT_EQ(a.num, want[i].num) << a.layout->name;
    EXPECT_EQ(a.name, want[i].name) << a.layout->name;
  }
}

// Every refused value is told, in the order given, and none is accepted
// beside them that could be written.
TEST(RequestTest, RefusedValuesAreAllToldInOrder) {
  // Love=5 stands between refused values to show that parsing goes on after a refusal. +5 is
  // refused for its sign although 5 is in range, 21 is one past the limit of Visits, and the last
  // name is short enough but holds a control character. Its literal is split so that the b is not
  // taken into the hex escape.
  const Invocation inv = Set({"Strength=+5", "Love=5", "Visits=21", "Naughty=maybe", "PlayNum=3",
                              "LordName=" + std::string(21, 'l'),
                              "RealName=a\x1b"
                              "b"});
  const std::vector<std::string> want = {
      "Strength=+5 refused: Strength takes a whole number from 0 to 32000",
      "Visits=21 refused: Visits takes a whole number from 0 to 20",
      "Naughty=maybe refused: Naughty takes 0, 1, yes, no, true or false",
      "PlayNum=3 refused: PlayNum is display-only",
      "LordName=" + std::string(21, 'l') +
          " refused: LordName takes a name of at most 20 characters in CP437",
      "RealName=a\u2190b refused: RealName takes a name of at most 50 characters in CP437; a "
      "control character (U+001B) in a name",
  };
  EXPECT_EQ(inv.values.refused, want);
  ASSERT_EQ(inv.values.accepted.size(), 1u);
  EXPECT_EQ(inv.values.accepted[0].layout->fld, Fld::Love);
}

TEST(RequestTest, AMistakeInAFieldIsAUsageErrorOfTheCommandLine) {
  struct Case {
    std::vector<std::string> values;
    std::string message;
  };
  // The duplicate is found across letter cases and told in the field's own spelling, Strength. An
  // empty name before the = counts as an unknown field, while a word without = gets a message of
  // its own.
  const std::vector<Case> cases = {
      {{"Bogus=1"}, "set: no field named 'Bogus'"},
      {{"Strength=+5", "Bogus=1"}, "set: no field named 'Bogus'"},  // before any refusal
      {{"Strength"}, "set: 'Strength' is not FIELD=VALUE"},
      {{"=5"}, "set: no field named ''"},
      {{"Strength=1", "STRENGTH=2"}, "set: Strength given twice"},
      {{"Bogus\x1b[2J=1"}, "set: no field named 'Bogus\u2190[2J'"},
  };
  for (const Case& c : cases) {
    try {
      Set(c.values);
      // Reached only when Set returns without throwing; an exception of another type is not caught
      // here and fails the test by itself.
      ADD_FAILURE() << "no usage error for " << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Run with a refused value in a directory without KORVALIN.CFG: the refusal,
// not the missing configuration, and nothing made there.
TEST(RequestTest, ARefusedRequestEndsBeforeTheDatabaseIsLookedFor) {
  test_support::ScratchDir dir("korvalin_request");
  const std::string out_path = dir.File("out"), err_path = dir.File("err");
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out_fd, 0);
  ASSERT_GE(err_fd, 0);
  char cwd[4096];
  // The old directory is kept because chdir acts on the whole process, and later tests would
  // otherwise run in the scratch directory.
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  int rc = -1;
  {
    Output out(out_fd), err(err_fd, Output::Kind::Messages);
    test_support::TestClock clock;
    Context ctx{clock, out, err, Utf8()};
    // Love=1 is valid, yet one refused value is enough to end the request.
    const Invocation inv = Set({"Strength=40000", "Love=1"});
    // An exception is caught and reported here so that the way back to the old directory and the
    // closing of both descriptors still run.
    try {
      rc = vaskdb::Run(inv, ctx);
      out.End();
      err.End();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(::chdir(cwd), 0);
  ::close(out_fd);
  ::close(err_fd);
  EXPECT_EQ(rc, kRefused);
  EXPECT_EQ(test_support::ReadFile(err_path),
            "vaskdb: Strength=40000 refused: Strength takes a whole number from 0 to 32000\n");
  EXPECT_EQ(test_support::ReadFile(out_path), "");
  // The two output files were made by the test itself, so any further entry would be something Run
  // left behind.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"err", "out"}));
}

}  // namespace
}  // namespace vaskdb
