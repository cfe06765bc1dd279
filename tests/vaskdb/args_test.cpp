// The command-line conventions, in process: where the options may stand,
// --help, -h and --version, a format in any letter case, `--`, and the
// mistakes that are usage errors.
#include "vaskdb/args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/cases.h"

namespace vaskdb {
namespace {

// One command line and what parsing it must give. An empty dir means that no --dir was given,
// which is not the same as an empty string. In the rows for Help and Version the format,
// assignments and records are only placeholders, since the test does not compare them.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  Command command;
  std::optional<std::string> dir;
  Format format;
  std::vector<std::string> assignments;
  std::vector<uint64_t> records;
};

// GoogleTest finds this overload through the namespace of ArgsCase and prints the case by its name
// in a failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const ArgsCase& c, std::ostream* os) {
  *os << c.name;
}

// Built on the first call and kept until the program ends, so the reference may be held by
// whatever a parse returns.
const Encoding& Utf8() {
  static const Encoding kUtf8 = Encoding::Utf8();
  return kUtf8;
}

Invocation Parse(const std::vector<std::string>& args) {
  return ParseArgs(args, Utf8());
}

// A checked value of set as FIELD=VALUE again, the field under its own name.
std::vector<std::string> Given(const Parsed& values) {
  std::vector<std::string> out;
  // A string field carries its value in name and the other kinds carry theirs in num, so the kind
  // decides which one is read. Wisdom=-5 comes back as the same text through num and to_string,
  // which lets the tests compare plain strings.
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
  // Help and Version win over the rest of the line: "show 1 -h" is Help, and what became of its
  // operand 1 is left open here.
  if (c.command != Command::Help && c.command != Command::Version) {
    EXPECT_EQ(inv.format, c.format);
    EXPECT_EQ(Given(inv.values), c.assignments);
    EXPECT_TRUE(inv.values.refused.empty());
    EXPECT_EQ(inv.records, c.records);
  }
}

// The last argument turns each case's name into the suffix of its test name. GoogleTest wants
// those suffixes unique within the suite and made of letters, digits and underscores, so a new row
// needs a name of that form.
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
        ArgsCase{"FormatBeforeCommand",
                 {"--format=JSON", "list"},
                 Command::List,
                 {},
                 Format::Json,
                 {},
                 {}},
        ArgsCase{"DirNamedAsACommand",
                 {"--dir", "list", "check"},
                 Command::Check,
                 "list",
                 Format::Text,
                 {},
                 {}},
        ArgsCase{"DirNamedAsTheCommand",
                 {"--dir", "list", "list"},
                 Command::List,
                 "list",
                 Format::Text,
                 {},
                 {}},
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

// A line that must be refused, with the whole text of the error. The text is compared exactly, so
// a change of wording in the parser has to be made here as well.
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
  // fails the test through GoogleTest, so only a UsageError with the right text passes.
  try {
    Parse(GetParam().args);
    ADD_FAILURE() << "no usage error";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// The messages show how far the parser had come. Mistakes about --dir or a missing command stand
// alone, while a mistake in a command's own options starts with the command's name, even when the
// option stood before it: "--format=csv show 1" is refused as show's. Repeats count by option and
// not by value, so --dir=a twice is an error, and so is csv followed by CSV.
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
        BadCase{"FormatOfAnotherCommandBefore",
                {"--format=csv", "show", "1"},
                "show: unknown format 'csv' (text, json)"},
        BadCase{"OptionOfAnotherCommandBefore",
                {"--records", "1", "show", "2"},
                "show: unknown option '--records'"},
        BadCase{"OptionsWithoutCommand", {"--dir", "/m"}, "no command given"},
        BadCase{"UnknownCommandAfterOptions", {"--dir", "/m", "lsit"}, "unknown command 'lsit'"},
        BadCase{"NoSauceWithoutAnsi",
                {"list", "--no-sauce"},
                "list: --no-sauce goes with --format=ansi"},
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

// A bare vaskdb and a line of options alone are usage errors that show the
// usage; the bare one says nothing before it.
TEST(NoCommandTest, ShowsTheUsage) {
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, ""},
           {{"--dir=/m"}, "no command given"},
           {{"--", "--dir=/m"}, "unknown command '--dir=/m'"}}) {
    try {
      Parse(args);
      ADD_FAILURE() << "no usage error for " << args.size() << " arguments";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
      // The size of the line stands in for the expected flag: the lines of no argument and of one
      // argument must ask for the usage, and the line of two, which names an unknown command, must
      // not.
      EXPECT_EQ(e.usage(), args.size() < 2) << message;
    }
  }
}

