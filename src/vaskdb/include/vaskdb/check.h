// What `check` finds wrong in a record.
#pragma once

#include <string>
#include <vector>

#include "playerdb/record.h"

namespace vaskdb {

// One text per problem, "FIELD: what is wrong": a length byte beyond its
// capacity, a number outside its editor's limits, a flag other than 0 or 1.
std::vector<std::string> Problems(const playerdb::Potions_Info& r);

}  // namespace vaskdb
