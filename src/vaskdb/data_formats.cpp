// JSON and CSV: every field under the name the record layout gives it.
#include <charconv>

#include "vaskdb/formats.h"

namespace vaskdb {

namespace {

using playerdb::FieldLayout;
using playerdb::kFields;
using playerdb::Kind;

constexpr std::size_t kNameFields = 2;  // RealName and LordName come first

std::size_t FieldCount(Fields fields) {
  return fields == Fields::Names ? kNameFields : std::size(kFields);
}

void AppendNumber(std::string& out, int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

bool NeedsQuotes(std::string_view s) {
  return s.find_first_of(",\"\r\n") != std::string_view::npos;
}

void AppendCsvText(std::string& out, std::string_view s) {
  if (!NeedsQuotes(s)) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendJsonRecord(std::string& out, uint64_t number, const playerdb::Potions_Info& r,
                      Fields fields) {
  // The keys with their punctuation, built once.
  static const auto kKeys = [] {
    std::array<std::string, std::size(kFields)> keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
      keys[i] = std::string(",\"") + kFields[i].name + "\":";
    return keys;
  }();
  out += "{\"record\":";
  AppendNumber(out, static_cast<int64_t>(number));
  for (std::size_t i = 0; i < FieldCount(fields); ++i) {
    const FieldLayout& d = kFields[i];
    out += kKeys[i];
    if (d.kind == Kind::Str) {
      out += '"';
      for (char c : r.StrView(d.fld)) out += JsonUtf8(static_cast<uint8_t>(c));
      out += '"';
    } else {
      AppendNumber(out, r.Num(d.fld));
    }
  }
  out += '}';
}

void AppendCsvHeader(std::string& out, Fields fields) {
  out += "record";
  for (std::size_t i = 0; i < FieldCount(fields); ++i) {
    out += ',';
    out += kFields[i].name;
  }
  out += "\r\n";
}

void AppendCsvRecord(std::string& out, uint64_t number, const playerdb::Potions_Info& r,
                     Fields fields) {
  static const Encoding kUtf8 = Encoding::Utf8();
  AppendNumber(out, static_cast<int64_t>(number));
  std::string text;
  for (std::size_t i = 0; i < FieldCount(fields); ++i) {
    const FieldLayout& d = kFields[i];
    out += ',';
    if (d.kind == Kind::Str) {
      text.clear();
      kUtf8.Append(text, r.StrView(d.fld));
      AppendCsvText(out, text);
    } else {
      AppendNumber(out, r.Num(d.fld));
    }
  }
  out += "\r\n";
}

}  // namespace vaskdb