// Everything a line says, for comparing two lines.
std::string Described(const Invocation& inv) {
  // Enums are written as their numbers and an absent optional as "-", so absent and zero stay
  // apart. The "!" after the format tells one that was asked for from the same format taken by
  // default. A field added to Invocation has to be added here too, or two lines that differ in it
  // would compare equal.
  std::string s = std::to_string(static_cast<int>(inv.command)) + " dir=" + inv.dir.value_or("-") +
                  " format=" + std::to_string(static_cast<int>(inv.format)) +
                  (inv.format_given ? "!" : "") + " records=";
  for (uint64_t n : inv.records) s += std::to_string(n) + ",";
  s += " values=";
  for (const std::string& v : Given(inv.values)) s += v + ",";
  // A closed range reads "2-9" and one without an end "5-", so a lost upper bound shows as a
  // difference.
  s += " range=" + (inv.range ? std::to_string(inv.range->first) + "-" +
                                    (inv.range->last ? std::to_string(*inv.range->last) : "")
                              : "-");
  s += " last=" + (inv.last_k ? std::to_string(*inv.last_k) : "-");
  s += " since=" + (inv.since_ms ? std::to_string(*inv.since_ms) : "-");
  s += " entries=";
  for (uint64_t n : inv.entries) s += std::to_string(n) + ",";
  s += " file=" + inv.file;
  // A letter appears for each switch that departs from its default. sauce is on by default, so its
  // letter n stands for off, the reverse of the other four.
  s += std::string(" flags=") + (inv.all ? "a" : "") + (inv.last_entry ? "l" : "") +
       (inv.yes ? "y" : "") + (inv.dry_run ? "d" : "") + (inv.sauce ? "" : "n");
  return s;
}

