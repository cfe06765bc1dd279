// New Day for players: the rules of the editor's key *, each record read,
// reset and written in one lock hold.
#include <string>
#include <vector>

#include "playerdb/newday.h"
#include "runtime/signals.h"
#include "vaskdb/commands.h"

namespace vaskdb {

namespace {

using playerdb::NewDayRule;
using playerdb::Potions_Info;

struct Reset {
  uint64_t number;  // 1-based
  const NewDayRule* rule;
  int32_t old;
};

// New Day on `r`, noting each field it changed. Kept short: under the
// lock, so nothing is formatted here.
bool ResetRecord(uint64_t number, Potions_Info& r, std::vector<Reset>& resets) {
  const std::size_t had = resets.size();
  playerdb::NewDay(r, [&](const NewDayRule& rule, int32_t old) {
    if (old != rule.value) resets.push_back({number, &rule, old});
  });
  return resets.size() != had;
}

// The advisory text the editor shows for the rule, or, for a flag, which
// was cleared; and the value it replaced.
void AppendReset(std::string& out, const Reset& x) {
  out += "record " + std::to_string(x.number) + ":";
  if (x.rule->message != nullptr) {
    out += x.rule->message;
  } else {
    out += std::string(" ") + playerdb::FieldOf(x.rule->fld).name + " cleared.";
  }
  out += " (was " + std::to_string(x.old) + ")\n";
}

}  // namespace

int NewDay(Context& ctx, const std::string& path, const Invocation& inv) {
  playerdb::Database db(ctx.clock, path);
  std::vector<Reset> resets;
  if (!inv.all) {
    int rc = kDone;
    for (uint64_t number : inv.records) {
      runtime::ThrowIfSignalled();
      resets.clear();
      const auto done =
          db.Update(number - 1, [&](Potions_Info& r) { ResetRecord(number, r, resets); });
      if (!done) {
        ctx.out.Flush();
        ctx.err.Put("vaskdb: " + NoRecord(number) + "\n");
        ctx.err.Flush();
        rc = kUsage;
        continue;
      }
      for (const Reset& x : resets) AppendReset(ctx.out.buf(), x);
      if (resets.empty())
        ctx.out.buf() += "record " + std::to_string(number) + ": nothing to reset\n";
      ctx.out.Written();
    }
    return rc;
  }

  uint64_t records = 0, changed = 0;
  db.UpdateWalk(
      0,
      [&](uint64_t n, Potions_Info& r) {
        ++records;
        const bool c = ResetRecord(n + 1, r, resets);
        changed += c ? 1 : 0;
        return c;
      },
      [&] {
        for (const Reset& x : resets) AppendReset(ctx.out.buf(), x);
        resets.clear();
        ctx.out.Written();
        return true;
      });
  ctx.out.Put("newday: " + std::to_string(records) + " records, " + std::to_string(changed) +
              " changed\n");
  return kDone;
}

}  // namespace vaskdb
