// The command line of vaskdb: `vaskdb [--dir DIR] COMMAND ...`.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vaskdb/encoding.h"
#include "vaskdb/values.h"

namespace vaskdb {

// A bad command line: one line on standard error and exit code 2; with
// `usage`, the usage after it (an empty line then says nothing before it).
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what, bool usage = false)
      : std::runtime_error(what), usage_(usage) {}
  bool usage() const { return usage_; }

 private:
  bool usage_;
};

enum class Command : uint8_t {
  Help,
  Version,
  List,
  Show,
  Export,
  Check,
  Set,
  NewDay,
  History,
  Undo,
  Backup,
  Restore,
  Import,
};
enum class Format : uint8_t { Text, Json, Csv, Ansi };

// The command line as a checked request: everything that can be judged
// without the database has been, so a mistake is told before the database is
// looked for.
struct Invocation {
  std::optional<std::string> dir;  // --dir; otherwise KORVALIN.CFG says
  Command command = Command::Help;
  Format format = Format::Text;
  std::vector<uint64_t> records;  // 1-based, as given
  // set: each FIELD=VALUE checked against its field, in the order given;
  // names converted from the terminal's encoding `enc` to CP437.
  Parsed values;
  bool all = false;  // newday --all
  bool format_given = false;
  // list, export --records: the first and last record, 1-based; `last`
  // unset for "A-", to the end of the file.
  struct Range {
    uint64_t first = 1;
    std::optional<uint64_t> last;
  };
  std::optional<Range> range;
  std::optional<uint64_t> last_k;   // history, undo --last K
  std::optional<int64_t> since_ms;  // history --since TIME
  bool last_entry = false;          // undo --last
  std::vector<uint64_t> entries;    // undo: sequence numbers
  std::string file;                 // backup, restore, import
  bool yes = false;                 // restore --yes
  bool dry_run = false;             // import --dry-run
  bool sauce = true;                // list --format=ansi: without --no-sauce
};

// The arguments after the program's name. Throws UsageError.
Invocation ParseArgs(const std::vector<std::string>& args, const Encoding& enc);
// --help or --version, when the line asks for one: they answer whatever else
// it holds, in ASCII, without the locale or the database.
std::optional<Command> AnsweredAlone(const std::vector<std::string>& args);

// A record number as the screen shows it: 1 or more, decimal digits only.
std::optional<uint64_t> ParseRecordNumber(const std::string& s);

// "A-B", "N" or "A-", records counted from 1.
std::optional<Invocation::Range> ParseRange(const std::string& s);

// What `vaskdb --help` prints: its commands from the command table.
const std::string& HelpText();
// What `vaskdb --version` prints.
std::string VersionText();

// What a command's operands are.
enum class Operands : uint8_t {
  None,
  Record,           // one record number (history: at most one)
  RecordAndFields,  // set: a record number, then FIELD=VALUE ...
  Records,          // record numbers
  Entries,          // the journal's entry numbers
  File,             // one file's name
};

// A command as the shell completion offers it: its name, the formats its
// --format takes (the default first), its options without a value and with
// one (besides --dir and --format), and its operands.
struct CommandSyntax {
  std::string name;
  std::vector<std::string> formats;
  std::vector<std::string> flags;
  std::vector<std::string> valued;
  Operands operands;
};
std::vector<CommandSyntax> CommandSyntaxes();
// A command's line in the help and in the manual page's list of commands:
// its operands, its options and their values.
std::string CommandSynopsis(const CommandSyntax& c);

}  // namespace vaskdb
