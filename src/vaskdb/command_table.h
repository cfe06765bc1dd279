// vaskdb's command table, which the parser reads and from which the help
// and the shell completion are made; the parser's own, beside its sources.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "vaskdb/args.h"

namespace vaskdb {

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

// Every command, in the order the help lists them.
const std::array<CommandDef, 11>& Commands();
bool HasOption(const std::vector<OptionDef>& options, std::string_view name);

struct FormatName {
  const char* name;
  Format format;
};
inline constexpr FormatName kFormatNames[] = {
    {"text", Format::Text}, {"json", Format::Json}, {"csv", Format::Csv}, {"ansi", Format::Ansi}};
const char* NameOf(Format f);

}  // namespace vaskdb
