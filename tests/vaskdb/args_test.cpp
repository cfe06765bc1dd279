// The command-line conventions, in process: where the options may stand,
// --help, -h and --version, a format in any letter case, `--`, and the
// mistakes that are usage errors.
#include "vaskdb/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaskdb {
namespace {

// One accepted command line and what must come of it. An empty dir means that no --dir was given,
// which is not the same as a directory with an empty name.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  Command command;
  std::optional<std::string> dir;
  Format format;
  std::vector<std::string> assignments;
  std::vector<uint64_t> records;
};

// GoogleTest finds this overload through the type's namespace and names a failing case with it;
// otherwise it would print the bytes of the struct.
void PrintTo(const ArgsCase& c, std::ostream* os) {
  *os << c.name;
}

// The static is built on first use and lives until the program ends, so the reference stays valid
// for each caller.
const Encoding& Utf8() {
  static const Encoding kUtf8 = Encoding::Utf8();
  return kUtf8;
}

Invocation Parse(const std::vector<std::string>& args) {
  return ParseArgs(args, Utf8());
}

// A checked value of set as FIELD=VALUE again, the field under its own name.
std::vector<std::string> Given(const Parsed& values) {
  // Only accepted values are listed, in the order they were stored. A refused one would just be
  // absent here, which is why the test also checks that refused is empty.
  std::vector<std::string> out;
  for (const Assignment& a : values.accepted)
    out.push_back(std::string(a.layout->name) + "=" +
                  (a.layout->kind == playerdb::Kind::Str ? a.name : std::to_string(a.num)));
  return out;
}

class ArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgsTest, Parses) {
  const ArgsCase& c = GetParam();
  const Invocation inv = Parse(c.args);
  EXPECT_EQ(inv.command, c.command);
  EXPECT_EQ(inv.dir, c.dir);
  // For Help and Version the rest of the invocation is left unchecked: the row for "show 1 -h"
  // lists no records although a 1 stands on the line.
  if (c.command != Command::Help && c.command != Command::Version) {
    EXPECT_EQ(inv.format, c.format);
    EXPECT_EQ(Given(inv.values), c.assignments);
    EXPECT_TRUE(inv.values.refused.empty());
    EXPECT_EQ(inv.records, c.records);
  }
}

// The rows give name, arguments, command, directory, format, assignments and record numbers, in
// that order. The name becomes part of the test's name, so it must be unique and made of letters
// and digits. In DirValueIsNoOption, --dir takes the next argument whatever it looks like: --help
// becomes the directory and check the command.
INSTANTIATE_TEST_SUITE_P(
    Conventions, ArgsTest,
    ::testing::Values(
        ArgsCase{"Help", {"--help"}, Command::Help, {}, Format::Text, {}, {}},
        ArgsCase{"ShortHelp", {"-h"}, Command::Help, {}, Format::Text, {}, {}},
        ArgsCase{"HelpAfterACommand", {"show", "1", "-h"}, Command::Help, {}, Format::Text, {}, {}},
        ArgsCase{"Version", {"--version"}, Command::Version, {}, Format::Text, {}, {}},
        ArgsCase{"VersionAfterACommand",
                 {"list", "--version"},
                 Command::Version,
                 {},
                 Format::Text,
                 {},
                 {}},
        ArgsCase{"DirBefore", {"--dir", "/m", "list"}, Command::List, "/m", Format::Text, {}, {}},
        ArgsCase{"DirAfter", {"list", "--dir=/m"}, Command::List, "/m", Format::Text, {}, {}},
        ArgsCase{"DirAmongOperands",
                 {"set", "4", "Love=5", "--dir", "/m", "Charm=2"},
                 Command::Set,
                 "/m",
                 Format::Text,
                 {"Love=5", "Charm=2"},
                 {4}},
        ArgsCase{"DirValueIsNoOption",
                 {"--dir", "--help", "check"},
                 Command::Check,
                 "--help",
                 Format::Text,
                 {},
                 {}},
        ArgsCase{"FormatUpper", {"list", "--format=JSON"}, Command::List, {}, Format::Json, {}, {}},
        ArgsCase{
            "FormatMixed", {"export", "--format", "Csv"}, Command::Export, {}, Format::Csv, {}, {}},
        ArgsCase{"FormatBeforeOperand",
                 {"show", "--format=Json", "7"},
                 Command::Show,
                 {},
                 Format::Json,
                 {},
                 {7}},
        ArgsCase{
            "DoubleDashBeforeCommand", {"--", "check"}, Command::Check, {}, Format::Text, {}, {}},
        ArgsCase{"DoubleDashEndsOptions",
                 {"set", "2", "--", "Love=5"},
                 Command::Set,
                 {},
                 Format::Text,
                 {"Love=5"},
                 {2}},
        ArgsCase{"NegativeValueIsAnOperand",
                 {"set", "3", "Wisdom=-5"},
                 Command::Set,
                 {},
                 Format::Text,
                 {"Wisdom=-5"},
                 {3}}),
    [](const auto& info) { return std::string(info.param.name); });

