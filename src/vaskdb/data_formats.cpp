// JSON and CSV: every field under the name the record layout gives it.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "formats.h"
#include "playerdb/json.h"
#include "playerdb/json_value.h"
#include "runtime/number.h"
#include "runtime/utf8.h"

namespace vaskdb {

namespace {

using playerdb::FieldLayout;
using playerdb::kFields;
using playerdb::Kind;

constexpr std::size_t kNameFields = 2;  // RealName and LordName come first

constexpr char kHexDigits[] = "0123456789abcdef";

std::size_t FieldCount(Fields fields) {
  return fields == Fields::Names ? kNameFields : std::size(kFields);
}

// A field's key with its punctuation, made when the program is compiled.
template <std::size_t I>
constexpr auto JsonKey() {
  constexpr std::string_view name = kFields[I].name;
  std::array<char, name.size() + 4> k{};
  k[0] = ',';
  k[1] = '"';
  for (std::size_t i = 0; i < name.size(); ++i) k[i + 2] = name[i];
  k[name.size() + 2] = '"';
  k[name.size() + 3] = ':';
  return k;
}

template <std::size_t I>
char* PutJsonField(char* p, const playerdb::Potions_Info& r) {
  static constexpr auto kKey = JsonKey<I>();
  constexpr FieldLayout d = kFields[I];
  p = std::copy(kKey.begin(), kKey.end(), p);
  if constexpr (d.kind == Kind::Str)
    return playerdb::PutJsonName(p, r.StrView(d.fld));
  else
    return playerdb::PutFieldNumber<I>(p, r);
}

// The first N fields, each written by code made for it from the table.
template <std::size_t... I>
char* PutJsonFields(char* p, const playerdb::Potions_Info& r, std::index_sequence<I...>) {
  ((p = PutJsonField<I>(p, r)), ...);
  return p;
}

// The UTF-8 of each CP437 character, and whether it makes CSV quote the
// field. A NUL is kCsvNul: the PC's blank would come back as 0x20.
struct CsvChar {
  char text[4];
  uint8_t size;
  bool quotes;
};
const std::array<CsvChar, 256>& CsvChars() {
  static const auto kTable = [] {
    const Encoding utf8 = Encoding::Utf8();
    std::array<CsvChar, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string s(utf8.Of(static_cast<uint8_t>(b)));
      if (b == 0) {
        s.clear();
        runtime::AppendUtf8(s, playerdb::kCsvNul);
      }
      CsvChar& c = t[static_cast<std::size_t>(b)];
      c.size = static_cast<uint8_t>(std::min(s.size(), sizeof c.text));
      std::copy(s.begin(), s.begin() + c.size, c.text);
      c.quotes = s.find_first_of(",\"\r\n") != std::string::npos;
    }
    return t;
  }();
  return kTable;
}

template <std::size_t I>
char* PutCsvField(char* p, const playerdb::Potions_Info& r) {
  constexpr FieldLayout d = kFields[I];
  *p++ = ',';
  if constexpr (d.kind == Kind::Str) {
    const std::array<CsvChar, 256>& chars = CsvChars();
    const std::string_view s = r.StrView(d.fld);
    bool quoted = false;
    for (char c : s) quoted |= chars[static_cast<uint8_t>(c)].quotes;
    if (quoted) *p++ = '"';
    if (!s.empty() &&
        kCsvEscaped.find(chars[static_cast<uint8_t>(s[0])].text[0]) != std::string_view::npos)
      *p++ = '\'';
    for (char c : s) {
      const CsvChar& u = chars[static_cast<uint8_t>(c)];
      for (uint8_t k = 0; k < u.size; ++k) {
        if (quoted && u.text[k] == '"') *p++ = '"';  // a quote inside is doubled
        *p++ = u.text[k];
      }
    }
    if (quoted) *p++ = '"';
    return p;
  } else {
    return playerdb::PutFieldNumber<I>(p, r);
  }
}

template <std::size_t... I>
char* PutCsvFields(char* p, const playerdb::Potions_Info& r, std::index_sequence<I...>) {
  ((p = PutCsvField<I>(p, r)), ...);
  return p;
}

char* PutBase(char* p, const playerdb::Potions_Info& r) {
  *p++ = 'x';
  for (const uint8_t b : r.raw) {
    *p++ = kHexDigits[b >> 4];
    *p++ = kHexDigits[b & 15];
  }
  return p;
}

}  // namespace

