// The record's fields as JSON values, one representation for the export
// and for the journal of changes, and a small reader for both.
//
// A name is UTF-8 of its CP437 characters, colour codes as stored, with
// the PC's glyphs for the control bytes and U+0000 for a NUL (which the PC
// shows as a blank), so that every byte comes back as it was; a number is
// a number; a flag is its raw byte.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playerdb/record.h"

namespace playerdb {

// UTF-8 of a CP437 byte, escaped for a JSON string.
const std::string& JsonUtf8(uint8_t cp437);
// Whether JsonUtf8(cp437) is that one byte itself, as most of a name is.
const std::array<bool, 256>& JsonItself();
// CSV's NUL: many a CSV reader stops at a NUL byte, so the CSV writes the
// sign for one instead. CP437 has no such character: it is never a name's.
inline constexpr char32_t kCsvNul = U'\u2400';
// A name's text back as its CP437 bytes: each character's byte, U+0000 and
// kCsvNul a NUL. Nothing, with `why` ("CP437 has no U+4E2D in a name"),
// when a character has no byte.
std::optional<std::string> NameFromText(std::string_view utf8, std::string& why);
// The same into `out`, whose room a reader of many names keeps; false when
// a character has no byte.
bool NameFromText(std::string_view utf8, std::string& out, std::string& why);
// Any text as a JSON string, quotes included: valid UTF-8 kept, control
// characters escaped, every byte of invalid UTF-8 as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// A field's value as the record holds it: a name's CP437 characters, or a
// number (a flag's raw byte).
struct Value {
  int64_t num = 0;
  std::string str;
  bool operator==(const Value&) const = default;
};
Value ValueOf(const Potions_Info& r, const FieldLayout& d);
// Stores `v`; a name is cut to its capacity.
void SetValue(Potions_Info& r, const FieldLayout& d, const Value& v);

struct JsonMember;

// A parsed JSON value. Numbers are whole numbers only, as every value
// here is.
struct Json {
  enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  int64_t number = 0;
  std::string text;  // String: UTF-8
  std::vector<Json> items;
  // An object's members, in the order given. Not a std::pair: a pair of an
  // incomplete type asks whether it can be default-constructed, which
  // libstdc++ under clang cannot answer here.
  std::vector<JsonMember> members;

  const Json* Member(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  Json value;
};

// Parses one value at `pos` (white space around it skipped) and moves
// `pos` past it; nothing, with `why` set, when the text is no JSON.
std::optional<Json> ParseJson(std::string_view text, std::size_t& pos, std::string& why);

// A JSON value as a field's value: a string for a name, a whole number
// for the others. Nothing, with `why`, when it is of the wrong kind.
std::optional<Value> FieldValueFromJson(const FieldLayout& d, const Json& j, std::string& why);

}  // namespace playerdb
