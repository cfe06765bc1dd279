#include "sample_db/sample_db.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace sample_db {

namespace {

using playerdb::FieldLayout;
using playerdb::FieldOf;
using playerdb::Fld;
using playerdb::kFields;
using playerdb::Kind;
using playerdb::kRecordSize;
using playerdb::Potions_Info;

bool IsNumber(const FieldLayout& d) {
  return d.editable && (d.kind == Kind::U8 || d.kind == Kind::S16 || d.kind == Kind::S32);
}

// A small generator of our own, so the bytes do not depend on the standard
// library's distributions. Each record has its own stream, so a longer
// database starts with the records of a shorter one.
class Stream {
 public:
  Stream(uint32_t seed, std::size_t index)
      : state_((static_cast<uint64_t>(seed) << 32) ^ (index * 0x9E3779B97F4A7C15ull)) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in lo..hi for sample data.
  int64_t Between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool OneIn(int n) { return Next() % static_cast<uint64_t>(n) == 0; }

 private:
  uint64_t state_;
};

// Real names; some carry CP437 letters (0x81 u-umlaut, 0x82 e-acute,
// 0x94 o-umlaut, 0x87 c-cedilla).
constexpr std::array<const char*, 16> kRealNames = {
    "Mara Lindqvist",
    "J\x81rgen Falk",
    "Ren\x82"
    "e Marchand",
    "Bj\x94rn Lund",
    "Fran\x87ois Roy",
    "Tess Calloway",
    "Owen Brask",
    "Nadia Ferro",
    "Kit Ormond",
    "Ilse Varga",
    "Pavel Dorn",
    "Wren Ashby",
    "Hollis Grange",
    "Dana Okafor",
    "Ruth Penhallow",
    "Sami Kettunen",
};

// LORD names with the game's backtick colour codes (at most 20 bytes).
constexpr std::array<const char*, 16> kLordNames = {
    "`%Sir `@Mara`0", "`@Red`$Dragon", "`!Frost`0bite", "`#Lady `%Ash",
    "`0Grimwald",     "`$Goldie`2",    "Plainsong",     "`9Blue`8Moon",
    "`%Bob`0",        "`5Violet `%V",  "`bKestrel",     "`6Mud`7Pie",
    "`2Moss`0Back",   "Tinker",        "`4Ember`%Jack", "`3Tide`!Runner",
};

// Stores `s` over `old` (the longer), so the bytes beyond the length hold a
// leftover tail, as a record renamed by an older program does. The length
// byte and the characters go in directly: SetStr would clear the tail.
void SetWithTail(Potions_Info& r, Fld f, const std::string& s, const std::string& old) {
  r.SetStr(f, old);
  uint8_t* p = r.raw.data() + FieldOf(f).offset;
  const std::size_t len = std::min<std::size_t>(s.size(), FieldOf(f).cap);
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, s.data(), len);
}

Potions_Info FullPlayer() {
  Potions_Info r;
  SetWithTail(r, Fld::RealName, "Mara Lindqvist", "Mara Lindqvist-Hargreaves of Norrby");
  r.SetStr(Fld::LordName, "`%Sir `@Mara`0");
  const std::array<std::pair<Fld, int32_t>, 26> values = {{
      {Fld::PlayNum, 12},       {Fld::Visits, 3},         {Fld::Fairies, 2},
      {Fld::Horses, 1},         {Fld::Love, 4},           {Fld::Shredder, 2},
      {Fld::Spartan, 1},        {Fld::Banish_Count, 0},   {Fld::Foul_Count, 1},
      {Fld::Gems_TCount, 0},    {Fld::Gold_TCount, 2},    {Fld::Kids_Stolen, 1},
      {Fld::Poison_Count, 0},   {Fld::Adoptions, 2},      {Fld::GemsTraded, 1250},
      {Fld::HitMax, 880},       {Fld::Strength, 412},     {Fld::Defense, 305},
      {Fld::Charm, 27},         {Fld::BadBrews, 3},       {Fld::Elixirs, 64},
      {Fld::ExpLimit, 2500000}, {Fld::ExpTraded, 183450}, {Fld::Wisdom, 4200},
      {Fld::Naughty, 0},        {Fld::PotionsBan, 0},
  }};
  for (const auto& [f, v] : values) r.SetNum(f, v);
  return r;
}

