/*
 * Carries out one parsed command line and returns its exit code. Run answers what needs no
 * database, finds the file, sets up a journal and hands over to the command's function, which
 * opens the database itself. The reading commands here open it read-only, walk or fetch records
 * and append text to the context's output buffer, while Set goes through ChangingDatabase so that
 * its change can be journalled. Record numbers count from 1 in arguments and output but from 0 in
 * calls to the database. A missing database or record is thrown as a UsageError.
 */
#include "vaskdb/commands.h"

#include <algorithm>
#include <functional>

#include "bulletin.h"
#include "check.h"
#include "formats.h"
#include "internal.h"
#include "list_line.h"
#include "playerdb/config.h"
#include "runtime/clock.h"
#include "runtime/cp437.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "vaskdb/values.h"

namespace vaskdb {

namespace {

using playerdb::Database;
using playerdb::OpenMode;
using playerdb::Potions_Info;
using playerdb::Step;

}  // namespace

// Takes the number as the user counts it, from 1.
std::string NoRecord(uint64_t number) {
  return "no record " + std::to_string(number) + " in the database";
}

// Finds the directory, from --dir or else from the configuration file, and returns the database's
// path only if something exists there. The remaining outcomes are usage errors, raised before a
// command opens anything.
std::string DatabaseFor(const Invocation& inv) {
  std::string igm_dir;
  bool cut = false;
  if (inv.dir) {
    // Room for the separator within the old 255-character path.
    if (inv.dir->size() >= runtime::kMaxString) throw UsageError("--dir: the name is too long");
    igm_dir = runtime::WithSeparator(*inv.dir);
  } else {
    // Looked for first, so that the user is told about --dir when the configuration file is
    // absent.
    if (!runtime::EntryExists(playerdb::CfgName))
      throw UsageError(std::string("no ") + playerdb::CfgName +
                       " in the current directory: give --dir DIR");
    const playerdb::ConfigLine line = playerdb::ReadConfigLine(playerdb::CfgName);
    igm_dir = line.dir;
    // Remembered for the message below: a path that was cut short may name a file that does not
    // exist, and the user could not tell why from the path alone.
    cut = line.cut;
  }
  const std::string path = playerdb::DatabasePath(igm_dir);
  if (!runtime::EntryExists(path))
    throw UsageError("no database: " + runtime::NameForMessage(path) + " was not found" +
                     (cut ? std::string(" (the line in ") + playerdb::CfgName + " has more than " +
                                std::to_string(playerdb::kIGMDirCap) +
                                " characters: the path is cut)"
                          : ""));
  return path;
}

namespace {

// An empty database is a new install, not damage: a command that names a
// record says why there is none, and the others go on over no records with
// a word on standard error.
void TellIfEmpty(const Invocation& inv, Context& ctx, const std::string& path) {
  // The database is a temporary that is gone at the end of this condition, so it is closed again
  // before the command opens its own.
  if (Database(ctx.clock, path, OpenMode::ReadOnly).Bytes() != 0) return;
  const std::string why = runtime::NameForMessage(path) + ": " + playerdb::kEmptyDatabase;
  // Of several record numbers the message names the first. The throw leaves Run before the journal
  // is set up.
  if (!inv.records.empty()) throw UsageError(NoRecord(inv.records.front()) + ": " + why);
  ctx.err.Put("vaskdb: " + why + "\n");
}

}  // namespace

namespace {

// How many entries the command's lines pushed out of the journal, and the
// oldest it still holds.
std::string DroppedNotice(const std::string& path, const playerdb::Dropped& d) {
  // The limit is kept in bytes; shifting by 20 turns it into MB, so 8388608 prints as 8.
  std::string out =
      "vaskdb: the journal keeps " + runtime::LastComponent(playerdb::JournalPath(path)) + " and " +
      std::to_string(playerdb::kJournalParts) + " older parts of " +
      std::to_string(playerdb::kJournalLimit >> 20) + " MB: this command's lines pushed out the " +
      std::to_string(d.entries) + " oldest " + (d.entries == 1 ? "entry" : "entries");
  // The entries pushed out are taken as consecutive numbers: first 5 with 3 entries reads "(#5 to
  // #7)", and a single one reads "(#5)".
  if (d.entries > 0)
    out += " (#" + std::to_string(d.first) +
           (d.entries > 1 ? " to #" + std::to_string(d.first + d.entries - 1) : "") + ")";
  if (d.oldest_kept)
    out += "; the oldest kept is #" + std::to_string(*d.oldest_kept) + " (" + d.oldest_time + ")";
  else
    out += "; it keeps no older entry";
  return out + "\n";
}

}  // namespace

// Without a journal in the context the database is opened for changes that are not journalled. Run
// puts one there before it calls a command, so this happens to a caller that comes here by another
// way.
playerdb::Database ChangingDatabase(Context& ctx, const std::string& path) {
  if (ctx.journal == nullptr) return Database(ctx.clock, path);
  return Database(ctx.clock, path, *ctx.journal);
}

// The order of the steps matters: help and version work without a database, refused values end the
// command before the file is looked for, and the journal is in place before any command function
// runs. A UsageError passes through to the caller.
int Run(const Invocation& inv, Context& ctx) {
  if (inv.command == Command::Help) {
    ctx.out.Put(HelpText());
    return kDone;
  }
  if (inv.command == Command::Version) {
    ctx.out.Put(VersionText());
    return kDone;
  }
  // One refused value stops the whole command, even if others were accepted; each refusal is told,
  // so the user can correct them together.
  if (!inv.values.refused.empty()) {
    for (const std::string& line : inv.values.refused) ctx.err.Put("vaskdb: " + line + "\n");
    return kRefused;
  }
  const std::string path = DatabaseFor(inv);
  TellIfEmpty(inv, ctx, path);
  // Trouble is told once, in the hold where it failed: noted only, written
  // at the end. What the command's lines pushed out of the journal's last
  // part is summed up, and said after all else, whatever the command's end.
  playerdb::Dropped dropped;
  // The callback holds references to `dropped` and `ctx`. `dropped` is declared before the journal
  // and so is destroyed after it, which keeps the reference valid for the journal's whole life.
  playerdb::Journal journal("vaskdb", [&](const playerdb::JournalNotice& told) {
    if (!told.trouble.empty())
      ctx.err.buf() += "vaskdb: the change was made, but not journalled: " + told.trouble + "\n";
    if (told.dropped) playerdb::AddDropped(dropped, *told.dropped);
  });
  // A journal the caller has already set stays in use. This one then hears nothing, `dropped`
  // stays empty and no notice is added at the end.
  if (ctx.journal == nullptr) ctx.journal = &journal;
  // Its destructor runs on a normal return and on an exception alike. Without it the context would
  // be left pointing at a journal that ended with this call. The object is declared last, so it is
  // destroyed first, while the journal, the totals and the path still exist.
  struct Unset {
    Context& ctx;
    playerdb::Journal* mine;
    // A reference, not a copy: the totals are still zero when this object is made and grow while
    // the command runs.
    const playerdb::Dropped& dropped;
    const std::string& path;
    ~Unset() {
      if (dropped.entries > 0) ctx.err.buf() += DroppedNotice(path, dropped);
      // Only the journal made by this call is taken out; one that the caller supplied stays in the
      // context.
      if (ctx.journal == mine) ctx.journal = nullptr;
    }
  } unset{ctx, &journal, dropped, path};
  switch (inv.command) {
    case Command::List:
      return List(ctx, path, inv.format, inv.range, inv.sauce);
    // front() needs a record number in the list, which is not checked here; the same holds for Set
    // below.
    case Command::Show:
      return Show(ctx, path, inv.records.front(), inv.format);
    case Command::Export:
      return Export(ctx, path, inv.format, inv.range);
    case Command::Check:
      return Check(ctx, path, inv.format);
    case Command::Set:
      ctx.out.DeferFailures();
      return Set(ctx, path, inv.records.front(), inv.values.accepted);
    case Command::NewDay:
      ctx.out.DeferFailures();
      return NewDay(ctx, path, inv);
    case Command::History:
      return History(ctx, path, inv);
    case Command::Undo:
      return Undo(ctx, path, inv);
    case Command::Backup:
      return Backup(ctx, path, inv.file);
    case Command::Restore:
      return Restore(ctx, path, inv);
    case Command::Import:
      return Import(ctx, path, inv);
    // Both were answered at the top. They are listed because the switch has no default, which lets
    // a compiler warn when a new command has no case.
    case Command::Help:
    case Command::Version:
      break;
  }
  return kDone;
}

namespace {

// Walks the records of `range` (all without one), as 0-based numbers.
void WalkRange(Database& db, const Range& range,
               const std::function<void(uint64_t, const Potions_Info&)>& visit) {
  // Turns the range from counting from 1 to counting from 0: 3 to 5 becomes 2 to 4, and an open
  // end leaves `last` empty. The first number must be at least 1, since 0 would wrap round to the
  // largest value.
  const uint64_t first = range ? range->first - 1 : 0;
  const std::optional<uint64_t> last =
      range && range->last ? std::optional<uint64_t>(*range->last - 1) : std::nullopt;
  db.Walk(first, [&](uint64_t n, const Potions_Info& r) {
    // Covers a range whose end lies before its start: the first record offered is already past the
    // end, and nothing is visited.
    if (last && n > *last) return Step::Stop;
    visit(n, r);
    // Stops at the last wanted record itself, so the walk need not offer one more just to find
    // that it is past the end.
    return last && n == *last ? Step::Stop : Step::Next;
  });
}

// Every record in JSON or CSV, with the fields `which` names.
int DataListing(Context& ctx, const std::string& path, Format format, Fields which,
                const Range& range) {
  Database db(ctx.clock, path, OpenMode::ReadOnly);
  std::string& out = ctx.out.buf();
  const bool json = format == Format::Json;
  // The opening goes out before the walk, so a listing without records is still a complete
  // document: an empty JSON array, or a CSV header alone.
  if (json)
    out += "[\n";
  else
    AppendCsvHeader(out, which);
  bool first = true;
  WalkRange(db, range, [&](uint64_t n, const Potions_Info& r) {
    if (json) {
      // The comma goes before each record but the first, because the walk does not tell in advance
      // which record is the last.
      if (!first) out += ",\n";
      AppendJsonRecord(out, n + 1, r, which);
    } else {
      AppendCsvRecord(out, n + 1, r, which);
    }
    first = false;
    ctx.out.Written();
  });
  // After a record the line is still open and has to be ended before the bracket; with no records
  // the opening has already ended it.
  if (json) out += first ? "]\n" : "\n]\n";
  return kDone;
}

}  // namespace

// JSON and CSV take the shared data listing with the two name fields; text and ANSI are written
// line by line through ListLine. `sauce` matters for ANSI alone.
int List(Context& ctx, const std::string& path, Format format, const Range& range, bool sauce) {
  if (format == Format::Json || format == Format::Csv)
    return DataListing(ctx, path, format, Fields::Names, range);
  Database db(ctx.clock, path, OpenMode::ReadOnly);
  std::string& out = ctx.out.buf();
  const bool ansi = format == Format::Ansi;
  ListLine line(ctx.enc, ansi);
  // Totals for the SAUCE record, which has to state the size and the line count of what comes
  // before it.
  uint64_t bytes = 0, lines = 0;
  WalkRange(db, range, [&](uint64_t n, const Potions_Info& r) {
    const std::size_t before = out.size();
    line.Append(out, n + 1, r);
    // Taken before Written is called, so the count holds whatever that call does with the buffer.
    bytes += out.size() - before;
    ++lines;
    ctx.out.Written();
  });
  if (ansi) {
    const std::size_t before = out.size();
    line.Finish(out);
    // The closing bytes belong to the size as well, since it covers what stands before the Ctrl-Z.
    // SauceRecord supplies the Ctrl-Z itself, so that is not counted.
    bytes += out.size() - before;
    if (sauce)
      out += SauceRecord(Sauce{"The Vask Shop's players", "vaskdb", "KORVALIN",
                               runtime::LocalDateDigits(), bytes, lines});
  }
  return kDone;
}

int Show(Context& ctx, const std::string& path, uint64_t number, Format format) {
  Database db(ctx.clock, path, OpenMode::ReadOnly);
  // Only the text form shows the total, so JSON skips the count.
  const uint64_t count = format == Format::Text ? db.Count() : 0;
  // The number must be at least 1 here too. An absent record comes back as an empty optional and
  // becomes a usage error on the next line.
  const std::optional<Potions_Info> r = db.ReadIfPresent(number - 1);
  if (!r) throw UsageError(NoRecord(number));
  if (format == Format::Json) {
    // A single object without the array brackets of a listing, and without the raw record that an
    // export adds.
    AppendJsonRecord(ctx.out.buf(), number, *r, Fields::All);
    ctx.out.Put("\n");
  } else {
    // The count is from a moment before the read: the game may have added
    // a record since, never one this read missed.
    ctx.out.Put(ShowText(*r, number, std::max(count, number), ctx.enc));
  }
  return kDone;
}

// Differs from the JSON and CSV of List in its fields: each one is written, followed by the
// record's raw bytes in hex as its base.
int Export(Context& ctx, const std::string& path, Format format, const Range& range) {
  return DataListing(ctx, path, format, Fields::Export, range);
}

// Reports problems in file order while it walks, then looks at what follows the last whole record.
// `report` both writes and counts, so the summary and the exit code agree with the lines printed.
int Check(Context& ctx, const std::string& path, Format format) {
  Database db(ctx.clock, path, OpenMode::ReadOnly);
  uint64_t problems = 0;
  const auto report = [&](uint64_t record, const Problem& p) {
    if (format == Format::Json)
      AppendProblemJson(ctx.out.buf(), record, p);
    else
      AppendProblemText(ctx.out.buf(), record, p);
    ctx.out.Written();
    ++problems;
  };
  db.Walk(0, [&](uint64_t n, const Potions_Info& r) {
    for (const Problem& p : Problems(r)) report(n + 1, p);
    return Step::Next;
  });
  // The size is asked for after the walk. With records of 119 bytes, a file of 250 bytes has 2
  // whole records and a tail of 12, which is reported as record 3.
  const uint64_t bytes = db.Bytes();
  const uint64_t whole = bytes / playerdb::kRecordSize, tail = bytes % playerdb::kRecordSize;
  if (tail != 0) report(whole + 1, PartialRecord(tail));
  // JSON carries the problems alone, one object a line.
  if (format != Format::Json)
    ctx.out.Put(std::to_string(whole) + " records, " + std::to_string(problems) +
                (problems == 1 ? " problem\n" : " problems\n"));
  // Finding a problem gives the same exit code as a refused value, so a script can test for it,
  // also with JSON, where no summary is printed.
  return problems == 0 ? kDone : kRefused;
}

int Set(Context& ctx, const std::string& path, uint64_t number,
        const std::vector<Assignment>& values) {
  Database db = ChangingDatabase(ctx, path);
  Potions_Info before;
  // The callback saves the record as it was and then applies the values, so `before` and `after`
  // come from one update and the report shows exactly what this command changed. An empty result
  // means that there is no such record.
  const std::optional<Potions_Info> after = db.Update(number - 1, [&](Potions_Info& r) {
    before = r;
    Apply(values, r);
  });
  if (!after) throw UsageError(NoRecord(number));
  for (const Assignment& a : values) {
    const playerdb::Fld f = a.layout->fld;
    std::string line = "record " + std::to_string(number) + ": " + a.layout->name + ": ";
    // A value the field already held is no change, and no line of the
    // journal.
    if (a.layout->kind == playerdb::Kind::Str) {
      ctx.enc.Append(line, before.StrView(f));
      // Compares the stored characters, not the converted text printed around it, so two names
      // that look alike in the output's encoding still count as different.
      if (before.StrView(f) == after->StrView(f)) {
        line += " (unchanged)";
      } else {
        line += " -> ";
        ctx.enc.Append(line, after->StrView(f));
      }
    } else {
      line += std::to_string(before.Num(f));
      if (before.Num(f) == after->Num(f))
        line += " (unchanged)";
      else
        line += " -> " + std::to_string(after->Num(f));
    }
    ctx.out.Put(line + "\n");
  }
  return kDone;
}

}  // namespace vaskdb
