// history and undo: the journal read back, and its entries undone field by
// field where nobody changed the field since.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal.h"
#include "playerdb/decimal.h"
#include "playerdb/field_rule.h"
#include "playerdb/journal.h"
#include "runtime/shown_text.h"
#include "vaskdb/commands.h"

namespace vaskdb {

namespace {

using playerdb::Entry;
using playerdb::FieldChange;
using playerdb::FieldLayout;
using playerdb::Potions_Info;

// A text from the journal, fit for a terminal: control characters would
// act on it.
std::string Printable(const std::string& s) {
  return runtime::ShownText(s, runtime::Controls::Marks);
}

// The bytes one value of field `d` takes at most as shown: a name of
// `chars` characters in its quotes, each character as many bytes as an
// encoding's longest (a quote or a backslash two); a number in 11.
constexpr std::size_t MostShownBytes(const FieldLayout& d, std::size_t chars) {
  return d.kind == playerdb::Kind::Str ? 2 + Encoding::kMostCharBytes * chars : 11;
}

// A name in double quotes; a quote or a backslash in it gets a backslash
// before it, so that where the name ends can always be told. `p` has room
// for MostShownBytes.
char* PutName(char* p, const Encoding& enc, std::string_view cp437) {
  *p++ = '"';
  for (const char c : cp437) {
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = c;
      continue;
    }
    const std::string_view shown = enc.Of(static_cast<uint8_t>(c));
    if (shown.size() == 1) {
      *p++ = shown[0];
    } else {
      std::memcpy(p, shown.data(), shown.size());
      p += shown.size();
    }
  }
  *p++ = '"';
  return p;
}

char* PutText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* PutNumber(char* p, int64_t v) {
  return std::to_chars(p, p + 20, v).ptr;
}

void AppendValue(std::string& out, const Encoding& enc, const FieldLayout& d,
                 const playerdb::Value& v) {
  if (d.kind != playerdb::Kind::Str) {
    char buf[24];
    out.append(buf, PutNumber(buf, v.num));
    return;
  }
  // A journal's name may be longer than any field holds.
  const std::size_t at = out.size();
  out.resize(at + MostShownBytes(d, v.str.size()));
  out.resize(static_cast<std::size_t>(PutName(out.data() + at, enc, v.str) - out.data()));
}

// The longest AppendChanges makes: every field changed, each name at its
// capacity, and the record's number.
constexpr std::size_t kMostChangesBytes = [] {
  std::size_t n = std::string_view("record : ").size() + 20;
  for (const FieldLayout& d : playerdb::kFields)
    n += std::string_view(d.name).size() + std::string_view(",  -> ").size() + 1 +
         2 * MostShownBytes(d, d.cap);
  return n;
}();

// The journal, as much of it as `query` needs, with a word on standard
// error for lines read that are no entry.
playerdb::JournalRead ReadAndTell(Context& ctx, const std::string& path,
                                  const playerdb::JournalQuery& query) {
  playerdb::JournalRead j = playerdb::ReadJournal(ctx.clock, path, query);
  if (!j.error.empty()) throw UsageError("the journal cannot be read: " + j.error);
  if (j.skipped > 0) {
    ctx.err.Put(
        "vaskdb: skipped " + std::to_string(j.skipped) + (j.skipped == 1 ? " line" : " lines") +
        " of the journal that " + (j.skipped == 1 ? "is" : "are") + " no entry" +
        (j.torn_end ? " (the last one torn, cut off by a kill or a full disk)" : "") + "\n");
  }
  return j;
}

}  // namespace

// Undo and import print through this too. A change of one field reads like: record 5: RealName "A"
// -> "B". Further changes follow after a comma, and the line end is left to the caller.
std::string DescribeChanges(const Encoding& enc, uint64_t record,
                            const std::vector<FieldChange>& changes) {
  std::string out = "record " + std::to_string(record) + ":";
  bool first = true;
  for (const FieldChange& c : changes) {
    out += first ? " " : ", ";
    first = false;
    out += c.layout->name;
    out += ' ';
    AppendValue(out, enc, *c.layout, c.old_value);
    out += " -> ";
    AppendValue(out, enc, *c.layout, c.new_value);
  }
  return out;
}

