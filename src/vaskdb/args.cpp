#include "vaskdb/args.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "command_table.h"
#include "playerdb/journal.h"
#include "playerdb/record.h"
#include "runtime/cp437.h"
#include "runtime/number.h"
#include "runtime/pstring.h"

namespace vaskdb {

namespace {

// An argument as the editor would show it: nothing in it acts on the
// terminal the message goes to.
std::string Quoted(std::string_view s) {
  return "'" + runtime::NameForMessage(s) + "'";
}

// The count of `--last K`, history's and undo's alike.
uint64_t LastCount(const std::string& command, const std::string& value) {
  const std::optional<uint64_t> k = ParseRecordNumber(value);
  if (!k) throw UsageError(command + ": --last takes a count of 1 or more, not " + Quoted(value));
  return *k;
}

// Takes the value of an option given as `--name=VALUE` or `--name VALUE`.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::string& value) {
  const std::string_view a = args[i];
  // The two-word form takes the next argument as it stands, even one that begins with a dash:
  // `--dir --all` gives the value `--all`. The index is left on the value, so the caller's loop
  // steps past it.
  if (a == name) {
    if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
    value = args[++i];
    return true;
  }
  // The character right after the name must be `=`, so `--dirs=x` is not mistaken for `--dir`. An
  // empty value, as in `--dir=`, is handed back as found, and the caller decides whether it will
  // do.
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    value = std::string(a.substr(name.size() + 1));
    return true;
  }
  // Neither the index nor the value has been touched here, so a caller may try one option name
  // after another on the same argument.
  return false;
}

Format ParseFormat(const CommandDef& def, const std::string& value) {
  for (const FormatName& n : kFormatNames) {
    if (!runtime::SameIgnoringCase(value, n.name)) continue;
    for (Format f : def.formats)
      if (f == n.format) return f;
  }
  std::string known;
  for (Format f : def.formats) known += std::string(known.empty() ? "" : ", ") + NameOf(f);
  throw UsageError(std::string(def.name) + ": unknown format " + Quoted(value) + " (" + known +
                   ")");
}

// The number stays as typed, counting from 1; the commands subtract 1 when they address the
// database.
uint64_t RecordArg(const CommandDef& def, const std::string& s) {
  if (auto n = ParseRecordNumber(s)) return *n;
  throw UsageError(std::string(def.name) + ": " + Quoted(s) +
                   " is no record number (1 is the first record)");
}

// The options with a value of the ranges and of history; false when
// args[i] is none of them.
bool TakeValueOption(const CommandDef& def, const std::vector<std::string>& args, std::size_t& i,
                     Invocation& inv) {
  const std::string name = def.name;
  std::string value;
  switch (def.command) {
    case Command::List:
    case Command::Export:
      if (!TakeOption(args, i, "--records", value)) return false;
      if (inv.range) throw UsageError(name + ": --records given twice");
      inv.range = ParseRange(value);
      if (!inv.range)
        throw UsageError(name + ": --records takes A-B, N or A- (1 is the first record), not " +
                         Quoted(value));
      return true;
    case Command::History:
      if (TakeOption(args, i, "--last", value)) {
        inv.last_k = LastCount("history", value);
        return true;
      }
      if (TakeOption(args, i, "--since", value)) {
        inv.since_ms = playerdb::ParseTime(value);
        if (!inv.since_ms)
          throw UsageError("history: --since takes a UTC time as YYYY-MM-DD[THH:MM[:SS]], not " +
                           Quoted(value));
        return true;
      }
      return false;
    case Command::Undo:
      // `--last K` is taken with the flag; this is its `--last=K`.
      if (args[i].rfind("--last=", 0) != 0 || !TakeOption(args, i, "--last", value)) return false;
      inv.last_entry = true;
      inv.last_k = LastCount("undo", value);
      return true;
    default:
      return false;
  }
}

// Whether option `a`, written without `=`, takes the next argument as its
// value: for `def`, or with none for any command.
bool TakesValue(const CommandDef* def, std::string_view a) {
  if (a == "--dir") return true;
  if (def == nullptr)
    return std::any_of(Commands().begin(), Commands().end(),
                       [&](const CommandDef& d) { return TakesValue(&d, a); });
  if (a == "--format") return !def->formats.empty();
  return HasOption(def->valued, a);
}

