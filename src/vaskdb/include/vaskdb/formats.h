// The output formats of the reading commands.
#pragma once

#include <cstdint>
#include <string>

#include "playerdb/record.h"
#include "vaskdb/encoding.h"

namespace vaskdb {

// Which fields a JSON object or CSV row carries.
enum class Fields : uint8_t { Names, All };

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
