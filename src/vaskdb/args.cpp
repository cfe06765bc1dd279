#include "vaskdb/args.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "korvalin/version.h"
#include "playerdb/journal.h"
#include "playerdb/record.h"
#include "runtime/cp437.h"
#include "runtime/number.h"
#include "runtime/pstring.h"

namespace vaskdb {

namespace {

// An option of a command's own and the word for its value in the help; a
// flag's value word is in brackets when the value may be left out.
struct OptionDef {
  std::string_view name;
  std::string_view value = {};
};

struct CommandDef {
  const char* name;
  Command command;
  // The formats it takes, the first being its default; none for a command
  // without --format.
  std::vector<Format> formats;
  // The options of its own that take no value; the parse below says what
  // each means. Those of a command of record or entry numbers stand in
  // place of the numbers.
  std::vector<OptionDef> flags;
  // The options of its own that take a value, as `--name=VALUE` or
  // `--name VALUE`; TakeValueOption reads each.
  std::vector<OptionDef> valued;
  Operands operands;
  // The operands as the help writes them.
  const char* operand_words;
  // The heading of the help's group that this command starts, if it does.
  const char* heading;
  // What the help says of it, one line of the help per line.
  const char* help;
};

const std::array<CommandDef, 11>& Commands() {
  static const std::array<CommandDef, 11> kCommands = {{
      {"list",
       Command::List,
       {Format::Text, Format::Json, Format::Csv, Format::Ansi},
       {{"--no-sauce"}},
       {{"--records", "A-B|N|A-"}},
       Operands::None,
       "",
       "Reading commands (they open the database read-only):",
       "one line per record: number, real name, LORD name.\n"
       "text: names without colour codes, in the terminal's\n"
       "encoding; ansi: a bulletin for callers, CP437 with the\n"
       "colours as ANSI.SYS shows them, CR LF, ending with Ctrl-Z\n"
       "and a SAUCE record (not with --no-sauce)"},
      {"show",
       Command::Show,
       {Format::Text, Format::Json},
       {},
       {},
       Operands::Record,
       "N",
       nullptr,
       "every field of record N; text as on the record screen"},
      {"export",
       Command::Export,
       {Format::Json, Format::Csv},
       {},
       {{"--records", "A-B|N|A-"}},
       Operands::None,
       "",
       nullptr,
       "every record with every field (UTF-8, colour codes as stored)"},
      {"check",
       Command::Check,
       {Format::Text, Format::Json},
       {},
       {},
       Operands::None,
       "",
       nullptr,
       "reports each length, limit, flag and partial-record\n"
       "problem; json: one object a line (record, field, value,\n"
       "problem)"},
      {"set",
       Command::Set,
       {},
       {},
       {},
       Operands::RecordAndFields,
       "N FIELD=VALUE [FIELD=VALUE ...]",
       "Changing commands:",
       "changes fields of record N in one lock hold; FIELD in any\n"
       "letter case; each VALUE must pass the editor's check for\n"
       "that field (numbers within limits, no plus sign, names\n"
       "within capacity and in CP437, flags 0/1/yes/no), before\n"
       "the database is looked for; PlayNum is display-only"},
      {"newday",
       Command::NewDay,
       {},
       {{"--all"}},
       {},
       Operands::Records,
       "N [N ...]",
       nullptr,
       "New Day For Player (key *), printing what it reset;\n"
       "nothing is written if any N is not in the database"},
      {"history",
       Command::History,
       {Format::Text, Format::Json},
       {},
       {{"--last", "K"}, {"--since", "TIME"}},
       Operands::Record,
       "[N]",
       "The journal: every change either program makes is one line of EXPTRADE.JNL\n"
       "beside the database (JSON Lines; past 8 MB it becomes EXPTRADE.JN1, the\n"
       "older parts moving back to EXPTRADE.JN9).",
       "the changes, newest last, of every record or of record N;\n"
       "TIME in UTC: YYYY-MM-DD[THH:MM[:SS]]"},
      {"undo",
       Command::Undo,
       {},
       {{"--last", "[K]"}},
       {},
       Operands::Entries,
       "ENTRY [ENTRY ...]",
       nullptr,
       "puts back each field's old value where the file still\n"
       "holds the entry's new one, newest entry first; --last:\n"
       "the K (1) newest changes not yet undone; exit 1 when a\n"
       "field was left or an entry refused"},
      {"backup",
       Command::Backup,
       {},
       {},
       {},
       Operands::File,
       "FILE",
       nullptr,
       "copies the database to FILE in one lock hold (through a\n"
       "temporary file beside FILE)"},
      {"restore",
       Command::Restore,
       {},
       {{"--yes"}},
       {},
       Operands::File,
       "FILE",
       nullptr,
       "without --yes shows what would change (exit 1 if anything\n"
       "would); with it writes the records that differ"},
      {"import",
       Command::Import,
       {Format::Json, Format::Csv},
       {{"--dry-run"}},
       {},
       Operands::File,
       "FILE",
       nullptr,
       "takes an export back: only fields present and changed are\n"
       "written; nothing is written if any value is refused"},
  }};
  return kCommands;
}

bool HasOption(const std::vector<OptionDef>& options, std::string_view name) {
  return std::any_of(options.begin(), options.end(),
                     [&](const OptionDef& o) { return o.name == name; });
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
  return "'" + runtime::NameForMessage(s) + "'";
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
    if (!runtime::SameIgnoringCase(value, n.name)) continue;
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
        const std::optional<uint64_t> k = ParseRecordNumber(value);
        if (!k)
          throw UsageError("history: --last takes a count of 1 or more, not " + Quoted(value));
        inv.last_k = k;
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
      inv.last_k = ParseRecordNumber(value);
      if (!inv.last_k)
        throw UsageError("undo: --last takes a count of 1 or more, not " + Quoted(value));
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

std::optional<Invocation::Range> ParseRange(const std::string& s) {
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

Invocation ParseArgs(const std::vector<std::string>& args, const Encoding& enc) {
  Invocation inv;
  // The options go before, after or among the command and its operands,
  // until `--`; --dir belongs to every command, the others to their command.
  const auto [def, at] = FindCommand(args);
  // --help and --version answer whatever else the line holds, up to `--`;
  // an option's value is no option.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") return inv;  // Command::Help
    if (a == "--version") {
      inv.command = Command::Version;
      return inv;
    }
    if (TakesValue(def, a)) ++i;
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
          inv.last_k = ParseRecordNumber(args[++i]);
          if (!inv.last_k)
            throw UsageError("undo: --last takes a count of 1 or more, not " + Quoted(args[i]));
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

std::vector<CommandSyntax> CommandSyntaxes() {
  std::vector<CommandSyntax> all;
  for (const CommandDef& d : Commands()) {
    CommandSyntax c{d.name, {}, {}, {}, d.operands};
    for (Format f : d.formats) c.formats.emplace_back(NameOf(f));
    for (const OptionDef& flag : d.flags) c.flags.emplace_back(flag.name);
    for (const OptionDef& option : d.valued) c.valued.emplace_back(option.name);
    all.push_back(std::move(c));
  }
  return all;
}

std::string VersionText() {
  return std::string("vaskdb (KORVALIN) ") + KORVALIN_VERSION +
         "\n"
         "Copyright (C) 2026 The KORVALIN developers\n"
         "License: MIT.\n";
}

std::string CommandSynopsis(const CommandSyntax& c) {
  for (const CommandDef& d : Commands()) {
    if (d.name != c.name) continue;
    std::string s = d.name;
    if (*d.operand_words != '\0') s += std::string(" ") + d.operand_words;
    for (const OptionDef& o : d.valued)
      s += " [" + std::string(o.name) + " " + std::string(o.value) + "]";
    if (!d.formats.empty()) {
      s += " [--format=";
      for (std::size_t i = 0; i < d.formats.size(); ++i)
        s += std::string(i == 0 ? "" : "|") + NameOf(d.formats[i]);
      s += "]";
    }
    const bool instead = d.operands == Operands::Records || d.operands == Operands::Entries;
    for (const OptionDef& o : d.flags) {
      const std::string flag =
          std::string(o.name) + (o.value.empty() ? "" : " ") + std::string(o.value);
      s += instead ? " | " + s.substr(0, s.find(' ')) + " " + flag : " [" + flag + "]";
    }
    return s;
  }
  return "";
}

const std::string& HelpText() {
  // The synopsis and the help of each command from the table, the help
  // indented below it, or beside it when the synopsis is short.
  static const std::string kText = [] {
    constexpr std::size_t kIndent = 18;
    std::string text = R"(Usage: vaskdb [--dir DIR] COMMAND ...
       vaskdb --help | --version
The Vask Shop's player database (EXPTRADE.DAT) from the shell, under the
lock convention of the game and of korvalin. Records count from 1.

DIR is the module directory; without --dir it is read from KORVALIN.CFG in
the current directory, as korvalin reads it. A command's options may come
before it, after it or among its operands; `--` ends them. A format is
named in any letter case. -h, --help prints this text, --version the
version; without a command it goes to standard error (exit 2).
)";
    const std::vector<CommandSyntax> syntaxes = CommandSyntaxes();
    for (std::size_t i = 0; i < syntaxes.size(); ++i) {
      const CommandDef& d = Commands()[i];
      if (d.heading != nullptr) text += std::string("\n") + d.heading + "\n";
      const std::string synopsis = "  " + CommandSynopsis(syntaxes[i]);
      text += synopsis;
      if (synopsis.size() + 2 <= kIndent)
        text += std::string(kIndent - synopsis.size(), ' ');
      else
        text += "\n" + std::string(kIndent, ' ');
      for (const char* c = d.help; *c != '\0'; ++c)
        text += *c == '\n' ? "\n" + std::string(kIndent, ' ') : std::string(1, *c);
      text += "\n";
    }
    return text + R"(
Exit codes: 0 done; 1 a value refused, or check found a problem; 2 a usage
error, or no database; otherwise the editor's run-time error numbers.
See vaskdb(1).
)";
  }();
  return kText;
}

}  // namespace vaskdb
