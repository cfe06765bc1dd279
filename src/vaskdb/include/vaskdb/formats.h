// The output formats of the reading commands.
#pragma once

#include <cstdint>
#include <string>

#include "playerdb/record.h"
#include "vaskdb/encoding.h"
#include "vaskdb/screen_text.h"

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

// The list's line for people: number, real name and LORD name in columns,
// as the record screen shows the names. `ansi` writes CP437 with the
// colours as ANSI SGR codes and CR LF line ends, as bulletins are;
// otherwise plain text in `enc`.
class ListLine {
 public:
  ListLine(const Encoding& enc, bool ansi) : enc_(enc), ansi_(ansi) {}
  void Append(std::string& out, uint64_t number, const playerdb::Potions_Info& r);

 private:
  const Encoding& enc_;
  bool ansi_;
  ScreenText st_;
  std::vector<ui::Cell> line_;
};

// Record `number` of `count` as the record screen shows it: its heading,
// then its field rows, as text in `enc`.
std::string ShowText(const playerdb::Potions_Info& r, uint64_t number, uint64_t count,
                     const Encoding& enc);

}  // namespace vaskdb
