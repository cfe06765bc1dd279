// The record's field table and codec.
#include "playerdb/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "playerdb/newday.h"

namespace playerdb {
namespace {

TEST(RecordTest, FieldsAreFoundByNameInAnyCase) {
  for (const FieldLayout& d : kFields) {
    std::string lower = d.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_EQ(FieldByName(d.name), &d);
    EXPECT_EQ(FieldByName(lower), &d) << lower;
  }
  for (const char* bad : {"", "Wisdom ", "Wisdo", "Real_Name", "record"})
    EXPECT_EQ(FieldByName(bad), nullptr) << bad;
}

struct NumCase {
  Fld fld;
  int32_t stored;
  int32_t read_back;  // what the field's width keeps
};

TEST(RecordTest, NumbersKeepTheirWidthAndSignAndTouchNoOtherByte) {
  const NumCase cases[] = {
      {Fld::Visits, 300, 44},
      {Fld::Naughty, 0xFF, 255},
      {Fld::Strength, -2, -2},
      {Fld::Strength, 40000, 40000 - 65536},
      {Fld::Wisdom, INT32_MIN, INT32_MIN},
      {Fld::ExpLimit, 1000000000, 1000000000},
  };
  for (const NumCase& c : cases) {
    Potions_Info r;
    r.raw.fill(0xA5);
    const Potions_Info before = r;
    r.SetNum(c.fld, c.stored);
    EXPECT_EQ(r.Num(c.fld), c.read_back) << FieldOf(c.fld).name;
    FieldSet only;
    only.set(static_cast<std::size_t>(c.fld));
    EXPECT_EQ(Differing(r, before) & ~only, FieldSet{}) << FieldOf(c.fld).name;
  }
}

TEST(RecordTest, DamagedLengthByteReadsAsTheCapacity) {
  Potions_Info r;
  r.raw[FieldOf(Fld::LordName).offset] = 200;
  EXPECT_EQ(r.StrView(Fld::LordName).size(), 20u);
  r.SetStr(Fld::LordName, std::string(30, 'x'));
  EXPECT_EQ(r.Num(Fld::LordName), 20);
  r.SetNum(Fld::PlayNum, 5);
  EXPECT_EQ(r.Str(Fld::PlayNum), "");  // not a string: no characters
}

// A name set to something else leaves zeros after its new length, up to
// the capacity; the same name again leaves every byte, tail included.
struct SetStrCase {
  const char* what;
  std::string set;
  std::string field;  // the field's bytes afterwards, length byte first
};

TEST(RecordTest, AChangedNameLeavesNoTraceOfTheOld) {
  // "Old" with a leftover tail of '#', as an older program left it.
  const std::string old = std::string("\x03") + "Old" + std::string(17, '#');
  const SetStrCase cases[] = {
      {"shorter", "Ne", std::string("\x02") + "Ne" + std::string(18, '\0')},
      {"longer", "Longer name", std::string("\x0b") + "Longer name" + std::string(9, '\0')},
      {"empty", "", std::string(21, '\0')},
      {"full", std::string(25, 'f'), std::string("\x14") + std::string(20, 'f')},
      {"same", "Old", old},
      {"same length, other text", "Odd", std::string("\x03") + "Odd" + std::string(17, '\0')},
  };
  for (const SetStrCase& c : cases) {
    SCOPED_TRACE(c.what);
    Potions_Info r;
    r.raw.fill(0x5A);
    std::copy(old.begin(), old.end(), r.raw.begin() + FieldOf(Fld::LordName).offset);
    const Potions_Info before = r;
    r.SetStr(Fld::LordName, c.set);
    EXPECT_EQ(std::string(r.raw.begin() + 51, r.raw.begin() + 72), c.field);
    FieldSet only;
    only.set(static_cast<std::size_t>(Fld::LordName));
    EXPECT_EQ(Differing(r, before) & ~only, FieldSet{}) << "a byte outside the field changed";
  }
}

TEST(RecordTest, PutInTakesWholeFieldsStringTailsIncluded) {
  Potions_Info now, mine;
  now.raw.fill(1);
  mine.raw.fill(2);
  FieldSet f;
  f.set(static_cast<std::size_t>(Fld::RealName));
  f.set(static_cast<std::size_t>(Fld::PotionsBan));
  const Potions_Info out = PutIn(now, mine, f);
  EXPECT_EQ(Differing(out, mine), ~f);
  EXPECT_EQ(Differing(out, now), f);
}

TEST(NewDayTest, ResetsEveryCounterAndReportsEachRuleThatFired) {
  Potions_Info r;
  for (const FieldLayout& d : kFields)
    if (d.kind != Kind::Str) r.SetNum(d.fld, d.kind == Kind::Flag ? 1 : 200);
  r.SetNum(Fld::Wisdom, -5);
  std::vector<std::string> said;
  const FieldSet forced = NewDay(r, [&](const NewDayRule& rule, int32_t old) {
    if (rule.fld == Fld::Wisdom) {
      EXPECT_EQ(old, -5);
    }
    said.push_back(FieldOf(rule.fld).name);
  });
  for (const FieldLayout& d : kFields) {
    if (d.kind == Kind::Str) continue;
    EXPECT_EQ(r.Num(d.fld), d.fld == Fld::PlayNum ? 160 : 0) << d.name;
    EXPECT_TRUE(forced.test(static_cast<std::size_t>(d.fld))) << d.name;
  }
  EXPECT_EQ(said.size(), 26u);  // every number field and both flags once
  EXPECT_EQ(std::set<std::string>(said.begin(), said.end()).size(), 26u);

  // Nothing to reset: no report, and the player number below 160 is not
  // forced (the game's value stands), while every other field is.
  Potions_Info zero;
  zero.SetNum(Fld::PlayNum, 7);
  int reports = 0;
  const FieldSet again =
      NewDay(zero, [&](const NewDayRule& rule, int32_t) { reports += rule.message != nullptr; });
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(zero.Num(Fld::PlayNum), 7);
  EXPECT_FALSE(again.test(static_cast<std::size_t>(Fld::PlayNum)));
  EXPECT_TRUE(again.test(static_cast<std::size_t>(Fld::Wisdom)));
}

// The rules that change a record, found without changing it: those whose
// reset NewDay tells with another value than its own, and none exactly
// when NewDay leaves the bytes as they are; New Day in one pass makes the
// same record.
TEST(NewDayTest, TheResetsFoundAreThoseNewDayMakes) {
  std::mt19937 rng(3);
  std::vector<Potions_Info> records;
  for (uint8_t fill : {0x00, 0x01, 0x7F, 0x80, 0xA0, 0xA1, 0xFF}) {
    Potions_Info r;
    r.raw.fill(fill);
    records.push_back(r);
  }
  for (int i = 0; i < 2000; ++i) {
    Potions_Info r;
    // Mostly zeros, so that many records have few rules to fire.
    for (uint8_t& b : r.raw) b = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
    records.push_back(r);
  }
  const std::span<const NewDayRule> rules = NewDayRules();
  for (const Potions_Info& was : records) {
    RuleBits told = 0;
    Potions_Info r = was;
    NewDay(r, [&](const NewDayRule& rule, int32_t old) {
      if (old != rule.value) told |= RuleBits{1} << (&rule - rules.data());
    });
    EXPECT_EQ(NewDayResets(was), told);
    EXPECT_EQ(told != 0, r != was);
    // And New Day made in one pass, telling the same.
    Potions_Info once = was;
    EXPECT_EQ(ApplyNewDay(once), told);
    EXPECT_EQ(once, r);
  }
}

}  // namespace
}  // namespace playerdb