// The first argument that is neither an option nor the value of one of
// `def`'s options; args.size() when there is none.
std::size_t FirstWord(const std::vector<std::string>& args, const CommandDef* def) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") return i + 1;
    if (a.size() < 2 || a[0] != '-') return i;
    if (TakesValue(def, a)) ++i;
  }
  return args.size();
}

// The command and where it stands: the first argument that is the name of
// a command and not the value of one of that command's options, so that
// its options may come before it. Null and args.size() when there is none.
// `--dir list list` lists the module directory "list".
std::pair<const CommandDef*, std::size_t> FindCommand(const std::vector<std::string>& args) {
  for (const CommandDef& d : Commands()) {
    const std::size_t at = FirstWord(args, &d);
    if (at < args.size() && args[at] == d.name) return {&d, at};
  }
  // Read as any command would, so that an option the command does not take
  // is told as that command's.
  const std::size_t at = FirstWord(args, nullptr);
  for (const CommandDef& d : Commands())
    if (at < args.size() && args[at] == d.name) return {&d, at};
  return {nullptr, args.size()};
}

}  // namespace

// Reads A-B, N or A-, with both ends included. "3-7" gives first 3 and last 7, "5" gives 5 for
// both, and "5-" leaves the last unset, which means up to the end of the database.
std::optional<Invocation::Range> ParseRange(const std::string& s) {
  // The first dash splits the text. "-5" fails because the part before the dash is empty, and
  // "1-2-3" because "2-3" is no number.
  const std::size_t dash = s.find('-');
  Invocation::Range r;
  if (dash == std::string::npos) {
    const std::optional<uint64_t> n = ParseRecordNumber(s);
    if (!n) return std::nullopt;
    r.first = *n;
    r.last = *n;
    return r;
  }
  const std::optional<uint64_t> a = ParseRecordNumber(s.substr(0, dash));
  if (!a) return std::nullopt;
  r.first = *a;
  if (dash + 1 == s.size()) return r;
  const std::optional<uint64_t> b = ParseRecordNumber(s.substr(dash + 1));
  // "4-4" is a range of one record; "7-3" is refused rather than turned round.
  if (!b || *b < *a) return std::nullopt;
  r.last = b;
  return r;
}

std::optional<uint64_t> ParseRecordNumber(const std::string& s) {
  // Digits only, up to 19 of them: the number rule's 18, and in front of
  // them at most a zero, since a 19th digit of any other kind is too many.
  if (s.empty() || s.size() > 19 || s[0] == '-') return std::nullopt;
  std::string_view digits = s;
  if (digits.size() == 19) {
    if (digits[0] != '0') return std::nullopt;
    digits.remove_prefix(1);
  }
  const std::optional<int64_t> n = runtime::TypedNumber(digits);
  // Record offsets must stay within a file's reach.
  if (!n || *n <= 0 ||
      static_cast<uint64_t>(*n) >
          static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / playerdb::kRecordSize)
    return std::nullopt;
  return static_cast<uint64_t>(*n);
}