std::optional<playerdb::Potions_Info> BaseFromText(std::string_view text) {
  if (text.size() != 1 + 2 * playerdb::kRecordSize || (text[0] != 'x' && text[0] != 'X'))
    return std::nullopt;
  // Each character's digit, -1 for none.
  static constexpr auto kDigit = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[c] = static_cast<int8_t>(runtime::HexDigit(static_cast<char>(c)));
    return t;
  }();
  playerdb::Potions_Info r;
  const char* hex = text.data() + 1;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // An import reads a base a row: eight digits at a time, four bytes.
    constexpr uint64_t k1 = 0x0101010101010101u, k80 = 0x8080808080808080u;
    for (; i + 4 <= playerdb::kRecordSize; i += 4) {
      uint64_t w;
      std::memcpy(&w, hex + 2 * i, 8);
      // A digit is 0 to 9 past '0'; a letter, in lower case, 1 to 6 past
      // '`' (no byte's sum below carries into the next).
      const uint64_t lower = w | (k1 * 0x20), digit = w ^ (k1 * '0'), letter = lower ^ (k1 * '`');
      const uint64_t is_digit = ~((((digit & ~k80) + k1 * 0x76) | digit)) & k80;
      const uint64_t is_letter =
          ~((((letter & ~k80) + k1 * 0x79) | letter)) & ((letter & ~k80) + k1 * 0x7F) & k80;
      if ((is_digit | is_letter) != k80) return std::nullopt;
      const uint64_t v = (lower & (k1 * 0x0F)) + ((lower >> 6) & k1) * 9;
      uint64_t b = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFu;
      b = (b | (b >> 8)) & 0x0000FFFF0000FFFFu;
      b = (b | (b >> 16)) & 0xFFFFFFFFu;
      const auto bytes = static_cast<uint32_t>(b);
      std::memcpy(r.raw.data() + i, &bytes, 4);
    }
  }
  int bad = 0;
  for (; i < playerdb::kRecordSize; ++i) {
    const int hi = kDigit[static_cast<uint8_t>(hex[2 * i])];
    const int lo = kDigit[static_cast<uint8_t>(hex[2 * i + 1])];
    bad |= hi | lo;
    r.raw[i] = static_cast<uint8_t>((hi & 15) << 4 | (lo & 15));
  }
  if (bad < 0) return std::nullopt;
  return r;
}

void AppendJsonRecord(std::string& out, uint64_t number, const playerdb::Potions_Info& r,
                      Fields fields) {
  // A record's object, at most: 28 keys of 16 characters, 26 numbers of 11,
  // 70 name characters of up to 6 bytes each, the record number and the
  // base of 249.
  char buf[2048];
  static constexpr std::string_view kHead = "{\"record\":";
  char* p = std::copy(kHead.begin(), kHead.end(), buf);
  p = std::to_chars(p, p + 24, number).ptr;
  if (fields == Fields::Names)
    p = PutJsonFields(p, r, std::make_index_sequence<kNameFields>());
  else
    p = PutJsonFields(p, r, std::make_index_sequence<std::size(kFields)>());
  if (fields == Fields::Export) {
    static constexpr std::string_view kKey = ",\"base\":\"";
    p = std::copy(kKey.begin(), kKey.end(), p);
    p = PutBase(p, r);
    *p++ = '"';
  }
  *p++ = '}';
  out.append(buf, p);
}

void AppendCsvHeader(std::string& out, Fields fields) {
  out += "record";
  for (std::size_t i = 0; i < FieldCount(fields); ++i) {
    out += ',';
    out += kFields[i].name;
  }
  if (fields == Fields::Export) {
    out += ',';
    out += kBaseKey;
  }
  out += "\r\n";
}

void AppendCsvRecord(std::string& out, uint64_t number, const playerdb::Potions_Info& r,
                     Fields fields) {
  // A row, at most: the record number, 26 numbers of 11 characters, 70
  // name characters of up to 4 bytes each, the apostrophes, the quotes, the
  // commas and the base of 239.
  char buf[1024];
  char* p = std::to_chars(buf, buf + 24, number).ptr;
  if (fields == Fields::Names)
    p = PutCsvFields(p, r, std::make_index_sequence<kNameFields>());
  else
    p = PutCsvFields(p, r, std::make_index_sequence<std::size(kFields)>());
  if (fields == Fields::Export) {
    *p++ = ',';
    p = PutBase(p, r);
  }
  *p++ = '\r';
  *p++ = '\n';
  out.append(buf, p);
}

}  // namespace vaskdb