bool AppendChanges(std::string& out, const Encoding& enc, uint64_t record,
                   const Potions_Info& before, const Potions_Info& after) {
  if (before == after) return false;
  // Made on the stack and appended in one piece, each field's look and
  // text unrolled for its place and kind: a restore or an import tells
  // hundreds of thousands of records. Each field that changed is
  // " Name old -> new,", and the last comma is dropped.
  // The digit writers may write a piece past a number's end.
  char buf[kMostChangesBytes + playerdb::kSignedRoom];
  char* p = PutText(buf, "record ");
  p = playerdb::PutDecimal(p, record);
  *p++ = ':';
  char* const head_end = p;
  const auto field = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    constexpr FieldLayout d = playerdb::kFields[I];
    constexpr std::string_view name = d.name;
    if constexpr (d.kind == playerdb::Kind::Str) {
      if (before.StrView(d.fld) == after.StrView(d.fld)) return;
      *p++ = ' ';
      p = PutText(p, name);
      *p++ = ' ';
      p = PutName(p, enc, before.StrView(d.fld));
      p = PutText(p, " -> ");
      p = PutName(p, enc, after.StrView(d.fld));
      *p++ = ',';
    } else if constexpr (d.width() == 1) {
      // Written whether it changed or not, and kept only if it did: which
      // of the one-byte fields changed is past guessing.
      const uint8_t was = before.raw[d.offset], now = after.raw[d.offset];
      char* q = p;
      *q++ = ' ';
      q = PutText(q, name);
      *q++ = ' ';
      q = playerdb::PutByte(q, was);
      q = PutText(q, " -> ");
      q = playerdb::PutByte(q, now);
      *q++ = ',';
      p += (q - p) * static_cast<std::ptrdiff_t>(was != now);
    } else {
      const int32_t was = before.Num(d.fld), now = after.Num(d.fld);
      if (was == now) return;
      *p++ = ' ';
      p = PutText(p, name);
      *p++ = ' ';
      p = playerdb::PutSigned(p, was);
      p = PutText(p, " -> ");
      p = playerdb::PutSigned(p, now);
      *p++ = ',';
    }
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (field(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<playerdb::kFieldCount>{});
  if (p == head_end) return false;  // only bytes past a name's end differ
  out.append(buf, p - 1);
  return true;
}

namespace {

// For each entry that has been undone, the undo that did it. Newest first,
// so an undo that was itself undone since undoes nothing.
std::map<uint64_t, uint64_t> UndoneBy(const std::vector<Entry>& entries) {
  std::map<uint64_t, uint64_t> by;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e)
    if (e->undoes && !by.contains(e->seq)) by.emplace(*e->undoes, e->seq);
  return by;
}

std::string Where(const Entry& e) {
  // Appended, not "#" + ...: GCC 12's Windows build takes that for an
  // overlapping copy (-Wrestrict).
  std::string where = "#";
  where += std::to_string(e.seq);
  where += " (";
  where += Printable(e.time);
  where += ')';
  return where;
}

// Why the entry's old values cannot go back, one line each; none when
// they all may. A journal line is outside input: each value meets the
// rule that `set` applies.
std::vector<std::string> Refusals(const Encoding& enc, const Entry& e) {
  std::vector<std::string> out;
  for (const FieldChange& c : e.changes) {
    const FieldLayout& d = *c.layout;
    std::string why = d.name;
    // A name goes back byte for byte, a NUL or a control byte the file held
    // included: only its length is the field's to refuse. A number or flag
    // must be one the field takes.
    const bool fits = d.kind == playerdb::Kind::Str ? c.old_value.str.size() <= d.cap
                                                    : playerdb::Fits(d, c.old_value);
    if (!d.editable) {
      why += " is display-only";
    } else if (!fits) {
      why += ' ';
      AppendValue(why, enc, d, c.old_value);
      why += std::string(" refused: ") + d.name + " takes " + playerdb::Takes(d);
    } else {
      continue;
    }
    out.push_back(why);
  }
  return out;
}

// Undoes one entry in one lock hold, saying what it did; false when it
// wrote nothing. `rc` becomes kRefused when anything asked was not done.
bool UndoEntry(Context& ctx, playerdb::Database& db, const Entry& e,
               const std::map<uint64_t, uint64_t>& undone_by, int& rc) {
  const std::string head = "entry #" + std::to_string(e.seq) + ": ";
  std::string& out = ctx.out.buf();
  // Undone twice, it would put back what a later change wrote.
  if (const auto u = undone_by.find(e.seq); u != undone_by.end()) {
    out += head + "already undone by #" + std::to_string(u->second) + "\n";
    ctx.out.Written();
    rc = kRefused;
    return false;
  }
  const std::vector<std::string> refused = Refusals(ctx.enc, e);
  if (!refused.empty()) {
    for (const std::string& why : refused)
      out += head + "nothing undone: record " + std::to_string(e.record) + ": " + why + "\n";
    ctx.out.Written();
    rc = kRefused;
    return false;
  }
  Potions_Info before;
  std::vector<FieldChange> left;
  ctx.journal->SetUndoes(e.seq);
  const auto after = db.Update(e.record - 1, [&](Potions_Info& r) {
    before = r;
    left.clear();
    for (const FieldChange& c : e.changes) {
      const playerdb::Value now = playerdb::ValueOf(r, *c.layout);
      if (now == c.new_value)
        playerdb::SetValue(r, *c.layout, c.old_value);
      else if (now != c.old_value)
        left.push_back({c.layout, c.new_value, now});
    }
  });
  ctx.journal->SetUndoes(std::nullopt);
  if (!after) {
    out += head + NoRecord(e.record) + ": nothing undone\n";
    ctx.out.Written();
    rc = kRefused;
    return false;
  }
  // What the file now holds, not what the line asked for.
  const std::vector<FieldChange> undone = playerdb::Changes(before, *after);
  if (!undone.empty())
    out += head + "undone: " + DescribeChanges(ctx.enc, e.record, undone) + "\n";
  else if (left.empty())
    out += head + "nothing to undo: record " + std::to_string(e.record) +
           " holds the entry's old values\n";
  for (const FieldChange& c : left) {
    out += head + "left: record " + std::to_string(e.record) + ": " + c.layout->name + " is ";
    AppendValue(out, ctx.enc, *c.layout, c.new_value);
    out += ", not the entry's ";
    AppendValue(out, ctx.enc, *c.layout, c.old_value);
    out += ": changed since\n";
    rc = kRefused;
  }
  ctx.out.Written();
  return !undone.empty();
}

}  // namespace

