// Writes vaskdb's bash completion from its template, with the commands, their
// formats and flags from vaskdb's command table and the field names from the
// record's field table, so that the completion offers what vaskdb takes.
//   gen_completion TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "playerdb/record.h"
#include "vaskdb/args.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// One `case` arm per command that has something to offer.
std::string CaseArms(bool formats) {
  std::string arms;
  for (const vaskdb::CommandSyntax& c : vaskdb::CommandSyntaxes()) {
    const std::vector<std::string>& words = formats ? c.formats : c.flags;
    if (!words.empty()) arms += "        " + c.name + ") echo \"" + Joined(words) + "\" ;;\n";
  }
  return arms;
}

bool Replace(std::string& text, const std::string& key, const std::string& value) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  text.replace(at, key.size(), value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  if (!in) {
    std::cerr << "gen_completion: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text = buf.str();

  std::vector<std::string> commands, fields;
  for (const vaskdb::CommandSyntax& c : vaskdb::CommandSyntaxes()) commands.push_back(c.name);
  // Only the fields that set takes: PlayNum is display-only.
  for (const playerdb::FieldLayout& f : playerdb::kFields)
    if (f.editable) fields.emplace_back(f.name);

  if (!Replace(text, "@COMMANDS@", Joined(commands)) ||
      !Replace(text, "@FIELDS@", Joined(fields)) ||
      !Replace(text, "@FORMAT_ARMS@\n", CaseArms(true)) ||
      !Replace(text, "@FLAG_ARMS@\n", CaseArms(false))) {
    std::cerr << "gen_completion: " << argv[1] << " lacks a placeholder\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "gen_completion: cannot write " << argv[2] << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