// One command line written in up to three orders. An empty among means that the case has no such
// form, and the test then skips that comparison.
struct PlaceCase {
  const char* name;
  std::vector<std::string> after;   // the options after the command
  std::vector<std::string> before;  // the same line, options first
  std::vector<std::string> among;   // the same line, options among the operands
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class OptionPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Each command's options mean the same before it, after it and among its
// operands.
TEST_P(OptionPlaceTest, MeansTheSameWhereverItStands) {
  // The line with its options last is the reference and the other orders are compared with its
  // description. The case therefore needs no expected values of its own; those are the business of
  // ArgsTest.
  const PlaceCase& c = GetParam();
  const std::string want = Described(Parse(c.after));
  EXPECT_EQ(Described(Parse(c.before)), want);
  if (!c.among.empty()) {
    EXPECT_EQ(Described(Parse(c.among)), want);
  }
}

// The List case changes more than the place: its second line also reorders the options, splits
// --format from its value and writes ANSI in capitals. Operands keep their order in each form,
// since a command's record number comes before its fields.
INSTANTIATE_TEST_SUITE_P(
    Commands, OptionPlaceTest,
    ::testing::Values(
        PlaceCase{"List",
                  {"list", "--records", "2-9", "--format=ansi", "--no-sauce"},
                  {"--no-sauce", "--records", "2-9", "--format", "ANSI", "list"},
                  {}},
        PlaceCase{"Show", {"show", "7", "--format", "json"}, {"--format", "json", "show", "7"}, {}},
        PlaceCase{"Export",
                  {"export", "--records=5-", "--format=csv", "--dir", "/m"},
                  {"--dir", "/m", "--records=5-", "--format=csv", "export"},
                  {}},
        PlaceCase{"Check", {"check", "--format=json"}, {"--format=json", "check"}, {}},
        PlaceCase{"Set",
                  {"set", "4", "Love=5", "Charm=2", "--dir", "/m"},
                  {"--dir", "/m", "set", "4", "Love=5", "Charm=2"},
                  {"set", "4", "Love=5", "--dir", "/m", "Charm=2"}},
        PlaceCase{"NewDay", {"newday", "--all"}, {"--all", "newday"}, {}},
        PlaceCase{"History",
                  {"history", "3", "--last", "4", "--since", "2026-01-02", "--format=json"},
                  {"--last", "4", "--since", "2026-01-02", "--format=json", "history", "3"},
                  {}},
        PlaceCase{"Undo", {"undo", "--last"}, {"--last", "undo"}, {}},
        PlaceCase{"UndoEntries",
                  {"undo", "3", "5", "--dir=/m"},
                  {"--dir=/m", "undo", "3", "5"},
                  {"undo", "3", "--dir=/m", "5"}},
        PlaceCase{
            "Backup", {"backup", "b.dat", "--dir", "/m"}, {"--dir", "/m", "backup", "b.dat"}, {}},
        PlaceCase{"Restore", {"restore", "b.dat", "--yes"}, {"--yes", "restore", "b.dat"}, {}},
        PlaceCase{"Import",
                  {"import", "e.csv", "--format=csv", "--dry-run"},
                  {"--format=csv", "--dry-run", "import", "e.csv"},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The completion's view of the commands is the parser's: each option it
// offers is taken, each format it offers is accepted, and its operands are
// the ones the command takes.
TEST(CommandSyntaxTest, WhatTheCompletionOffersIsAccepted) {
  // A value for each option that takes one, and what a flag needs beside it.
  const std::map<std::string, std::string> kValue = {
      {"--records", "2-3"}, {"--last", "2"}, {"--since", "2026-01-02"}};
  // --no-sauce is refused unless the format is ansi, so it can't be tried by itself like the other
  // flags.
  const std::map<std::string, std::string> kBeside = {{"--no-sauce", "--format=ansi"}};
  const std::vector<CommandSyntax> all = CommandSyntaxes();
  // A table that came back empty would let the loop below pass without trying anything, and would
  // leave front() at the end without an element.
  ASSERT_GE(all.size(), 6u);
  for (const CommandSyntax& c : all) {
    std::vector<std::string> base = {c.name};
    // Builds the shortest line the command accepts, to which the loops below add one option at a
    // time. The default covers the kinds of operand that are satisfied by a single number, such as
    // the 1 in "show 1".
    switch (c.operands) {
      case Operands::None:
        break;
      case Operands::RecordAndFields:
        base.insert(base.end(), {"1", "Love=1"});
        break;
      case Operands::File:
        base.push_back("FILE");
        break;
      default:
        base.push_back("1");
    }
    EXPECT_NO_THROW(Parse(base)) << c.name;
    for (const std::string& f : c.formats) {
      std::vector<std::string> args = base;
      args.push_back("--format=" + f);
      EXPECT_NO_THROW(Parse(args)) << c.name << " " << f;
    }
    // A flag of newday or undo stands in place of the numbers.
    const bool instead = c.operands == Operands::Records || c.operands == Operands::Entries;
    for (const std::string& flag : c.flags) {
      // For those commands the operands are dropped, which gives "newday --all" and not "newday 1
      // --all". The other commands keep their base line.
      std::vector<std::string> args = instead ? std::vector<std::string>{c.name} : base;
      args.push_back(flag);
      if (kBeside.count(flag)) args.push_back(kBeside.at(flag));
      EXPECT_NO_THROW(Parse(args)) << c.name << " " << flag;
    }
    for (const std::string& option : c.valued) {
      // An option new to the table stops the test here until kValue has a sample for it; without
      // this check the at() below would throw instead.
      ASSERT_TRUE(kValue.count(option)) << c.name << " " << option << ": give it a value here";
      std::vector<std::string> args = base;
      args.insert(args.end(), {option, kValue.at(option)});
      EXPECT_NO_THROW(Parse(args)) << c.name << " " << option;
      // Only the value is replaced, as in "history 1 --last x", and the operands stay good. The
      // refusal must therefore come from the option's value, so x has to remain invalid for each
      // option listed in kValue.
      args.back() = "x";
      EXPECT_THROW(Parse(args), UsageError) << c.name << " " << option << " x";
    }
  }
  EXPECT_EQ(all.front().name, "list");
  EXPECT_EQ(all.front().formats, (std::vector<std::string>{"text", "json", "csv", "ansi"}));
}

// The help and the manual page say each command as the table has it: the
// help's line of each command is its synopsis, and so is the manual page's
// list entry once its fonts are taken off.
std::string WithoutFonts(std::string line) {
  // Undoes the two escapes that the synopses use: a font change is dropped and an escaped hyphen
  // becomes a plain one, so \fBnewday\fR \-\-all gives "newday --all". Other backslashes are
  // copied as they are.
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'f') {
      // Two steps here and one from the loop pass over the backslash, the f and the font's letter.
      i += 2;  // \fB, \fI, \fR
      continue;
    }
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') ++i;
    plain += line[i];
  }
  return plain;
}

TEST(CommandSyntaxTest, HelpAndManualPageSayTheTablesSynopsis) {
  std::ifstream in(VASKDB_MANUAL_PAGE);
  ASSERT_TRUE(in) << VASKDB_MANUAL_PAGE;
  std::vector<std::string> entries;  // each line after a .TP, without its .B
  std::string line, previous;
  while (std::getline(in, line)) {
    // rfind with position 0 asks whether the line starts with the text. Both conditions are
    // needed, since a .B line elsewhere in the page is no list entry.
    if (previous == ".TP" && line.rfind(".B ", 0) == 0)
      entries.push_back(WithoutFonts(line.substr(3)));
    previous = line;
  }
  std::vector<std::string> help;
  std::istringstream lines(HelpText());
  while (std::getline(lines, line)) help.push_back(line);
  // One column short of 80, so that no line of the help fills or wraps on an 80-column terminal.
  for (const std::string& l : help) EXPECT_LE(l.size(), 79u) << l;

  // Never set back between commands, so a command that the help lists earlier than the table does
  // is not found again and at runs to the end.
  std::size_t at = 0;  // the help keeps the table's order
  for (const CommandSyntax& c : CommandSyntaxes()) {
    const std::string synopsis = CommandSynopsis(c);
    SCOPED_TRACE(synopsis);
    // The synopsis names every option and format the command takes.
    for (const auto* words : {&c.flags, &c.valued, &c.formats})
      for (const std::string& w : *words) EXPECT_NE(synopsis.find(w), std::string::npos) << w;
    // Exactly one: 0 means that the page lacks the command or words it differently, and 2 that it
    // is listed twice.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), synopsis), 1);
    while (at < help.size() && help[at].rfind("  " + synopsis, 0) != 0) ++at;
    // Must be fatal, because the next line indexes help with at.
    ASSERT_LT(at, help.size()) << "not in the help, or out of order";
    const std::string rest = help[at].substr(2 + synopsis.size());
    // After the synopsis comes either nothing or a gap of at least three blanks. A help line that
    // goes on with a further option after one blank would match as a prefix above but fails here.
    EXPECT_TRUE(rest.empty() || rest.rfind("   ", 0) == 0) << help[at];
  }
}

// A record or entry number: digits only, 1 or more, small enough that the
// record's offset fits a file.
TEST(ParseRecordNumberTest, DigitsFromOneToTheFilesReach) {
  // The last record whose offset an off_t holds.
  const uint64_t last = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 119;
  // Two limits are at work. Length: 19 digits are taken and 20 are refused even when the value is
  // 1, and a number of 19 digits can't overflow a uint64_t. Value: last is 77507328040796435, so
  // the 1 with eighteen zeros has an allowed length but is too large. The final case gives its
  // length explicitly, so that the zero byte is part of the string and counts as a character that
  // is no digit.
  const test_support::TestCase<std::string, std::optional<uint64_t>> cases[] = {
      {"1", 1},
      {"007", 7},
      {"4294967296", 4294967296u},
      {std::to_string(last), last},
      {std::to_string(last + 1), std::nullopt},
      {"0000000000000000001", 1},  // 19 digits
      {"00000000000000000001", std::nullopt},
      {"1000000000000000000", std::nullopt},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_CASE(ParseRecordNumber(c.input), c);
}

}  // namespace
}  // namespace vaskdb
