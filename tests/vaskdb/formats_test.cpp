// The JSON and CSV of a record, in process: read back, every field is what
// the record holds, whatever its bytes, and a record whose every field takes
// its longest form fits.
#include "formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "playerdb/json.h"
#include "playerdb/record.h"
#include "runtime/number.h"

namespace vaskdb {
namespace {

using playerdb::FieldLayout;
using playerdb::Fld;
using playerdb::kFields;
using playerdb::Kind;
using playerdb::Potions_Info;

// Records of every shape: random bytes (a length byte past its capacity
// reads as the whole capacity), then each field at its longest: names full
// of three-byte characters or of characters that need escaping, numbers at
// their most negative, bytes at 255.
std::vector<Potions_Info> Records() {
  std::vector<Potions_Info> out;
  std::mt19937 rng(15);
  for (int i = 0; i < 200; ++i) {
    Potions_Info r;
    for (uint8_t& b : r.raw) b = static_cast<uint8_t>(rng());
    out.push_back(r);
  }
  // A spreadsheet evaluates a text that starts with = + - @; the export's
  // escape of them starts with an apostrophe, so a name that does is one
  // too.
  for (const char fill : {'\xC9', '"', '\\', ',', '\x01', '\0', '=', '+', '-', '@', '\''}) {
    Potions_Info r;
    for (const FieldLayout& d : kFields) {
      if (d.kind == Kind::Str)
        r.SetStr(d.fld, std::string(d.cap, fill));
      else if (d.kind == Kind::U8 || d.kind == Kind::Flag)
        r.SetNum(d.fld, 255);
      else
        r.SetNum(d.fld, d.kind == Kind::S16 ? INT16_MIN : INT32_MIN);
    }
    out.push_back(r);
  }
  return out;
}

std::size_t Count(Fields fields) {
  return fields == Fields::Names ? 2 : std::size(kFields);
}

// A name's text as the reader takes it back.
std::string NameOf(std::string_view text) {
  std::string why;
  return playerdb::NameFromText(text, why).value_or("(not CP437: " + why + ")");
}

// One CSV row (RFC 4180) split into its fields; the row must end in CR LF.
std::vector<std::string> CsvFields(const std::string& row) {
  EXPECT_GE(row.size(), 2u);
  EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
  const std::string line = row.substr(0, row.size() - 2);
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      EXPECT_TRUE(out.back().empty()) << "a quote inside an unquoted field: " << line;
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      EXPECT_NE(c, '\r') << line;
      EXPECT_NE(c, '\n') << line;
      out.back() += c;
    }
  }
  EXPECT_FALSE(quoted) << "an open quote: " << line;
  return out;
}

// What a field's text in the export must read back as: a name's bytes
// exactly, a NUL too.
std::string Expected(const Potions_Info& r, const FieldLayout& d) {
  if (d.kind == Kind::Str) return std::string(r.StrView(d.fld));
  if (d.kind == Kind::U8 || d.kind == Kind::Flag) return std::to_string(r.raw[d.offset]);
  return std::to_string(r.Num(d.fld));
}

class FormatsTest : public ::testing::TestWithParam<Fields> {};

TEST_P(FormatsTest, JsonReadsBackAsTheRecord) {
  const Fields fields = GetParam();
  uint64_t number = 1;
  for (const Potions_Info& r : Records()) {
    std::string out = "[";
    AppendJsonRecord(out, number, r, fields);
    out += "]";
    std::size_t pos = 0;
    std::string why;
    const std::optional<playerdb::Json> j = playerdb::ParseJson(out, pos, why);
    ASSERT_TRUE(j) << why << ": " << out;
    EXPECT_EQ(pos, out.size()) << out;
    ASSERT_EQ(j->items.size(), 1u);
    const playerdb::Json& obj = j->items[0];
    ASSERT_EQ(obj.type, playerdb::Json::Type::Object);
    const bool base = fields == Fields::Export;
    ASSERT_EQ(obj.members.size(), 1 + Count(fields) + base) << out;
    if (base) {
      EXPECT_EQ(obj.members.back().key, "base");
      EXPECT_EQ(BaseFromText(obj.members.back().value.text), r) << out;
    }
    EXPECT_EQ(obj.members[0].key, "record");
    EXPECT_EQ(obj.members[0].value.number, static_cast<int64_t>(number));
    for (std::size_t i = 0; i < Count(fields); ++i) {
      const FieldLayout& d = kFields[i];
      const playerdb::JsonMember& m = obj.members[1 + i];
      EXPECT_EQ(m.key, d.name);
      std::string got;
      if (d.kind == Kind::Str) {
        ASSERT_EQ(m.value.type, playerdb::Json::Type::String) << d.name;
        got = NameOf(m.value.text);
      } else {
        ASSERT_EQ(m.value.type, playerdb::Json::Type::Number) << d.name;
        got = std::to_string(m.value.number);
      }
      EXPECT_EQ(got, Expected(r, d)) << d.name << " of record " << number << ": " << out;
    }
    ++number;
  }
}

