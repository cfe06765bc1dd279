// The output formats of the reading commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "playerdb/record.h"
#include "vaskdb/encoding.h"

namespace vaskdb {

// Which fields a JSON object or CSV row carries: the names, every field,
// or every field and then the base, the record's bytes as exported, by
// which import tells what was edited.
enum class Fields : uint8_t { Names, All, Export };

// The base's key and column, and its text: 'x' and the record's bytes in
// hex. The letter keeps a spreadsheet from reading the digits as a number.
inline constexpr std::string_view kBaseKey = "base";
std::optional<playerdb::Potions_Info> BaseFromText(std::string_view text);

// A CSV text cell that starts with one of these would be a formula to a
// spreadsheet: it is written with an apostrophe in front. So is one that
// starts with an apostrophe, so that import takes one leading apostrophe
// off every name and has the exact text.
inline constexpr std::string_view kCsvEscaped = "=+-@\t\r'";

// JSON: {"record":N,"RealName":...}; names UTF-8 with their colour codes
// as stored, numbers as numbers, flags as their raw byte.
void AppendJsonRecord(std::string& out, uint64_t number, const playerdb::Potions_Info& r,
                      Fields fields);
// CSV (RFC 4180, CRLF line ends): the header row and one row per record.
void AppendCsvHeader(std::string& out, Fields fields);
void AppendCsvRecord(std::string& out, uint64_t number, const playerdb::Potions_Info& r,
                     Fields fields);

// Record `number` of `count` as the record screen shows it: its heading,
// then its field rows, as text in `enc`.
std::string ShowText(const playerdb::Potions_Info& r, uint64_t number, uint64_t count,
                     const Encoding& enc);

}  // namespace vaskdb
