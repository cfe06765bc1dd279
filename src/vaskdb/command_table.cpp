/*
 * Keeps one table row per command and derives from it the syntax descriptions, the synopsis lines
 * and the help text. Each row gives a command's formats, flags, valued options, operands and help
 * words. CommandSyntaxes copies the rows into plain lists in table order, CommandSynopsis finds a
 * row again by name, and HelpText walks the two side by side by index. The table and the help are
 * static locals, built at their first use and unchanged after that.
 */
#include "command_table.h"

#include <algorithm>
#include <string>

#include "korvalin/version.h"

namespace vaskdb {

// The array's size is part of its type here and in the header, so a new command means changing
// both. Too many rows do not compile, but too few leave value-initialised ones at the end whose
// null name would reach std::string in CommandSynopsis.
const std::array<CommandDef, 11>& Commands() {
  // Rows are filled by position, in the order of CommandDef's fields. A command without operands
  // has "" as its operand words, never null, because CommandSynopsis reads their first character;
  // a null heading means the command stays in the group above it.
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

// Compares the bare name exactly, letter case included, so a value joined on with '=' must be
// split off first. The caller picks the list: `--last` is a valued option of history but a flag of
// undo.
bool HasOption(const std::vector<OptionDef>& options, std::string_view name) {
  return std::any_of(options.begin(), options.end(),
                     [&](const OptionDef& o) { return o.name == name; });
}

// Returns the table's own string, which lives as long as the program; a format without a row gives
// "", not null.
const char* NameOf(Format f) {
  for (const FormatName& n : kFormatNames)
    if (n.format == f) return n.name;
  return "";
}

// The result has one entry per row, in the same order; HelpText relies on this when it uses one
// index for both.
std::vector<CommandSyntax> CommandSyntaxes() {
  std::vector<CommandSyntax> all;
  for (const CommandDef& d : Commands()) {
    // Filled by position: the three empty lists are formats, flags and valued options, which the
    // loops below fill with names alone, without the value words.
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

// Puts the parts in a fixed order: name, operands, valued options, formats, flags. The row for
// list gives "list [--records A-B|N|A-] [--format=text|json|csv|ansi] [--no-sauce]". A name that
// is not in the table gives an empty string.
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
    // Where the operands are record or entry numbers, a flag replaces them, so it is written as a
    // second form of the command and not as an optional addition.
    const bool instead = d.operands == Operands::Records || d.operands == Operands::Entries;
    for (const OptionDef& o : d.flags) {
      const std::string flag =
          std::string(o.name) + (o.value.empty() ? "" : " ") + std::string(o.value);
      // The text up to the first blank is the command's name, repeated for the second form:
      // "newday N [N ...] | newday --all". For undo the flag brings its own brackets: "undo ENTRY
      // [ENTRY ...] | undo --last [K]".
      s += instead ? " | " + s.substr(0, s.find(' ')) + " " + flag : " [" + flag + "]";
    }
    return s;
  }
  return "";
}

// Built once, at the first call, and returned by reference, so callers may keep the reference.
const std::string& HelpText() {
  // The synopsis and the help of each command from the table, the help
  // indented below it, or beside it when the synopsis is short.
  static const std::string kText = [] {
    // The column where the help words start, counted from the left edge and including the two
    // blanks before a synopsis.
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
    // The same index must mean the same command in both lists: the synopsis comes from one, the
    // heading and help from the other.
    for (std::size_t i = 0; i < syntaxes.size(); ++i) {
      const CommandDef& d = Commands()[i];
      if (d.heading != nullptr) text += std::string("\n") + d.heading + "\n";
      const std::string synopsis = "  " + CommandSynopsis(syntaxes[i]);
      text += synopsis;
      // At least two blanks must separate the synopsis from its help. "  backup FILE" has 13
      // characters, so 5 blanks follow and the help starts on the same line; a synopsis of 17 or
      // more sends it to the next line.
      if (synopsis.size() + 2 <= kIndent)
        text += std::string(kIndent - synopsis.size(), ' ');
      else
        text += "\n" + std::string(kIndent, ' ');
      // Each line break inside the help is followed by the indent. A help text therefore has no
      // line break at its end: that would leave a line of blanks, as the loop adds the final one
      // itself.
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
