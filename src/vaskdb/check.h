// What `check` finds wrong in a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playerdb/record.h"

namespace vaskdb {

// A length byte beyond its capacity, a number outside its editor's limits,
// a flag other than 0 or 1; or a partial record at the end of the file.
struct Problem {
  const playerdb::FieldLayout* field = nullptr;  // null for a partial record
  int64_t value = 0;  // the field's number (a name's length byte); a partial record's bytes
  std::string what;   // what is wrong, without the field's name
};

// Each problem of a record, in the order of its fields.
std::vector<Problem> Problems(const playerdb::Potions_Info& r);
// The problem of the bytes after the last whole record, which is `record`.
Problem PartialRecord(uint64_t bytes);

// "record N: FIELD: what is wrong", and its line end.
void AppendProblemText(std::string& out, uint64_t record, const Problem& p);
// {"record":N,"field":"FIELD","value":V,"problem":"what is wrong"} and its
// line end; the field is null for a partial record.
void AppendProblemJson(std::string& out, uint64_t record, const Problem& p);

}  // namespace vaskdb