int History(Context& ctx, const std::string& path, const Invocation& inv) {
  playerdb::JournalQuery query;
  if (!inv.records.empty()) query.record = inv.records.front();
  query.since_ms = inv.since_ms;
  query.last = inv.last_k;
  const playerdb::JournalRead j = ReadAndTell(ctx, path, query);
  const std::map<uint64_t, uint64_t> undone_by = UndoneBy(j.entries);
  std::vector<const Entry*> shown;
  for (const Entry& e : j.entries) {
    if (!inv.records.empty() && e.record != inv.records.front()) continue;
    if (inv.since_ms && e.time_ms < *inv.since_ms) continue;
    shown.push_back(&e);
  }
  if (inv.last_k && shown.size() > *inv.last_k)
    shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(*inv.last_k));
  // Older entries have been rotated out: where the kept ones begin says
  // how far back the answer can reach.
  if (inv.format != Format::Json && j.first)
    ctx.out.Put("the journal begins at " + Where(*j.first) + "\n");
  for (const Entry* e : shown) {
    std::string& out = ctx.out.buf();
    if (inv.format == Format::Json) {
      // The line as the journal holds it, but with no control character
      // that would act on the terminal.
      out += runtime::ShownJson(e->line);
    } else {
      out += '#';
      out += std::to_string(e->seq) + " " + Printable(e->time) + " " + Printable(e->program) + " " +
             Printable(e->user) + "@" + Printable(e->host) + " " +
             DescribeChanges(ctx.enc, e->record, e->changes);
      if (e->undoes) out += " (undoes #" + std::to_string(*e->undoes) + ")";
      if (const auto u = undone_by.find(e->seq); u != undone_by.end())
        out += " (undone by #" + std::to_string(u->second) + ")";
    }
    out += '\n';
    ctx.out.Written();
  }
  return kDone;
}

