// New Day for players: the rules of the editor's key *, each record read,
// reset and written in one lock hold; every record number is checked
// before any is written.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"
#include "playerdb/database.h"
#include "playerdb/decimal.h"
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
// was cleared.
std::string_view RuleText(const NewDayRule& rule) {
  if (rule.message != nullptr) return rule.message;
  static const auto kCleared = [] {
    std::array<std::string, playerdb::kFieldCount> t;
    for (const playerdb::FieldLayout& d : playerdb::kFields)
      t[static_cast<std::size_t>(d.fld)] = std::string(" ") + d.name + " cleared.";
    return t;
  }();
  return kCleared[static_cast<std::size_t>(rule.fld)];
}

// "record N: TEXT (was OLD)": a line for each field reset, and a night's
// New Day over a large file has millions of them.
void AppendReset(std::string& out, uint64_t number, const NewDayRule& rule, int32_t old) {
  static constexpr std::string_view kRecord = "record ", kWas = " (was ";
  const std::string_view text = RuleText(rule);
  char buf[64];
  char* p = std::copy(kRecord.begin(), kRecord.end(), buf);
  p = std::to_chars(p, buf + sizeof buf, number).ptr;
  *p++ = ':';
  out.append(buf, p);
  out += text;
  p = std::copy(kWas.begin(), kWas.end(), buf);
  p = std::to_chars(p, buf + sizeof buf, old).ptr;
  *p++ = ')';
  *p++ = '\n';
  out.append(buf, p);
}

// The same lines for every rule of `resets` (playerdb::NewDayResets of the
// record as it was, `was`), put together in pieces of a fixed size: a
// walk's report writes some 13 of them for each record.
class ResetLines {
 public:
  ResetLines() {
    const std::span<const NewDayRule> rules = playerdb::NewDayRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
      Rule& t = rules_[i];
      const std::string text = std::string(RuleText(rules[i])) + " (was ";
      t.size = static_cast<uint8_t>(text.copy(t.text, sizeof t.text));
      t.field = &playerdb::FieldOf(rules[i].fld);
    }
  }

  void Append(std::string& out, uint64_t number, const Potions_Info& was,
              playerdb::RuleBits resets) {
    // Each line in room of its longest: "record N:" in one piece, the text
    // and " (was " in another, the old value.
    constexpr std::size_t kLineRoom = kHeadRoom + kTextRoom + playerdb::kSignedRoom + 2;
    char buf[kLineRoom * std::numeric_limits<playerdb::RuleBits>::digits];
    char head[kHeadRoom];
    char* const head_end = playerdb::PutDecimal(std::copy_n("record ", 7, head), number);
    *head_end = ':';
    const auto head_size = static_cast<std::size_t>(head_end + 1 - head);
    char* p = buf;
    for (playerdb::RuleBits left = resets; left != 0; left &= left - 1) {
      const Rule& rule = rules_[static_cast<std::size_t>(std::countr_zero(left))];
      std::memcpy(p, head, kHeadRoom);
      p += head_size;
      std::memcpy(p, rule.text, kTextRoom);
      p += rule.size;
      // As Num widens it: a count, the player number or a flag is a byte.
      const int32_t old = was.NumAt(*rule.field);
      p = rule.field->width() == 1 ? playerdb::PutByte(p, static_cast<uint8_t>(old))
                                   : playerdb::PutSigned(p, old);
      *p++ = ')';
      *p++ = '\n';
    }
    out.append(buf, p);
  }

 private:
  // "record N:"
  static constexpr std::size_t kHeadRoom = 8 + std::numeric_limits<uint64_t>::digits10 + 1;
  // A rule's message, or a flag's " Naughty cleared.", and " (was ".
  static constexpr std::size_t kTextRoom = playerdb::kMostRuleMessage + 16;
  struct Rule {
    char text[kTextRoom];
    uint8_t size = 0;
    const playerdb::FieldLayout* field = nullptr;  // a number's
  };
  std::array<Rule, std::numeric_limits<playerdb::RuleBits>::digits> rules_{};
};