TEST_P(FormatsTest, CsvReadsBackAsTheRecord) {
  const Fields fields = GetParam();
  std::string header;
  AppendCsvHeader(header, fields);
  const std::vector<std::string> names = CsvFields(header);
  const bool base = fields == Fields::Export;
  ASSERT_EQ(names.size(), 1 + Count(fields) + base);
  if (base) {
    EXPECT_EQ(names.back(), "base");
  }
  EXPECT_EQ(names[0], "record");
  for (std::size_t i = 0; i < Count(fields); ++i) EXPECT_EQ(names[1 + i], kFields[i].name);

  uint64_t number = 1;
  for (const Potions_Info& r : Records()) {
    std::string row;
    AppendCsvRecord(row, number, r, fields);
    const std::vector<std::string> cols = CsvFields(row);
    ASSERT_EQ(cols.size(), 1 + Count(fields) + base) << row;
    if (base) {
      EXPECT_EQ(BaseFromText(cols.back()), r) << row;
    }
    EXPECT_EQ(cols[0], std::to_string(number));
    for (std::size_t i = 0; i < Count(fields); ++i) {
      const FieldLayout& d = kFields[i];
      std::string_view cell = cols[1 + i];
      if (d.kind == Kind::Str && !cell.empty()) {
        // Nothing a spreadsheet would evaluate; one apostrophe in front is
        // the escape, taken off.
        EXPECT_EQ(std::string_view("=+-@\t\r").find(cell[0]), std::string_view::npos) << row;
        if (cell[0] == '\'') cell.remove_prefix(1);
      }
      const std::string got = d.kind == Kind::Str ? NameOf(cell) : std::string(cell);
      EXPECT_EQ(got, Expected(r, d)) << d.name << " of record " << number << ": " << row;
    }
    ++number;
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, FormatsTest,
                         ::testing::Values(Fields::Names, Fields::All, Fields::Export),
                         [](const auto& info) {
                           return std::string(info.param == Fields::Names ? "Names"
                                              : info.param == Fields::All ? "All"
                                                                          : "Export");
                         });

// The escape is in front of the text a spreadsheet would evaluate and of a
// name that starts with an apostrophe, and nowhere else.
TEST(FormatsTest, CsvEscapesWhatASpreadsheetWouldEvaluate) {
  const std::pair<const char*, const char*> cases[] = {
      {"+1+cmd|calc!A0", "'+1+cmd|calc!A0"},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"-=Bob=-", "'-=Bob=-"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"'Tis", "''Tis"},
      {"O'Neil", "O'Neil"},
      {"Bob=1", "Bob=1"},
      {"", ""},
  };
  for (const auto& [name, cell] : cases) {
    Potions_Info r;
    r.SetStr(Fld::RealName, name);
    r.SetStr(Fld::LordName, "x");
    std::string csv;
    AppendCsvRecord(csv, 1, r, Fields::Names);
    EXPECT_EQ(csv, std::string("1,") + cell + ",x\r\n") << name;
  }
}

// Appending adds to what the text holds and nothing else.
TEST(FormatsTest, RecordsAppendAfterWhatIsThere) {
  Potions_Info r;
  r.SetStr(Fld::RealName, "Gina");
  r.SetNum(Fld::Strength, 250);
  std::string json = "[";
  AppendJsonRecord(json, 3, r, Fields::Names);
  EXPECT_EQ(json, "[{\"record\":3,\"RealName\":\"Gina\",\"LordName\":\"\"}");
  std::string csv = "x\r\n";
  AppendCsvRecord(csv, 3, r, Fields::Names);
  EXPECT_EQ(csv, "x\r\n3,Gina,\r\n");
}

// A base's text, a character at a time: every byte at every place of it is
// taken as its hex digit, in either case, or refuses the whole base, as
// the digits one by one say.
TEST(BaseFromTextTest, TakesEachDigitAndRefusesAnyOtherCharacter) {
  std::mt19937 rng(7);
  std::string text = "x";
  for (std::size_t i = 0; i < 2 * playerdb::kRecordSize; ++i)
    text += "0123456789abcdefABCDEF"[rng() % 22];
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (int c = 0; c < 256; ++c) {
      std::string t = text;
      t[at] = static_cast<char>(c);
      std::optional<Potions_Info> want;
      if (t[0] == 'x' || t[0] == 'X') {
        want.emplace();
        for (std::size_t i = 0; i < playerdb::kRecordSize && want; ++i) {
          const int hi = runtime::HexDigit(t[1 + 2 * i]), lo = runtime::HexDigit(t[2 + 2 * i]);
          if (hi < 0 || lo < 0)
            want.reset();
          else
            want->raw[i] = static_cast<uint8_t>(hi << 4 | lo);
        }
      }
      ASSERT_EQ(BaseFromText(t), want) << "byte " << c << " at " << at;
    }
  }
  EXPECT_FALSE(BaseFromText(text.substr(1)));
  EXPECT_FALSE(BaseFromText(text + "0"));
}

}  // namespace
}  // namespace vaskdb