// Every counter at the top of its editor range, both flags set, names at
// full capacity.
Potions_Info AtLimits() {
  Potions_Info r;
  r.SetStr(Fld::RealName, std::string("Ruth Penhallow of the Long Stair, Keeper of Lamps"));
  r.SetStr(Fld::LordName, "`4Ember`%Jack`0Longer");
  for (const FieldLayout& d : kFields) {
    if (IsNumber(d) || d.kind == Kind::Flag) r.SetNum(d.fld, d.hi);
  }
  r.SetNum(Fld::PlayNum, 160);
  return r;
}

// A record the game left damaged or never filled in: beyond the editor's
// limits in places.
Potions_Info OddValues(int32_t wisdom, int32_t play_num, uint8_t flag_byte) {
  Potions_Info r;
  SetWithTail(r, Fld::RealName, "Wren Ashby", "Wrenfield Ashbury-Cole");
  SetWithTail(r, Fld::LordName, "`!Wren", "`!Wrenfield`%XIV");
  r.SetNum(Fld::PlayNum, play_num);
  r.SetNum(Fld::Wisdom, wisdom);
  r.SetNum(Fld::Naughty, flag_byte);
  r.SetNum(Fld::PotionsBan, flag_byte);
  return r;
}

Potions_Info Varied(uint32_t seed, std::size_t i) {
  Stream s(seed, i);
  Potions_Info r;
  const std::string real = kRealNames[s.Next() % kRealNames.size()];
  const std::string lord = kLordNames[s.Next() % kLordNames.size()];
  if (s.OneIn(3)) {
    SetWithTail(r, Fld::RealName, real, real + " the Elder of " + kRealNames[i % 16]);
    SetWithTail(r, Fld::LordName, lord, "`%XXXXXXXXXXXXXXXXXX");
  } else {
    r.SetStr(Fld::RealName, real);
    r.SetStr(Fld::LordName, lord);
  }
  r.SetNum(Fld::PlayNum, static_cast<int32_t>(s.Between(1, 200)));
  // A player who has not played today has zeros; one who has, counts up to
  // the limits; now and then a value sits on a limit.
  const bool played = !s.OneIn(4);
  for (const FieldLayout& d : kFields) {
    if (d.kind == Kind::Flag) {
      r.SetNum(d.fld, s.OneIn(5) ? 1 : 0);
    } else if (IsNumber(d)) {
      int64_t v = 0;
      if (played) {
        switch (s.Next() % 6) {
          case 0:
            v = d.lo;
            break;
          case 1:
            v = d.hi;
            break;
          case 2:
            v = 0;
            break;
          default: {
            // Mostly modest values: a tenth of the range at most.
            const int64_t top = d.hi / 10 > 0 ? d.hi / 10 : d.hi;
            v = s.Between(d.lo < 0 ? -top : 0, top);
          }
        }
      }
      if (v < d.lo) v = d.lo;
      r.SetNum(d.fld, static_cast<int32_t>(v));
    }
  }
  return r;
}

}  // namespace

std::string RecordBytes(const std::vector<Potions_Info>& records) {
  std::string out;
  out.reserve(records.size() * kRecordSize);
  for (const Potions_Info& r : records)
    out.append(reinterpret_cast<const char*>(r.raw.data()), r.raw.size());
  return out;
}

std::vector<Potions_Info> SampleRecords(std::size_t n, uint32_t seed) {
  std::vector<Potions_Info> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (i) {
      case 0:
        out.push_back(FullPlayer());
        break;
      case 1:
        out.push_back(AtLimits());
        break;
      case 2:
        out.push_back(Potions_Info{});
        break;
      case 3:
        out.push_back(OddValues(-75000, 201, 1));
        break;
      case 4:
        out.push_back(OddValues(std::numeric_limits<int32_t>::min(), 255, 0xFF));
        break;
      default:
        out.push_back(Varied(seed, i));
        break;
    }
  }
  return out;
}

}  // namespace sample_db
