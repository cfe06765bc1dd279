#include "playerdb/newday.h"

#include <iterator>
#include <string>
#include <utility>

namespace playerdb {

namespace {

// A signed field's below-0 rule comes right before its above-0 rule, so at
// most one of the two fires.
constexpr NewDayRule kRules[] = {
    {Fld::PlayNum, When::Above160, 160, " Resetting LORD Player # field to 160."},
    {Fld::ExpLimit, When::Below0, 0, " Reset negative Exp Trade Limit field to 0."},
    {Fld::ExpLimit, When::Above0, 0, " Resetting the Exp Trade Limit field to 0."},
    {Fld::ExpTraded, When::Below0, 0, " Reset negative Exp Points Traded field to 0."},
    {Fld::ExpTraded, When::Above0, 0, " Resetting the Exp Points Traded field to 0."},
    {Fld::GemsTraded, When::Below0, 0, " Reset negative Gems Traded field to 0."},
    {Fld::GemsTraded, When::Above0, 0, " Resetting the Gems Traded field to 0."},
    {Fld::HitMax, When::Below0, 0, " Reset negative Max HitPoints field to 0."},
    {Fld::HitMax, When::Above0, 0, " Resetting the Max HitPoints field to 0."},
    {Fld::Strength, When::Below0, 0, " Reset negative Strength Points field to 0."},
    {Fld::Strength, When::Above0, 0, " Resetting the Strength Points field to 0."},
    {Fld::Defense, When::Below0, 0, " Reset negative Defense Points field to 0."},
    {Fld::Defense, When::Above0, 0, " Resetting the Defense Points field to 0."},
    {Fld::Charm, When::Below0, 0, " Reset negative Charm Points field to 0."},
    {Fld::Charm, When::Above0, 0, " Resetting the Charm Points field to 0."},
    {Fld::BadBrews, When::Below0, 0, " Reset negative Bad Brews field to 0."},
    {Fld::BadBrews, When::Above0, 0, " Resetting the Bad Brews field to 0."},
    {Fld::Elixirs, When::Below0, 0, " Reset negative Elixirs Bought field to 0."},
    {Fld::Elixirs, When::Above0, 0, " Resetting the Elixirs Bought field to 0."},
    {Fld::Spartan, When::Not0, 0, " Resetting the Spartan Potions field to 0."},
    {Fld::Shredder, When::Not0, 0, " Resetting the Shredder Potions field to 0."},
    {Fld::Love, When::Not0, 0, " Resetting the Love Potions field to 0."},
    {Fld::Naughty, When::Always, 0, nullptr},
    {Fld::PotionsBan, When::Always, 0, nullptr},
    {Fld::Fairies, When::Not0, 0, " Resetting the Fairy Trades field to 0."},
    {Fld::Horses, When::Not0, 0, " Resetting the Horse Trades field to 0."},
    {Fld::Visits, When::Not0, 0, " Resetting the IGM Visits field to 0."},
    {Fld::Foul_Count, When::Not0, 0, " Resetting the Foul Lang Count field to 0."},
    {Fld::Adoptions, When::Below0, 0, " Reset negative Adoptions field to 0."},
    {Fld::Adoptions, When::Above0, 0, " Resetting the Adoptions field to 0."},
    {Fld::Banish_Count, When::Not0, 0, " Resetting the Banish Count to 0."},
    {Fld::Kids_Stolen, When::Not0, 0, " Resetting the Kids Stolen field to 0."},
    {Fld::Poison_Count, When::Not0, 0, " Resetting the Poison Count field to 0."},
    {Fld::Gems_TCount, When::Not0, 0, " Resetting the Gems Thefts Counter to 0."},
    {Fld::Gold_TCount, When::Not0, 0, " Resetting the Gold Thefts Counter to 0."},
    {Fld::Wisdom, When::Below0, 0, " Reset negative Wisdom Points field to 0."},
    {Fld::Wisdom, When::Above0, 0, " Resetting the Wisdom Points field to 0."},
};

static_assert(std::size(kRules) <= 64, "a rule is a bit of RuleBits");
constexpr bool MessagesFit() {
  for (const NewDayRule& rule : kRules)
    if (rule.message != nullptr && std::char_traits<char>::length(rule.message) > kMostRuleMessage)
      return false;
  return true;
}
static_assert(MessagesFit(), "a rule's message must fit kMostRuleMessage");

// Num() widens with the field's own signedness, so 8-bit fields compare as
// 0..255 and the others with their sign.
constexpr bool Holds(When w, int32_t v) {
  switch (w) {
    case When::Below0:
      return v < 0;
    case When::Above0:
      return v > 0;
    case When::Not0:
      return v != 0;
    case When::Above160:
      return v > 160;
    case When::Always:
      return true;
  }
  return false;
}

// Rule I, made into code of its own when the program is compiled: New Day
// runs under the lock for every record of an updating batch, so each rule
// is a load, a compare and, when it fires, a store.
template <std::size_t I>
void Apply(Potions_Info& r, FieldSet& forced,
           const std::function<void(const NewDayRule&, int32_t)>& on_reset) {
  constexpr NewDayRule rule = kRules[I];
  constexpr auto bit = static_cast<std::size_t>(rule.fld);
  // A field that is to end at 0 ends at 0 in the file too. The player
  // number is only capped: below 160 the game's value stands.
  if constexpr (rule.when != When::Above160) forced.set(bit);
  const int32_t old = r.Num(rule.fld);
  if (!Holds(rule.when, old)) return;
  r.SetNum(rule.fld, rule.value);
  forced.set(bit);
  if (on_reset) on_reset(kRules[I], old);
}

template <std::size_t... I>
void ApplyAll(Potions_Info& r, FieldSet& forced,
              const std::function<void(const NewDayRule&, int32_t)>& on_reset,
              std::index_sequence<I...>) {
  (Apply<I>(r, forced, on_reset), ...);
}

// Rule I's bit when it fires on a value other than its own. Of a field's two
// rules (below 0, above 0) the second fires only where the first did not,
// so each rule finds what it would find in NewDay on the value `r` holds.
template <std::size_t I>
[[gnu::always_inline]] inline RuleBits Resets(const Potions_Info& r) {
  constexpr NewDayRule rule = kRules[I];
  const int32_t old = r.Num(rule.fld);
  return static_cast<RuleBits>(Holds(rule.when, old) && old != rule.value) << I;
}

template <std::size_t... I>
RuleBits AllResets(const Potions_Info& r, std::index_sequence<I...>) {
  return (Resets<I>(r) | ...);
}

// The same, each rule's value stored whether it fires or not: a rule that
// does not fire stores the value it found, the same bytes.
template <std::size_t I>
[[gnu::always_inline]] inline RuleBits Reset(Potions_Info& r) {
  constexpr NewDayRule rule = kRules[I];
  const int32_t old = r.Num(rule.fld);
  const bool fires = Holds(rule.when, old);
  r.SetNum(rule.fld, fires ? rule.value : old);
  return static_cast<RuleBits>(fires && old != rule.value) << I;
}

template <std::size_t... I>
RuleBits ResetAll(Potions_Info& r, std::index_sequence<I...>) {
  return (Reset<I>(r) | ...);
}

}  // namespace

std::span<const NewDayRule> NewDayRules() {
  return kRules;
}

RuleBits NewDayResets(const Potions_Info& r) {
  return AllResets(r, std::make_index_sequence<std::size(kRules)>());
}

RuleBits ApplyNewDay(Potions_Info& r) {
  return ResetAll(r, std::make_index_sequence<std::size(kRules)>());
}

FieldSet NewDay(Potions_Info& r, const std::function<void(const NewDayRule&, int32_t)>& on_reset) {
  FieldSet forced;
  ApplyAll(r, forced, on_reset, std::make_index_sequence<std::size(kRules)>());
  return forced;
}

}  // namespace playerdb
