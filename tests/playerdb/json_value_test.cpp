// The one writer of a field's JSON value, the export's and the journal's:
// what it writes for each kind of field, within the room it asks for, and
// read back by the JSON reader as the same value.
#include "playerdb/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace playerdb {
namespace {

struct ValueCase {
  const char* field;
  std::string bytes;  // the field's bytes in the record
  std::string json;
};

TEST(JsonValueTest, WritesEachKindOfField) {
  const ValueCase cases[] = {
      {"LordName", std::string("\x00", 1), "\"\""},
      {"LordName", "\x07`2B\"o\\b", "\"`2B\\\"o\\\\b\""},
      // CP437's glyphs: the smiley, the house, a frame corner, the
      // no-break space; a NUL, which the PC shows as a blank, as U+0000.
      {"LordName", std::string("\x05\x01\x7f\xc9\xff\x00", 6),
       "\"\u263A\u2302\u2554\u00A0\\u0000\""},
      {"Visits", "\xff", "255"},
      {"Visits", std::string("\x00", 1), "0"},
      {"Naughty", "\x07", "7"},  // a flag is its raw byte
      {"Strength", std::string("\x00\x80", 2), "-32768"},
      {"Strength", "\xff\x7f", "32767"},
      {"Wisdom", std::string("\x00\x00\x00\x80", 4), "-2147483648"},
      {"ExpLimit", std::string("\x00\xca\x9a\x3b", 4), "1000000000"},
  };
  for (const ValueCase& c : cases) {
    const FieldLayout& d = *FieldByName(c.field);
    Potions_Info r;
    std::copy(c.bytes.begin(), c.bytes.end(), r.raw.begin() + d.offset);
    std::string out(MostJsonBytes(d, r), '\0');
    char* end = PutJsonValue(out.data(), d, r);
    out.resize(static_cast<std::size_t>(end - out.data()));
    EXPECT_EQ(out, c.json) << c.field;

    std::size_t pos = 0;
    std::string why;
    const std::optional<Json> j = ParseJson(out, pos, why);
    ASSERT_TRUE(j.has_value()) << why << " " << out;
    const std::optional<Value> v = FieldValueFromJson(d, *j, why);
    ASSERT_TRUE(v.has_value()) << why;
    EXPECT_EQ(*v, ValueOf(r, d)) << c.field;
  }
}

// The most a name can take: every character escaped at its longest.
TEST(JsonValueTest, StaysWithinTheRoomItAsksFor) {
  const FieldLayout& d = *FieldByName("RealName");
  for (int b = 0; b < 256; ++b) {
    Potions_Info r;
    r.raw[d.offset] = d.cap;
    std::fill_n(r.raw.begin() + d.offset + 1, d.cap, static_cast<uint8_t>(b));
    std::string out(MostJsonBytes(d, r), '\0');
    const char* end = PutJsonValue(out.data(), d, r);
    EXPECT_LE(static_cast<std::size_t>(end - out.data()), out.size()) << b;
  }
}

}  // namespace
}  // namespace playerdb
