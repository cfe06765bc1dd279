// history and undo: the journal read back, and its entries undone field by
// field where nobody changed the field since.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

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

void AppendValue(std::string& out, const Encoding& enc, const FieldLayout& d,
                 const playerdb::Value& v) {
  if (d.kind == playerdb::Kind::Str) {
    out += '"';
    enc.Append(out, v.str);
    out += '"';
  } else {
    out += std::to_string(v.num);
  }
}

// The journal, with a word on standard error for lines that are no entry.
playerdb::JournalRead ReadAndTell(Context& ctx, const std::string& path) {
  playerdb::JournalRead j = playerdb::ReadJournal(ctx.clock, path);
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

int History(Context& ctx, const std::string& path, const Invocation& inv) {
  const playerdb::JournalRead j = ReadAndTell(ctx, path);
  // These point into j.entries, so j has to stay alive and unchanged until the last line is
  // written.
  std::vector<const Entry*> shown;
  for (const Entry& e : j.entries) {
    if (!inv.records.empty() && e.record != inv.records.front()) continue;
    if (inv.since_ms && e.time_ms < *inv.since_ms) continue;
    shown.push_back(&e);
  }
  // The last K are counted after the filters: with 10 entries left and K at 3, the first 7 are
  // erased. A K as large as the list keeps it whole, and the size test keeps the subtraction from
  // going below zero.
  if (inv.last_k && shown.size() > *inv.last_k)
    shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(*inv.last_k));
  for (const Entry* e : shown) {
    std::string& out = ctx.out.buf();
    if (inv.format == Format::Json) {
      out += e->line;
    } else {
      out += "#" + std::to_string(e->seq) + " " + Printable(e->time) + " " + Printable(e->program) +
             " " + Printable(e->user) + "@" + Printable(e->host) + " " +
             DescribeChanges(ctx.enc, e->record, e->changes);
      if (e->undoes) out += " (undoes #" + std::to_string(*e->undoes) + ")";
    }
    out += '\n';
    ctx.out.Written();
  }
  return kDone;
}

int Undo(Context& ctx, const std::string& path, const Invocation& inv) {
  const playerdb::JournalRead j = ReadAndTell(ctx, path);
  // Every entry is found before anything is written.
  std::map<uint64_t, const Entry*> by_seq;
  for (const Entry& e : j.entries) by_seq[e.seq] = &e;
  std::vector<const Entry*> todo;
  if (inv.last_entry) {
    if (j.entries.empty()) throw UsageError("undo: the journal has no entries");
    todo.push_back(&j.entries.back());
  }
  // Missing numbers are gathered first, so one message names them all, as in #4, #9.
  std::string missing;
  for (uint64_t seq : inv.entries) {
    const auto it = by_seq.find(seq);
    if (it == by_seq.end())
      missing += (missing.empty() ? "#" : ", #") + std::to_string(seq);
    else
      todo.push_back(it->second);
  }
  if (!missing.empty()) throw UsageError("undo: no entry " + missing + " in the journal");
  // Newest first, each once: an older change of a field can only be put
  // back once the newer ones have been.
  std::sort(todo.begin(), todo.end(),
            [](const Entry* a, const Entry* b) { return a->seq > b->seq; });
  // unique compares neighbours, so it needs the sort above. It also folds --last together with the
  // same entry given by number.
  todo.erase(std::unique(todo.begin(), todo.end(),
                         [](const Entry* a, const Entry* b) { return a->seq == b->seq; }),
             todo.end());

  // Opened after the usage checks above, so a mistyped number fails before a database is opened
  // for change.
  playerdb::Database db = ChangingDatabase(ctx, path);
  int rc = kDone;
  for (const Entry* e : todo) {
    const std::string head = "entry #" + std::to_string(e->seq) + ": ";
    std::vector<FieldChange> undone, left;
    // The mark has to be set before the update and cleared after it, or changes made later would
    // carry it too.
    ctx.journal->SetUndoes(e->seq);
    const auto done = db.Update(e->record - 1, [&](Potions_Info& r) {
      // Both lists start empty on each call, so a repeated call would not report a field twice.
      undone.clear();
      left.clear();
      for (const FieldChange& c : e->changes) {
        const playerdb::Value now = playerdb::ValueOf(r, *c.layout);
        // If the entry took a field from 10 to 25, the field goes back to 10 only while it still
        // holds 25. At 30 someone has changed it since, and it is left alone.
        if (now == c.new_value) {
          playerdb::SetValue(r, *c.layout, c.old_value);
          undone.push_back({c.layout, now, c.old_value});
        } else {
          // Here the old value is the one the entry wrote and the new value is what the record
          // holds now, the pair the message below prints.
          left.push_back({c.layout, c.new_value, now});
        }
      }
    });
    ctx.journal->SetUndoes(std::nullopt);
    std::string& out = ctx.out.buf();
    // A record that is not there does not stop the run: the remaining entries are still tried.
    if (!done) {
      out += head + NoRecord(e->record) + ": nothing undone\n";
      rc = kRefused;
      continue;
    }
    if (!undone.empty())
      out += head + "undone: " + DescribeChanges(ctx.enc, e->record, undone) + "\n";
    for (const FieldChange& c : left) {
      out += head + "left: record " + std::to_string(e->record) + ": " + c.layout->name + " is ";
      AppendValue(out, ctx.enc, *c.layout, c.new_value);
      out += ", not the entry's ";
      AppendValue(out, ctx.enc, *c.layout, c.old_value);
      out += ": changed since\n";
      // One field left is enough for a refused result, even if others of the same entry were
      // undone.
      rc = kRefused;
    }
    ctx.out.Written();
  }
  return rc;
}

}  // namespace vaskdb