// An argument list that must be refused; message is compared with the whole of what(), so a change
// of wording in the parser has to be made here too.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BadArgsTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArgsTest, IsAUsageError) {
  // A parse that returns reaches ADD_FAILURE. An exception of another type is not caught here and
  // fails the test through GoogleTest.
  try {
    Parse(GetParam().args);
    ADD_FAILURE() << "no usage error";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// A mistake in a command's own options or operands starts with the command's name, as in "list:
// --format given twice"; mistakes with --dir do not, even when --dir follows the command. --format
// belongs to a command, so before one it is an unknown option. Repeating an option is refused even
// if the values agree: --dir=a twice, or csv and then CSV.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadArgsTest,
    ::testing::Values(
        BadCase{"DirTwice", {"--dir", "a", "--dir", "b", "list"}, "--dir given twice"},
        BadCase{"DirTwiceAroundCommand", {"--dir=a", "list", "--dir=a"}, "--dir given twice"},
        BadCase{"DirEmpty", {"list", "--dir="}, "--dir needs a directory"},
        BadCase{"DirLast", {"list", "--dir"}, "--dir needs a value"},
        BadCase{"FormatTwiceInCases",
                {"list", "--format=csv", "--format=CSV"},
                "list: --format given twice"},
        BadCase{"FormatNotOfThatCommand",
                {"show", "1", "--format=ANSI"},
                "show: unknown format 'ANSI' (text, json)"},
        BadCase{"FormatBeforeCommand", {"--format=json", "list"}, "unknown option '--format=json'"},
        BadCase{"OptionAfterDoubleDash",
                {"list", "--", "--format=json"},
                "list: unexpected '--format=json'"},
        BadCase{"FlagAfterDoubleDash",
                {"newday", "--", "--all"},
                "newday: '--all' is no record number (1 is the first record)"},
        // After `--`, --dir=x is an operand of set (and so no FIELD=VALUE), and
        // -h no call for help.
        BadCase{"OptionsAfterDoubleDashAreOperands",
                {"set", "2", "--", "--dir=x", "-h"},
                "set: no field named '--dir'"},
        BadCase{"VersionAfterDoubleDash", {"--", "--version"}, "unknown command '--version'"},
        BadCase{"FlagOfAnotherCommand", {"list", "--all"}, "list: unknown option '--all'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The completion's view of the commands is the parser's: each flag it
// offers is taken, each format it offers is accepted.
TEST(CommandSyntaxTest, WhatTheCompletionOffersIsAccepted) {
  const std::vector<CommandSyntax> all = CommandSyntaxes();
  // This has to be an ASSERT: with an empty list the calls of front() at the end would be
  // undefined.
  ASSERT_GE(all.size(), 6u);
  for (const CommandSyntax& c : all) {
    // The shortest line the command accepts, to which one format or one flag is added at a time. A
    // new command that needs operands and offers either must get its operands here, or Parse
    // throws for a reason that has nothing to do with the completion.
    std::vector<std::string> base = {c.name};
    if (c.name == "show" || c.name == "set") base.push_back("1");
    if (c.name == "set") base.push_back("Love=1");
    // The record number is added only when newday offers no flags, so here a flag such as --all
    // never shares the line with a record.
    if (c.name == "newday" && c.flags.empty()) base.push_back("1");
    if (c.name == "backup" || c.name == "restore" || c.name == "import") base.push_back("FILE");
    for (const std::string& f : c.formats) {
      std::vector<std::string> args = base;
      args.push_back("--format=" + f);
      EXPECT_NO_THROW(Parse(args)) << c.name << " " << f;
    }
    for (const std::string& flag : c.flags) {
      std::vector<std::string> args = base;
      args.push_back(flag);
      EXPECT_NO_THROW(Parse(args)) << c.name << " " << flag;
    }
  }
  // The order counts as well: list comes first, and its formats are compared as a sequence.
  EXPECT_EQ(all.front().name, "list");
  EXPECT_EQ(all.front().formats, (std::vector<std::string>{"text", "json", "csv", "ansi"}));
}

}  // namespace
}  // namespace vaskdb
