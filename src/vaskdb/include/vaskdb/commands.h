// The commands of vaskdb over the player database.
#pragma once

#include <string>

#include "playerdb/database.h"
#include "playerdb/journal.h"
#include "runtime/clock.h"
#include "vaskdb/args.h"
#include "vaskdb/encoding.h"
#include "vaskdb/output.h"

namespace vaskdb {

inline constexpr int kDone = 0;
inline constexpr int kRefused = 1;  // a value refused, or check found a problem
inline constexpr int kUsage = 2;    // a usage error, or no database

struct Context {
  runtime::Clock& clock;
  Output& out;
  Output& err;
  const Encoding& enc;
  // Every changing command's database writes through it; Run makes it.
  playerdb::Journal* journal = nullptr;
};

// Runs the command and returns its exit code. A set with a refused value
// says why and returns kRefused before the database is looked for. Throws UsageError,
// runtime::RunError, runtime::Signalled and ClosedPipe. A changing command
// does not stop for a failed output: ctx.out.End() throws it afterwards.
int Run(const Invocation& inv, Context& ctx);

// The commands, each on the database at `path`.
using Range = std::optional<Invocation::Range>;
// A bulletin (Format::Ansi) ends with its SAUCE record when `sauce`.
int List(Context& ctx, const std::string& path, Format format, const Range& range = {},
         bool sauce = true);
int Show(Context& ctx, const std::string& path, uint64_t number, Format format);
int Export(Context& ctx, const std::string& path, Format format, const Range& range = {});
int Check(Context& ctx, const std::string& path, Format format = Format::Text);
// Writes the accepted values of a request that has none refused.
int Set(Context& ctx, const std::string& path, uint64_t number,
        const std::vector<Assignment>& values);
int NewDay(Context& ctx, const std::string& path, const Invocation& inv);
int History(Context& ctx, const std::string& path, const Invocation& inv);
int Undo(Context& ctx, const std::string& path, const Invocation& inv);
int Backup(Context& ctx, const std::string& path, const std::string& file);
int Restore(Context& ctx, const std::string& path, const Invocation& inv);
int Import(Context& ctx, const std::string& path, const Invocation& inv);

}  // namespace vaskdb
