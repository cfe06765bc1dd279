// FIELD=VALUE from the command line: untrusted text, checked as the
// editor's own dialogs check what the operator types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playerdb/record.h"
#include "vaskdb/encoding.h"

namespace vaskdb {

struct Assignment {
  const playerdb::FieldLayout* layout = nullptr;
  int32_t num = 0;   // numbers and flags
  std::string name;  // names, as CP437 bytes
};

struct Parsed {
  std::vector<Assignment> accepted;
  // One line per refused value, naming the field, the value and the limits.
  std::vector<std::string> refused;
};

// Checks every FIELD=VALUE. An argument without "=", an unknown field or a
// field given twice is a UsageError; a value outside what the field takes
// is refused.
Parsed ParseAssignments(const std::vector<std::string>& args, const Encoding& enc);

// Puts the accepted values into `r`; the other fields keep their bytes.
void Apply(const std::vector<Assignment>& values, playerdb::Potions_Info& r);

}  // namespace vaskdb
