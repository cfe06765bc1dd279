#include "vaskdb/args.h"

#include <array>
#include <limits>
#include <string_view>

#include "playerdb/record.h"
#include "ui/cp437.h"

namespace vaskdb {

namespace {

struct CommandDef {
  const char* name;
  Command command;
  // The formats it takes, the first being its default; none for a command
  // without --format.
  std::vector<Format> formats;
};

const std::array<CommandDef, 6>& Commands() {
  static const std::array<CommandDef, 6> kCommands = {{
      {"list", Command::List, {Format::Text, Format::Json, Format::Csv, Format::Ansi}},
      {"show", Command::Show, {Format::Text, Format::Json}},
      {"export", Command::Export, {Format::Json, Format::Csv}},
      {"check", Command::Check, {}},
      {"set", Command::Set, {}},
      {"newday", Command::NewDay, {}},
  }};
  return kCommands;
}

struct FormatName {
  const char* name;
  Format format;
};
constexpr FormatName kFormatNames[] = {
    {"text", Format::Text}, {"json", Format::Json}, {"csv", Format::Csv}, {"ansi", Format::Ansi}};

const char* NameOf(Format f) {
  for (const FormatName& n : kFormatNames)
    if (n.format == f) return n.name;
  return "";
}

// An argument as the editor would show it: nothing in it acts on the
// terminal the message goes to.
std::string Quoted(std::string_view s) {
  return "'" + ui::NameForMessage(s) + "'";
}

// Takes the value of an option given as `--name=VALUE` or `--name VALUE`.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::string& value) {
  const std::string_view a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
    value = args[++i];
    return true;
  }
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    value = std::string(a.substr(name.size() + 1));
    return true;
  }
  return false;
}

Format ParseFormat(const CommandDef& def, const std::string& value) {
  for (const FormatName& n : kFormatNames) {
    if (value != n.name) continue;
    for (Format f : def.formats)
      if (f == n.format) return f;
  }
  std::string known;
  for (Format f : def.formats) known += std::string(known.empty() ? "" : ", ") + NameOf(f);
  throw UsageError(std::string(def.name) + ": unknown format " + Quoted(value) + " (" + known +
                   ")");
}

uint64_t RecordArg(const CommandDef& def, const std::string& s) {
  if (auto n = ParseRecordNumber(s)) return *n;
  throw UsageError(std::string(def.name) + ": " + Quoted(s) +
                   " is no record number (1 is the first record)");
}

}  // namespace

std::optional<uint64_t> ParseRecordNumber(const std::string& s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  // Record offsets must stay within a file's reach.
  if (n == 0 ||
      n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / playerdb::kRecordSize)
    return std::nullopt;
  return n;
}

Invocation ParseArgs(const std::vector<std::string>& args) {
  Invocation inv;
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return inv;  // Command::Help

  std::size_t i = 0;
  const CommandDef* def = nullptr;
  for (; i < args.size() && def == nullptr; ++i) {
    std::string value;
    if (TakeOption(args, i, "--dir", value)) {
      if (value.empty()) throw UsageError("--dir needs a directory");
      inv.dir = value;
      continue;
    }
    for (const CommandDef& d : Commands())
      if (args[i] == d.name) def = &d;
    if (def == nullptr) {
      if (!args[i].empty() && args[i][0] == '-')
        throw UsageError("unknown option " + Quoted(args[i]));
      throw UsageError("unknown command " + Quoted(args[i]));
    }
  }
  if (def == nullptr) throw UsageError("no command given");
  inv.command = def->command;
  if (!def->formats.empty()) inv.format = def->formats.front();

  std::vector<std::string> operands;
  bool format_given = false;
  for (; i < args.size(); ++i) {
    std::string value;
    if (!def->formats.empty() && TakeOption(args, i, "--format", value)) {
      if (format_given) throw UsageError(std::string(def->name) + ": --format given twice");
      inv.format = ParseFormat(*def, value);
      format_given = true;
    } else if (def->command == Command::NewDay && args[i] == "--all") {
      inv.all = true;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      throw UsageError(std::string(def->name) + ": unknown option " + Quoted(args[i]));
    } else {
      operands.push_back(args[i]);
    }
  }

  const std::string name = def->name;
  switch (def->command) {
    case Command::List:
    case Command::Export:
    case Command::Check:
      if (!operands.empty()) throw UsageError(name + ": unexpected " + Quoted(operands[0]));
      break;
    case Command::Show:
      if (operands.size() != 1) throw UsageError("show: give one record number");
      inv.records.push_back(RecordArg(*def, operands[0]));
      break;
    case Command::Set:
      if (operands.size() < 2) throw UsageError("set: give a record number and FIELD=VALUE");
      inv.records.push_back(RecordArg(*def, operands[0]));
      inv.assignments.assign(operands.begin() + 1, operands.end());
      break;
    case Command::NewDay:
      if (inv.all && !operands.empty())
        throw UsageError("newday: give record numbers or --all, not both");
      if (!inv.all && operands.empty()) throw UsageError("newday: give record numbers or --all");
      for (const std::string& s : operands) inv.records.push_back(RecordArg(*def, s));
      break;
    case Command::Help:
      break;
  }
  return inv;
}

const char* HelpText() {
  return R"(Usage: vaskdb [--dir DIR] COMMAND ...
The Vask Shop's player database (EXPTRADE.DAT) from the shell, under the
lock convention of the game and of korvalin. Records count from 1.

DIR is the module directory; without --dir it is read from KORVALIN.CFG in
the current directory, as korvalin reads it.

Reading commands (they open the database read-only):
  list [--format=text|json|csv|ansi]
                  one line per record: number, real name, LORD name.
                  text: names without colour codes, in the terminal's
                  encoding; ansi: CP437 with the colour codes as ANSI colours
  show N [--format=text|json]
                  every field of record N; text as on the record screen
  export [--format=json|csv]
                  every record with every field (UTF-8, colour codes as stored)
  check           reports each length, limit, flag and partial-record problem

Changing commands:
  set N FIELD=VALUE [FIELD=VALUE ...]
                  changes fields of record N in one lock hold; FIELD in any
                  letter case; each VALUE must pass the editor's check for
                  that field (numbers within limits, names within capacity
                  and in CP437, flags 0/1/yes/no); PlayNum is display-only
  newday N [N ...] | newday --all
                  New Day For Player (key *), printing what it reset;
                  nothing is written if any N is not in the database

Exit codes: 0 done; 1 a value refused, or check found a problem; 2 a usage
error, or no database; otherwise the editor's run-time error numbers.
See vaskdb(1).
)";
}

}  // namespace vaskdb