void AppendReset(std::string& out, const Reset& x) {
  AppendReset(out, x.number, *x.rule, x.old);
}

// A signal stopped the command between two holds, with the lock free:
// standard error tells which records were changed before it.
void SayStopped(Context& ctx, const std::string& what) {
  ctx.err.Put("vaskdb: stopped by a signal: " + what + "\n");
}

std::string Numbers(const std::vector<uint64_t>& numbers, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i)
    out += (i == from ? "" : ", ") + std::to_string(numbers[i]);
  return out;
}

}  // namespace

int NewDay(Context& ctx, const std::string& path, const Invocation& inv) {
  playerdb::Database db = ChangingDatabase(ctx, path);
  std::vector<Reset> resets;
  if (!inv.all) {
    // Every number is checked before anything is written: one not in the
    // file leaves every record as it was.
    const uint64_t count = db.Count();
    int rc = kDone;
    for (uint64_t number : inv.records) {
      if (number <= count) continue;
      ctx.err.Put("vaskdb: " + NoRecord(number) + "\n");
      rc = kUsage;
    }
    if (rc != kDone) return rc;
    const std::vector<uint64_t>& numbers = inv.records;
    std::size_t done = 0;  // of the numbers, those dealt with
    try {
      while (done < numbers.size()) {
        runtime::ThrowIfSignalled();
        const uint64_t number = numbers[done];
        resets.clear();
        const auto r =
            db.Update(number - 1, [&](Potions_Info& x) { ResetRecord(number, x, resets); });
        ++done;
        if (!r) {
          // The game cut the file short since the count.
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
    } catch (const runtime::Signalled&) {
      std::string what = done == 0 ? "no record" : "records " + Numbers(numbers, 0, done);
      what += " reset";
      if (done > 0 && done < numbers.size())
        what += "; " + Numbers(numbers, done, numbers.size()) + " left as they were";
      SayStopped(ctx, what);
      throw;
    }
    return rc;
  }

  // The count the stop message tells the walk's progress against; the walk
  // itself follows the file as it grows or shrinks.
  const uint64_t count = db.Count();
  uint64_t records = 0, changed = 0;
  try {
    ResetLines lines;
    // What New Day found on each record the walk last changed, kept for the
    // report by the record's number in a place of its own for every record of
    // a batch: the walk's last change of a record is of the bytes it was
    // written over. A record whose place another has taken since (a batch
    // larger than the places) is looked at again.
    struct Found {
      uint64_t n = std::numeric_limits<uint64_t>::max();
      playerdb::RuleBits resets = 0;
    };
    std::vector<Found> found(std::max<std::size_t>(playerdb::kUpdateBatchRecords, 1));
    db.UpdateWalk(
        0,
        // A record that no rule changes is left as it is, unwritten.
        [&](uint64_t n, Potions_Info& r) {
          const playerdb::RuleBits resets = playerdb::ApplyNewDay(r);
          found[n % found.size()] = {n, resets};
          return resets != 0;
        },
        {},
        [&](const playerdb::UpdatedBatch& batch) {
          // Each record's report is made from the record as the hold found
          // it, by the same rules on the same values, with the lock given
          // back.
          records += batch.records;
          changed += batch.written.size();
          for (const playerdb::UpdatedBatch::Record& w : batch.written) {
            const Found& f = found[w.n % found.size()];
            lines.Append(ctx.out.buf(), w.n + 1, w.before,
                         f.n == w.n ? f.resets : playerdb::NewDayResets(w.before));
            ctx.out.Written();
          }
        });
  } catch (const runtime::Signalled&) {
    const std::string of = " of " + std::to_string(std::max(count, records));
    SayStopped(ctx, records == 0 ? "no record" + of + " reset"
                                 : "records 1-" + std::to_string(records) + of + " reset");
    throw;
  }
  ctx.out.Put("newday: " + std::to_string(records) + " records, " + std::to_string(changed) +
              " changed\n");
  return kDone;
}

}  // namespace vaskdb
