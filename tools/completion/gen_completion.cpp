// Writes vaskdb's bash completion from its template, with the commands, their
// formats and flags from vaskdb's command table and the field names from the
// record's field table, so that the completion offers what vaskdb takes.
//   gen_completion TEMPLATE OUTPUT
#include <algorithm>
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
std::string CaseArms(const std::vector<std::string> vaskdb::CommandSyntax::*words) {
  std::string arms;
  for (const vaskdb::CommandSyntax& c : vaskdb::CommandSyntaxes())
    if (!(c.*words).empty())
      arms += "        " + c.name + ") echo \"" + Joined(c.*words) + "\" ;;\n";
  return arms;
}

// The operands the completion offers: a file's name, or set's fields.
std::string OperandArms() {
  std::string arms;
  for (const vaskdb::CommandSyntax& c : vaskdb::CommandSyntaxes()) {
    const char* what = c.operands == vaskdb::Operands::File              ? "file"
                       : c.operands == vaskdb::Operands::RecordAndFields ? "fields"
                                                                         : nullptr;
    if (what != nullptr) arms += "        " + c.name + ") echo " + what + " ;;\n";
  }
  return arms;
}

// Every command's options, each once, in the table's order.
std::string AllOptions() {
  std::vector<std::string> all;
  const auto add = [&all](const std::string& o) {
    if (std::find(all.begin(), all.end(), o) == all.end()) all.push_back(o);
  };
  for (const vaskdb::CommandSyntax& c : vaskdb::CommandSyntaxes()) {
    if (!c.formats.empty()) add("--format");
    for (const std::string& o : c.flags) add(o);
    for (const std::string& o : c.valued) add(o);
  }
  return Joined(all);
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
      !Replace(text, "@FIELDS@", Joined(fields)) || !Replace(text, "@OPTIONS@", AllOptions()) ||
      !Replace(text, "@FORMAT_ARMS@\n", CaseArms(&vaskdb::CommandSyntax::formats)) ||
      !Replace(text, "@FLAG_ARMS@\n", CaseArms(&vaskdb::CommandSyntax::flags)) ||
      !Replace(text, "@VALUED_ARMS@\n", CaseArms(&vaskdb::CommandSyntax::valued)) ||
      !Replace(text, "@OPERAND_ARMS@\n", OperandArms())) {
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