int Undo(Context& ctx, const std::string& path, const Invocation& inv) {
  playerdb::JournalQuery query;
  if (inv.last_entry) {
    query.last = inv.last_k.value_or(1);
    query.to_undo = true;
  }
  query.seqs = inv.entries;
  const playerdb::JournalRead j = ReadAndTell(ctx, path, query);
  const std::map<uint64_t, uint64_t> undone_by = UndoneBy(j.entries);
  // Every entry is found before anything is written.
  std::map<uint64_t, const Entry*> by_seq;
  for (const Entry& e : j.entries) by_seq[e.seq] = &e;
  std::vector<const Entry*> todo;
  if (inv.last_entry) {
    if (!j.first) throw UsageError("undo: the journal has no entries");
    // As an editor's undo steps back: the newest changes not yet undone,
    // passing over the undos and what they undid.
    const uint64_t want = inv.last_k.value_or(1);
    for (auto e = j.entries.rbegin(); e != j.entries.rend() && todo.size() < want; ++e)
      if (!e->undoes && !undone_by.contains(e->seq)) todo.push_back(&*e);
    if (todo.empty())
      throw UsageError("undo: nothing to undo: every change in the journal is undone");
  }
  std::string gone, missing;
  for (uint64_t seq : inv.entries) {
    const auto it = by_seq.find(seq);
    std::string& list = j.first && seq < j.first->seq ? gone : missing;
    if (it == by_seq.end())
      list += (list.empty() ? "#" : ", #") + std::to_string(seq);
    else
      todo.push_back(it->second);
  }
  if (!gone.empty() || !missing.empty()) {
    std::string why;
    if (!gone.empty())
      why = (gone.find(',') == std::string::npos ? "entry " + gone + " is"
                                                 : "entries " + gone + " are") +
            " no longer in the journal; the oldest kept is " + Where(*j.first);
    if (!missing.empty())
      why += (why.empty() ? "" : "; ") + std::string("no entry ") + missing + " in the journal";
    throw UsageError("undo: " + why);
  }
  // Newest first, each once: an older change of a field can only be put
  // back once the newer ones have been.
  std::sort(todo.begin(), todo.end(),
            [](const Entry* a, const Entry* b) { return a->seq > b->seq; });
  todo.erase(std::unique(todo.begin(), todo.end(),
                         [](const Entry* a, const Entry* b) { return a->seq == b->seq; }),
             todo.end());

  int rc = kDone;
  if (inv.last_entry && todo.size() < inv.last_k.value_or(1)) {
    ctx.err.Put("vaskdb: undo: the journal holds " + std::to_string(todo.size()) +
                (todo.size() == 1 ? " change" : " changes") + " not yet undone, not " +
                std::to_string(*inv.last_k) + "\n");
    rc = kRefused;
  }
  playerdb::Database db = ChangingDatabase(ctx, path);
  std::string stuck;
  for (const Entry* e : todo)
    if (!UndoEntry(ctx, db, *e, undone_by, rc) && inv.last_entry)
      stuck += (stuck.empty() ? "#" : ", #") + std::to_string(e->seq);
  // Nothing journalled, nothing marks it undone.
  if (!stuck.empty())
    ctx.err.Put("vaskdb: undo: nothing written for " + stuck +
                ", which --last takes again; undo older entries by number (see vaskdb history)\n");
  return rc;
}

}  // namespace vaskdb
