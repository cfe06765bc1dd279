// A line of the journal of changes: one JSON object, without its line end,
// telling the change of one record.
//
//   {"seq":12,"time":"2026-12-22T09:33:01.123Z","program":"vaskdb",
//    "user":"sysop","host":"bbs","record":5,
//    "old":{"Strength":10},"new":{"Strength":250},"undoes":7}
//
// "record" counts from 1; "old" and "new" hold the fields whose value
// changed, in the export's names and values; "undoes" only on an undo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playerdb/json.h"
#include "playerdb/record.h"

namespace playerdb {

// The greatest sequence number: a JSON reader that keeps numbers as doubles
// (jq, a browser) reads every number up to it exactly. A line with a
// greater one is damaged, and no base to number on from.
inline constexpr uint64_t kMaxSeq = uint64_t{1} << 53;

struct FieldChange {
  const FieldLayout* layout = nullptr;
  Value old_value, new_value;
};
// The fields whose value differs between `before` and `after`, in record
// order. Bytes past a name's length are no part of its value.
std::vector<FieldChange> Changes(const Potions_Info& before, const Potions_Info& after);
// Whether any value differs: whether the change makes a line.
bool AnyChange(const Potions_Info& before, const Potions_Info& after);
// The fields of Changes, as a set, found from the bytes alone.
FieldSet ChangedFields(const Potions_Info& before, const Potions_Info& after);

// Who made a line, and when: the same for every line of one hold.
struct LineHead {
  uint64_t seq = 0;
  std::string time;  // ISO 8601, UTC
  std::string program, user, host;
};
// What every line of one hold says between its sequence number and its
// record: `,"time":…,"program":…,"user":…,"host":…,"record":` (the head's
// seq is no part of it).
std::string HeadJson(const LineHead& head);

// A line is its number, `{"seq":N`, then what follows it, made apart so that
// lines made before their number is known are numbered by putting the
// number in front (a JournalBatch does both). Each appends to `out`,
// without a line end; AppendLineAfterSeq returns false, with nothing
// appended, when no value changed.
void AppendSeq(std::string& out, uint64_t seq);
bool AppendLineAfterSeq(std::string& out, std::string_view head_json, uint64_t record,
                        const Potions_Info& before, const Potions_Info& after,
                        std::optional<uint64_t> undoes);

// The same, written at `p` for a writer that makes the room itself: the
// line of the fields `changed` (ChangedFields, not none), at `p` with room
// for MostLineBytes; each returns the end. The room is more than the line
// takes: keys and small numbers are copied in pieces of a fixed size.
inline constexpr std::size_t kMostSeqBytes = 7 + 20;  // {"seq":N
inline constexpr std::size_t kMostKeyBytes = 16;      // ,"Banish_Count":
char* PutSeq(char* p, uint64_t seq);
std::size_t MostLineBytes(std::size_t head_json_bytes, const FieldSet& changed,
                          const Potions_Info& before, const Potions_Info& after);
char* PutLineAfterSeq(char* p, std::string_view head_json, uint64_t record, const FieldSet& changed,
                      const Potions_Info& before, const Potions_Info& after,
                      std::optional<uint64_t> undoes);

// The sequence number a line starts with, as AppendSeq writes it; nothing
// for a number that is no number of a journal's (0, or past kMaxSeq).
std::optional<uint64_t> SeqOf(std::string_view line);

struct Entry {
  uint64_t seq = 0;
  std::string time;
  int64_t time_ms = 0;  // since 1970, UTC
  std::string program, user, host;
  uint64_t record = 0;  // 1-based
  std::vector<FieldChange> changes;
  std::optional<uint64_t> undoes;
  std::string line;  // as stored
};
// A line of the journal; nothing when it is no entry (torn, damaged). A
// line in the writer's own form is read flat, field by field; any other is
// read as JSON (ParseEntryAsJson), with the same result.
std::optional<Entry> ParseEntry(std::string_view line);
std::optional<Entry> ParseEntryAsJson(std::string_view line);
// "2026-12-22T09:33:01.123Z", or a date, or a date and time with or
// without seconds and "Z": milliseconds since 1970, UTC.
std::optional<int64_t> ParseTime(std::string_view text);

}  // namespace playerdb
