// New Day for a player: every counter and amount back to 0, the flags
// cleared, the player number capped at 160.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "playerdb/record.h"

namespace playerdb {

enum class When : uint8_t { Below0, Above0, Not0, Above160, Always };

struct NewDayRule {
  Fld fld;
  When when;
  int32_t value;
  const char* message;  // the advisory text; nullptr: reset without one
};

// Applies the rules to `r` in order. `on_reset` is called right after each
// rule that fired, with the value it replaced. Returns the fields that New
// Day means to be 0 (or 160) in the file, whatever the game wrote to them
// since `r` was read: a write puts these in even where `r` already held it.
FieldSet NewDay(Potions_Info& r,
                const std::function<void(const NewDayRule&, int32_t old)>& on_reset = {});

// The rules, in the order they run.
std::span<const NewDayRule> NewDayRules();
// The most characters of a rule's message.
inline constexpr std::size_t kMostRuleMessage = 48;

// The rules that New Day on `r` fires on a value other than the one it
// sets, as bits of their places in NewDayRules(): those whose reset changes
// the record (none: New Day leaves its bytes as they are), each with the
// value `r` holds as the one it replaces. No record is changed, and no
// callback is made: a walk's check and its report take this instead.
using RuleBits = uint64_t;
RuleBits NewDayResets(const Potions_Info& r);
// New Day on `r`, as NewDay makes it, in one pass with no callback: returns
// NewDayResets of `r` as it was.
RuleBits ApplyNewDay(Potions_Info& r);

}  // namespace playerdb