namespace {

// AnsweredAlone, for the command `def` the line names.
std::optional<Command> AnsweredAlone(const std::vector<std::string>& args, const CommandDef* def) {
  // Up to `--`; an option's value is no option.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") return Command::Help;
    if (a == "--version") return Command::Version;
    if (TakesValue(def, a)) ++i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Command> AnsweredAlone(const std::vector<std::string>& args) {
  return AnsweredAlone(args, FindCommand(args).first);
}

Invocation ParseArgs(const std::vector<std::string>& args, const Encoding& enc) {
  Invocation inv;
  // The options go before, after or among the command and its operands,
  // until `--`; --dir belongs to every command, the others to their command.
  const auto [def, at] = FindCommand(args);
  if (const std::optional<Command> alone = AnsweredAlone(args, def)) {
    inv.command = *alone;
    return inv;
  }
  if (args.empty()) throw UsageError("", true);

  if (def != nullptr) {
    inv.command = def->command;
    if (!def->formats.empty()) inv.format = def->formats.front();
  }
  std::vector<std::string> operands;
  bool format_given = false, options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == at) continue;
    const std::string& a = args[i];
    const std::string where = def != nullptr ? std::string(def->name) + ": " : "";
    std::string value;
    if (!options_ended) {
      if (a == "--") {
        options_ended = true;
        continue;
      }
      if (TakeOption(args, i, "--dir", value)) {
        // A second one would silently win over the first.
        if (inv.dir) throw UsageError("--dir given twice");
        if (value.empty()) throw UsageError("--dir needs a directory");
        inv.dir = value;
        continue;
      }
      if (def != nullptr && !def->formats.empty() && TakeOption(args, i, "--format", value)) {
        if (format_given) throw UsageError(where + "--format given twice");
        inv.format = ParseFormat(*def, value);
        format_given = true;
        inv.format_given = true;
        continue;
      }
      if (def != nullptr && HasOption(def->flags, a)) {
        inv.all = inv.all || a == "--all";
        inv.last_entry = inv.last_entry || a == "--last";
        // undo's --last may be followed by a count: the K newest changes.
        if (a == "--last" && i + 1 < args.size() && !args[i + 1].empty() &&
            args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
          inv.last_k = LastCount("undo", args[++i]);
        }
        inv.yes = inv.yes || a == "--yes";
        inv.dry_run = inv.dry_run || a == "--dry-run";
        inv.sauce = inv.sauce && a != "--no-sauce";
        continue;
      }
      if (def != nullptr && TakeValueOption(*def, args, i, inv)) continue;
      // Before the command any dash starts an option; after it one dash may
      // start an operand.
      if (a.size() > 1 && a[0] == '-' && (i < at || a[1] == '-'))
        throw UsageError(where + "unknown option " + Quoted(a));
    }
    if (def == nullptr) throw UsageError("unknown command " + Quoted(a));
    operands.push_back(a);
  }
  if (def == nullptr) throw UsageError("no command given", true);

  const std::string name = def->name;
  switch (def->command) {
    case Command::List:
    case Command::Export:
    case Command::Check:
      if (!operands.empty()) throw UsageError(name + ": unexpected " + Quoted(operands[0]));
      if (!inv.sauce && inv.format != Format::Ansi)
        throw UsageError(name + ": --no-sauce goes with --format=ansi");
      break;
    case Command::Show:
      if (operands.size() != 1) throw UsageError("show: give one record number");
      inv.records.push_back(RecordArg(*def, operands[0]));
      break;
    case Command::Set:
      if (operands.size() < 2) throw UsageError("set: give a record number and FIELD=VALUE");
      inv.records.push_back(RecordArg(*def, operands[0]));
      inv.values =
          ParseAssignments(std::vector<std::string>(operands.begin() + 1, operands.end()), enc);
      break;
    case Command::NewDay:
      if (inv.all && !operands.empty())
        throw UsageError("newday: give record numbers or --all, not both");
      if (!inv.all && operands.empty()) throw UsageError("newday: give record numbers or --all");
      for (const std::string& s : operands) inv.records.push_back(RecordArg(*def, s));
      break;
    case Command::History:
      if (operands.size() > 1) throw UsageError("history: give at most one record number");
      if (!operands.empty()) inv.records.push_back(RecordArg(*def, operands[0]));
      break;
    case Command::Undo:
      if (inv.last_entry && !operands.empty())
        throw UsageError("undo: give entry numbers or --last, not both");
      if (!inv.last_entry && operands.empty())
        throw UsageError("undo: give entry numbers or --last");
      for (const std::string& s : operands) {
        const std::optional<uint64_t> n = ParseRecordNumber(s);
        if (!n) throw UsageError("undo: " + Quoted(s) + " is no entry number (see vaskdb history)");
        inv.entries.push_back(*n);
      }
      break;
    case Command::Backup:
    case Command::Restore:
    case Command::Import:
      if (operands.size() != 1 || operands[0].empty()) throw UsageError(name + ": give one file");
      inv.file = operands[0];
      break;
    case Command::Help:
    case Command::Version:
      break;
  }
  return inv;
}

}  // namespace vaskdb
