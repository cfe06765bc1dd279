// What the command files share that is no part of vaskdb's public face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "vaskdb/args.h"
#include "vaskdb/commands.h"
#include "vaskdb/encoding.h"

namespace vaskdb {

// The database at `path` for a changing command, journalled.
playerdb::Database ChangingDatabase(Context& ctx, const std::string& path);

// The database's path: in --dir, or in the directory KORVALIN.CFG names,
// found as the editor finds it. Throws UsageError when there is no
// configuration or no database.
std::string DatabaseFor(const Invocation& inv);
// "no record N in the database", N 1-based.
std::string NoRecord(uint64_t number);

// One change as history shows it: "record N: Field: old -> new, ...".
std::string DescribeChanges(const Encoding& enc, uint64_t record,
                            const std::vector<playerdb::FieldChange>& changes);
// The same straight from the record before the change and after it,
// appended to `out` without a line end; false, with nothing appended, when
// no value differs.
bool AppendChanges(std::string& out, const Encoding& enc, uint64_t record,
                   const playerdb::Potions_Info& before, const playerdb::Potions_Info& after);

}  // namespace vaskdb
