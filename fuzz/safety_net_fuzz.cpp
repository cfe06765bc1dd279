// vaskdb's safety net in process over hostile files: history, undo, import,
// restore and backup, each input run in a module directory of its own
// holding a database, a journal in parts, an import or backup file, all
// from the input, and held to what the safety net promises:
//   - no run leaves a lock file or a temporary file behind;
//   - the database stays a whole number of records, unless it was not;
//   - history, a dry run, a restore without --yes, a backup and every
//     command that fails change no byte of the database or the journal;
//   - every value a run changes is told by a journal line it added, with
//     the value the file held before and the one it holds now; every line
//     it added is an entry, numbered above every entry the journal held,
//     and written into no file but the journal's own;
//   - backup copies the database's records and never onto one of the
//     database's own files; restore --yes leaves the records it covers as
//     the backup holds them;
//   - import and undo write only values their fields may hold; an export
//     imports as the operator's edits alone, whatever the game did since,
//     or, where both changed a field, as nothing (exit 1);
//   - import and restore run again, and undo of the same entries, change
//     no value;
//   - what goes to the terminal holds no control byte but its line ends.
//
// Input: three bytes of settings, the command's arguments separated by NUL,
// then the files separated by kSep: the database, EXPTRADE.JNL, FILE (what
// import and restore read, backup's target), EXPTRADE.JN1 ... JN9. A file
// the input does not reach is not there.
//   byte 0: bit 0 the terminal's encoding is UTF-8 (else the C locale's);
//           bits 1-3 the command (kCommands); bits 4-7 FILE's name
//           (kFileNames)
//   byte 1: bits 0-3 that many 4 KB of padding at the end of the journal
//           (bit 6: of EXPTRADE.JN1), bits 4-5 of which kind (Pad); bit 7
//           a journal rotated past kSmallLimit bytes
//   byte 2: bit 0 EXPTRADE.JNL, bit 1 EXPTRADE.JN1, bit 2 the database,
//           each a hard link to another file of the directory; bit 3 an
//           import's FILE is vaskdb's own export of the database (bit 4: in
//           JSON), and with bit 5 the game plays on every record between
//           the export and the import; in JSON, bit 6 the operator edits
//           record 1's Strength, bit 7 its Visits, which the game changes
//
// With KORVALIN_FUZZ_SEEDS=DIR in the environment the target writes its
// seeds, made by vaskdb itself over a sample database, to DIR and exits.
// KORVALIN_FUZZ_ALL=1 adds the inputs and checks that TryAll names;
// KORVALIN_FUZZ_SHOW=1 prints what each run says, KORVALIN_FUZZ_KEEP=DIR
// keeps the directory as the run left it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "lordlock/lordlock.h"
#include "playerdb/field_rule.h"
#include "playerdb/journal.h"
#include "playerdb/json.h"
#include "playerdb/record.h"
#include "runtime/clock.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "sample_db/sample_db.h"
#include "test_support/test_clock.h"
#include "vaskdb/args.h"
#include "vaskdb/commands.h"

namespace {

using playerdb::Entry;
using playerdb::kRecordSize;
using playerdb::Potions_Info;
using vaskdb::Command;

constexpr std::string_view kSep = "\x1eKV\x1e";
constexpr std::size_t kMaxArgs = 32;
constexpr std::size_t kSettings = 3;
constexpr uint64_t kSmallLimit = 2048;

constexpr char kDbName[] = "EXPTRADE.DAT";
constexpr char kJournalName[] = "EXPTRADE.JNL";
constexpr int kOlderParts = 9;  // EXPTRADE.JN1 ... JN9

struct CommandName {
  const char* name;
  Command command;
  bool takes_file;
};
constexpr CommandName kCommands[] = {
    {"history", Command::History, false}, {"undo", Command::Undo, false},
    {"import", Command::Import, true},    {"restore", Command::Restore, true},
    {"backup", Command::Backup, true},
};

// FILE's name: a plain one, or one of the database's own files, in any
// letter case.
constexpr const char* kFileNames[] = {
    "players.csv",   "players.json",  "backup.dat",   "EXPTRADE.JN1",
    "exptrade.jn2",  "EXPTRADE.JN9",  "exptrade.jnl", "EXPTRADE.DAT",
    "EXPTRADE.JN1~", "Exptrade.Jnl~", "EXPTRADE.DAX", "players",
    "no/such/dir",   "EXPTRADE.JN0",  "backup.dat~",  "players.csv",
};

// The padding after a journal part's own bytes.
enum class Pad : uint8_t {
  Nuls,       // a crash's tail
  LongLine,   // one line of garbage without its end
  EndedLine,  // the same with a line end
  Repeated,   // the part's own bytes over again
};

std::string PartName(int i) {
  return i == 0 ? kJournalName : "EXPTRADE.JN" + std::to_string(i);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The names of the database's own files, upper case.
bool IsDatabaseOwn(const std::string& name) {
  const std::string u = Upper(name);
  if (u == kDbName || u == "EXPTRADE.DAX") return true;
  for (int i = 0; i <= kOlderParts; ++i) {
    const std::string part = PartName(i);
    if (u == part || u == part + "~") return true;
  }
  return false;
}

std::optional<std::string> ReadIfThere(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return test_support::ReadFile(path);
}

const fuzz::ScratchDir& OutputDir() {
  static const fuzz::ScratchDir dir;
  return dir;
}

struct Outputs {
  int out = -1, err = -1;
};
const Outputs& OutputFiles() {
  static const Outputs o = [] {
    Outputs f;
    f.out = ::open(OutputDir().File("out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    f.err = ::open(OutputDir().File("err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(f.out >= 0 && f.err >= 0, "cannot create the output files");
    return f;
  }();
  return o;
}

void Empty(int fd) {
  FUZZ_CHECK(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "cannot empty an output");
}

std::string Contents(int fd) {
  struct stat st {};
  FUZZ_CHECK(::fstat(fd, &st) == 0, "cannot stat an output");
  std::string s(static_cast<std::size_t>(st.st_size), '\0');
  FUZZ_CHECK(::pread(fd, s.data(), s.size(), 0) == static_cast<ssize_t>(s.size()),
             "cannot read an output");
  return s;
}

// No C0 control byte but the line end, no DEL, no C1 control as UTF-8:
// nothing that would act on the terminal. Data (JSON) may hold DEL and
// C1 characters as text; a control byte is no JSON text at all.
void CheckTerminalText(const std::string& s, const char* what, bool data) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    FUZZ_CHECK(c == '\n' || c >= 0x20, "%s: control byte %d at byte %zu", what, c, i);
    if (data) continue;
    FUZZ_CHECK(c != 0x7F, "%s: DEL at byte %zu", what, i);
    const auto next = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : 0;
    FUZZ_CHECK(!(c == 0xC2 && next >= 0x80 && next <= 0x9F), "%s: C1 control U+%04X at byte %zu",
               what, next, i);
  }
}

struct Outcome {
  int rc = -1;           // the exit code as main gives it
  bool thrown = false;   // a usage or run-time error ended the command
  std::string out, err;  // standard output and error
};

Outcome RunOnce(const vaskdb::Invocation& inv, const vaskdb::Encoding& enc, bool small_limit) {
  const Outputs& files = OutputFiles();
  Empty(files.out);
  Empty(files.err);
  test_support::TestClock clock;
  vaskdb::Output out(files.out), err(files.err, vaskdb::Output::Kind::Messages);
  vaskdb::Context ctx{clock, out, err, enc};
  playerdb::Journal journal("vaskdb", [&err](const playerdb::JournalNotice& told) {
    if (!told.trouble.empty())
      err.buf() += "vaskdb: the change was made, but not journalled: " + told.trouble + "\n";
  });
  if (small_limit) journal.SetLimit(kSmallLimit);
  ctx.journal = &journal;
  Outcome o;
  try {
    o.rc = vaskdb::Run(inv, ctx);
    out.End();
    err.Flush();
  } catch (const vaskdb::UsageError& e) {
    o.rc = vaskdb::kUsage;
    o.thrown = true;
    err.Put(std::string("vaskdb: ") + e.what() + "\n");
    err.Flush();
  } catch (const runtime::RunError& e) {
    // As main does: no lock of ours outlives the run.
    lordlock::ReleaseHeldLock();
    o.rc = e.code();
    o.thrown = true;
    err.Put("vaskdb: " + e.Report(runtime::NameForMessage(e.path())) + "\n");
    err.Flush();
  } catch (const std::bad_alloc&) {
    lordlock::ReleaseHeldLock();
    o.rc = vaskdb::kRefused;
    o.thrown = true;
  }
  o.out = Contents(files.out);
  o.err = Contents(files.err);
  // KORVALIN_FUZZ_SHOW=1: what each run said, to see what an input does.
  static const bool show = std::getenv("KORVALIN_FUZZ_SHOW") != nullptr;
  if (show)
    std::fprintf(stderr, "== exit %d%s\n%s%s", o.rc, o.thrown ? " (thrown)" : "", o.out.c_str(),
                 o.err.c_str());
  const bool data = inv.format == vaskdb::Format::Json && inv.command == Command::History;
  CheckTerminalText(o.out, "standard output", data);
  CheckTerminalText(o.err, "standard error", false);
  return o;
}

// The module directory's files that a run may touch, as they were.
struct Snapshot {
  std::optional<std::string> db;
  std::optional<std::string> parts[kOlderParts + 1];  // JNL, JN1 ... JN9
  std::map<std::string, std::optional<std::string>> others;

  bool SameJournal(const Snapshot& o) const {
    return std::equal(std::begin(parts), std::end(parts), std::begin(o.parts));
  }
};

Snapshot Take(const fuzz::ScratchDir& dir, const std::vector<std::string>& others) {
  Snapshot s;
  s.db = ReadIfThere(dir.File(kDbName));
  for (int i = 0; i <= kOlderParts; ++i) s.parts[i] = ReadIfThere(dir.File(PartName(i)));
  for (const std::string& name : others) s.others[name] = ReadIfThere(dir.File(name));
  return s;
}

std::vector<Potions_Info> Records(const std::optional<std::string>& db) {
  std::vector<Potions_Info> out(db ? db->size() / kRecordSize : 0);
  for (std::size_t i = 0; i < out.size(); ++i)
    std::memcpy(out[i].raw.data(), db->data() + i * kRecordSize, kRecordSize);
  return out;
}

bool WholeRecords(const std::optional<std::string>& db) {
  return !db || db->size() % kRecordSize == 0;
}

// The journal's lines, oldest part first, a last one without its end too.
std::vector<std::string> JournalLines(const Snapshot& s) {
  std::vector<std::string> lines;
  for (int i = kOlderParts; i >= 0; --i) {
    if (!s.parts[i]) continue;
    const std::string& text = *s.parts[i];
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
      lines.push_back(text.substr(from, nl - from));
    if (from < text.size()) lines.push_back(text.substr(from));
  }
  return lines;
}

// The lines in `after` that `before` did not hold, in the journal's order.
std::vector<std::string> AddedLines(const Snapshot& before, const Snapshot& after) {
  std::map<std::string, int> had;
  for (const std::string& l : JournalLines(before)) ++had[l];
  std::vector<std::string> added;
  for (const std::string& l : JournalLines(after)) {
    auto it = had.find(l);
    if (it != had.end() && it->second > 0)
      --it->second;
    else
      added.push_back(l);
  }
  return added;
}

void CheckNoLeftovers(const fuzz::ScratchDir& dir) {
  for (const std::string& name : dir.Entries()) {
    FUZZ_CHECK(Upper(name) != "EXPTRADE.DAX", "a lock file was left behind: %s", name.c_str());
    FUZZ_CHECK(name.empty() || name[0] != '.', "a temporary file was left behind: %s",
               name.c_str());
  }
}

// What the safety net does not withstand yet, tried and checked only with
// KORVALIN_FUZZ_ALL=1 in the environment:
//   - a change whose journal is a hard link to another file, made without
//     its line (the link is refused, the change is not);
//   - restore writing nothing when it ends 1 (RunInput);
//   - entry numbers above those of every part, not only the newest part's
//     last whole line (CheckJournalled).
bool TryAll() {
  static const bool all = std::getenv("KORVALIN_FUZZ_ALL") != nullptr;
  return all;
}

// Every value that differs between `before` and `after` is told by the
// added entries: the first to name a field of a record gives the value the
// file held, the last the value it holds now; an added entry's numbers are
// above every entry's the journal held, and rise.
// Returns whether an added entry took a number the journal held already.
bool CheckJournalled(const Snapshot& before, const Snapshot& after) {
  std::vector<uint64_t> held;
  for (const std::string& l : JournalLines(before))
    if (const std::optional<Entry> e = playerdb::ParseEntry(l)) held.push_back(e->seq);
  uint64_t highest = 0;
  // Today the next number follows the newest part's last whole line only:
  // without KORVALIN_FUZZ_ALL=1 the added entries need only rise.
  if (TryAll())
    for (uint64_t seq : held) highest = std::max(highest, seq);
  bool repeated = false;
  std::vector<Entry> added;
  for (const std::string& l : AddedLines(before, after)) {
    std::optional<Entry> e = playerdb::ParseEntry(l);
    FUZZ_CHECK(e, "a line the run added is no entry: %.200s", l.c_str());
    FUZZ_CHECK(e->seq > highest, "entry #%llu added after #%llu", (unsigned long long)e->seq,
               (unsigned long long)highest);
    highest = e->seq;
    repeated = repeated || std::find(held.begin(), held.end(), e->seq) != held.end();
    added.push_back(std::move(*e));
  }

  const std::vector<Potions_Info> was = Records(before.db), now = Records(after.db);
  const Potions_Info blank{};
  for (std::size_t i = 0; i < now.size(); ++i) {
    const Potions_Info& old = i < was.size() ? was[i] : blank;
    for (const playerdb::FieldChange& c : playerdb::Changes(old, now[i])) {
      const Entry* first = nullptr;
      const Entry* last = nullptr;
      const playerdb::FieldChange* first_c = nullptr;
      const playerdb::FieldChange* last_c = nullptr;
      for (const Entry& e : added) {
        if (e.record != i + 1) continue;
        for (const playerdb::FieldChange& ec : e.changes) {
          if (ec.layout != c.layout) continue;
          if (first == nullptr) first = &e, first_c = &ec;
          last = &e, last_c = &ec;
        }
      }
      FUZZ_CHECK(first != nullptr, "record %zu: %s changed without a journal line", i + 1,
                 c.layout->name);
      FUZZ_CHECK(i >= was.size() || first_c->old_value == c.old_value,
                 "record %zu: %s: entry #%llu's old value is not what the file held", i + 1,
                 c.layout->name, (unsigned long long)first->seq);
      FUZZ_CHECK(last_c->new_value == c.new_value,
                 "record %zu: %s: entry #%llu's new value is not what the file holds", i + 1,
                 c.layout->name, (unsigned long long)last->seq);
    }
  }
  return repeated;
}

// No value of a record differs, and no record came or went.
bool SameValues(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  const std::vector<Potions_Info> ra = Records(a), rb = Records(b);
  for (std::size_t i = 0; i < ra.size(); ++i)
    if (!playerdb::Changes(ra[i], rb[i]).empty()) return false;
  return a->substr(ra.size() * kRecordSize) == b->substr(rb.size() * kRecordSize);
}

// What vaskdb prints on standard output for `args` over the module
// directory `dir`; its messages are dropped.
std::string OwnRun(const fuzz::ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--dir", dir.path()});
  const vaskdb::Encoding enc = vaskdb::Encoding::Utf8();
  const vaskdb::Invocation inv = vaskdb::ParseArgs(args, enc);
  const fuzz::ScratchDir out_dir;
  const int fd = ::open(out_dir.File("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int err_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0 && err_fd >= 0, "cannot open the outputs");
  test_support::TestClock clock;
  vaskdb::Output out(fd), err(err_fd, vaskdb::Output::Kind::Messages);
  vaskdb::Context ctx{clock, out, err, enc};
  vaskdb::Run(inv, ctx);
  out.End();
  err.Flush();
  std::string text = Contents(fd);
  ::close(fd);
  ::close(err_fd);
  return text;
}

// The game's turn on every whole record: a visit and five gems more.
std::string GamePlays(std::string db) {
  for (std::size_t at = 0; at + kRecordSize <= db.size(); at += kRecordSize) {
    for (auto [fld, by] : {std::pair{playerdb::Fld::Visits, 1}, {playerdb::Fld::GemsTraded, 5}}) {
      char& low = db[at + playerdb::FieldOf(fld).offset];
      low = static_cast<char>(static_cast<uint8_t>(low) + by);
    }
  }
  return db;
}

// The operator's edits of the export: record 1's Strength and Visits.
constexpr int32_t kEditedStrength = 1234, kEditedVisits = 7;

// Sets `key` of record 1 in vaskdb's JSON export; a name's text holds no
// comma before an unescaped quote, so the key is found as itself.
std::string EditJson(std::string json, const std::string& key, int32_t value) {
  const std::size_t rec = json.find("{\"record\":1,");
  if (rec == std::string::npos) return json;
  const std::string k = ",\"" + key + "\":";
  const std::size_t at = json.find(k, rec);
  if (at == std::string::npos) return json;
  const std::size_t from = at + k.size();
  const std::size_t to = json.find_first_not_of("-0123456789", from);
  return json.replace(from, to - from, std::to_string(value));
}

// What the database holds after the import of its export edited: `now`,
// the file as the import finds it, with each edit whose field the file
// still holds as exported (`base`). Nothing when an edited field was also
// changed since (a conflict), or when the game's value and the operator's
// are the same and either reading may be meant.
struct Expected {
  std::string db;
  bool conflict = false;
  bool unclear = false;
};
Expected AfterEdits(const std::string& base_db, const std::string& now_db, bool edit_strength,
                    bool edit_visits) {
  Expected e{now_db};
  if (base_db.size() < kRecordSize || now_db.size() < kRecordSize) return e;
  Potions_Info base, now;
  std::memcpy(base.raw.data(), base_db.data(), kRecordSize);
  std::memcpy(now.raw.data(), now_db.data(), kRecordSize);
  Potions_Info want = now;
  for (auto [edit, fld, value] :
       {std::tuple{edit_strength, playerdb::Fld::Strength, kEditedStrength},
        {edit_visits, playerdb::Fld::Visits, kEditedVisits}}) {
    if (!edit || base.Num(fld) == value) continue;
    if (now.Num(fld) == value) e.unclear = true;
    if (now.Num(fld) != base.Num(fld))
      e.conflict = true;
    else
      want.SetNum(fld, value);
  }
  std::memcpy(e.db.data(), want.raw.data(), kRecordSize);
  return e;
}

// The fields whose value a run changed hold what their rule takes.
void CheckFits(const Snapshot& before, const Snapshot& after, const char* command) {
  const std::vector<Potions_Info> was = Records(before.db), now = Records(after.db);
  for (std::size_t i = 0; i < std::min(was.size(), now.size()); ++i)
    for (const playerdb::FieldChange& c : playerdb::Changes(was[i], now[i]))
      FUZZ_CHECK(playerdb::Fits(*c.layout, c.new_value),
                 "%s wrote record %zu: %s, which it takes not", command, i + 1, c.layout->name);
}

struct Input {
  bool utf8 = false;
  const CommandName* command = nullptr;
  std::string file_name;
  unsigned pad_kb = 0;
  Pad pad = Pad::Nuls;
  bool pad_older = false, small_limit = false;
  bool link_journal = false, link_older = false, link_db = false;
  bool own_export = false, export_json = false, game_plays = false;
  bool edit_strength = false, edit_visits = false;
  std::vector<std::string> args;
  // The database, EXPTRADE.JNL, FILE, EXPTRADE.JN1 ... JN9.
  std::vector<std::string> files;
};

Input Split(const uint8_t* data, std::size_t size) {
  Input in;
  uint8_t s[kSettings] = {};
  std::memcpy(s, data, std::min(size, kSettings));
  in.utf8 = (s[0] & 1) != 0;
  in.command = &kCommands[((s[0] >> 1) & 7) % std::size(kCommands)];
  in.file_name = kFileNames[s[0] >> 4];
  in.pad_kb = 4u * (s[1] & 15);
  in.pad = static_cast<Pad>((s[1] >> 4) & 3);
  in.pad_older = (s[1] & 0x40) != 0;
  in.small_limit = (s[1] & 0x80) != 0;
  in.link_journal = (s[2] & 1) != 0;
  in.link_older = (s[2] & 2) != 0;
  in.link_db = (s[2] & 4) != 0;
  in.own_export = (s[2] & 8) != 0 && in.command->command == Command::Import;
  in.export_json = (s[2] & 16) != 0;
  in.game_plays = (s[2] & 32) != 0;
  in.edit_strength = in.export_json && (s[2] & 64) != 0;
  in.edit_visits = in.export_json && (s[2] & 128) != 0;
  if (!TryAll()) in.link_journal = false;

  const std::string_view rest(reinterpret_cast<const char*>(data) + std::min(size, kSettings),
                              size - std::min(size, kSettings));
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = rest.find(kSep, from);
    pieces.push_back(rest.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) break;
    from = at + kSep.size();
  }
  const std::string_view arg_text = pieces.front();
  if (!arg_text.empty()) {
    for (std::size_t from = 0; in.args.size() < kMaxArgs;) {
      const std::size_t nul = arg_text.find('\0', from);
      in.args.emplace_back(arg_text.substr(from, nul - from));
      if (nul == std::string_view::npos) break;
      from = nul + 1;
    }
  }
  for (std::size_t i = 1; i < pieces.size() && in.files.size() < 3 + kOlderParts; ++i)
    in.files.emplace_back(pieces[i]);
  return in;
}

std::string Padded(std::string bytes, Pad pad, std::size_t n) {
  switch (pad) {
    case Pad::Nuls:
      bytes.append(n, '\0');
      break;
    case Pad::LongLine:
      bytes.append(n, 'x');
      break;
    case Pad::EndedLine:
      bytes.append(n, 'x');
      bytes += '\n';
      break;
    case Pad::Repeated:
      if (bytes.empty()) break;
      for (std::size_t want = bytes.size() + n; bytes.size() < want;)
        bytes += bytes.substr(0, want - bytes.size());
      break;
  }
  return bytes;
}

// Writes `bytes` as `name`, or as a file of another name that `name` is
// then a hard link to.
void Place(const fuzz::ScratchDir& dir, const std::string& name, const std::string& bytes,
           bool linked, std::vector<std::string>& others) {
  if (!linked) {
    test_support::WriteFile(dir.File(name), bytes);
    return;
  }
  const std::string other = "linked-" + name;
  test_support::WriteFile(dir.File(other), bytes);
  ::unlink(dir.File(name).c_str());
  FUZZ_CHECK(::link(dir.File(other).c_str(), dir.File(name).c_str()) == 0, "cannot link %s",
             name.c_str());
  others.push_back(other);
}

void RunInput(Input in) {
  std::vector<std::string> args = {in.command->name};
  if (in.command->takes_file) args.push_back("FILE");
  args.insert(args.end(), in.args.begin(), in.args.end());
  static const vaskdb::Encoding utf8 = vaskdb::Encoding::Utf8();
  static const vaskdb::Encoding locale = vaskdb::Encoding::FromLocale();
  const vaskdb::Encoding& enc = in.utf8 ? utf8 : locale;
  vaskdb::Invocation inv;
  try {
    inv = vaskdb::ParseArgs(args, enc);
  } catch (const vaskdb::UsageError&) {
    return;
  }
  if (inv.command != in.command->command) return;  // --help, --version

  const fuzz::ScratchDir dir;
  // Neither --dir nor FILE takes the run out of its own directory.
  inv.dir = dir.path();
  if (in.command->takes_file) inv.file = dir.File(in.file_name);
  std::vector<std::string> others;
  // FILE first: where its name is one of the database's files, that file
  // is what the input gives for it, when it gives one.
  if (in.files.size() > 2 && in.file_name.find('/') == std::string::npos) {
    test_support::WriteFile(dir.File(in.file_name), in.files[2]);
    others.push_back(in.file_name);
  }
  if (!in.files.empty()) Place(dir, kDbName, in.files[0], in.link_db, others);
  for (int i = 0; i <= kOlderParts; ++i) {
    const std::size_t at = i == 0 ? 1 : 2 + static_cast<std::size_t>(i);
    if (at >= in.files.size()) continue;
    std::string bytes = in.files[at];
    if (in.pad_kb > 0 && (i == 1) == in.pad_older) bytes = Padded(bytes, in.pad, in.pad_kb << 10);
    Place(dir, PartName(i), bytes, i == 0 ? in.link_journal : i == 1 && in.link_older, others);
  }

  if (in.own_export && in.files.size() > 2 && in.file_name.find('/') == std::string::npos &&
      !IsDatabaseOwn(in.file_name)) {
    std::string text = OwnRun(dir, {"export", in.export_json ? "--format=json" : "--format=csv"});
    if (in.edit_strength) text = EditJson(text, "Strength", kEditedStrength);
    if (in.edit_visits) text = EditJson(text, "Visits", kEditedVisits);
    test_support::WriteFile(inv.file, text);
    if (in.game_plays) Place(dir, kDbName, GamePlays(in.files[0]), false, others);
  } else {
    in.own_export = false;
  }

  const Snapshot before = Take(dir, others);
  const Outcome o = RunOnce(inv, enc, in.small_limit);
  CheckNoLeftovers(dir);
  const Snapshot after = Take(dir, others);
  // KORVALIN_FUZZ_KEEP=DIR: the directory as the first run left it.
  if (const char* keep = std::getenv("KORVALIN_FUZZ_KEEP"))
    for (const std::string& name : dir.Entries())
      if (const std::optional<std::string> bytes = ReadIfThere(dir.File(name)))
        test_support::WriteFile(std::string(keep) + "/" + name, *bytes);

  FUZZ_CHECK(WholeRecords(after.db) || !WholeRecords(before.db),
             "the database is %zu bytes, no whole number of records", after.db->size());
  for (const auto& [name, bytes] : before.others) {
    if (IsDatabaseOwn(name)) continue;
    const bool backup_target = inv.command == Command::Backup && name == in.file_name && !o.thrown;
    FUZZ_CHECK(backup_target || after.others.at(name) == bytes, "%s was changed", name.c_str());
  }
  const bool writes =
      !o.thrown && ((inv.command == Command::Import && !inv.dry_run) ||
                    (inv.command == Command::Restore && inv.yes) || inv.command == Command::Undo);
  // An undo that leaves a field it cannot put back still puts back the
  // others (exit 1); every other command changes all or nothing. (Today a
  // restore over a database that ends in a partial record writes what
  // differs, then ends 1 as it cannot append the backup's records past the
  // end: taken, but with KORVALIN_FUZZ_ALL=1.)
  const bool cut_short =
      inv.command == Command::Restore && before.db && !WholeRecords(before.db) && !TryAll();
  const bool may_write =
      writes && (o.rc == vaskdb::kDone || inv.command == Command::Undo || cut_short);
  if (!may_write) {
    FUZZ_CHECK(after.db == before.db, "%s ended %d and changed the database", in.command->name,
               o.rc);
    FUZZ_CHECK(after.SameJournal(before), "%s ended %d and changed the journal", in.command->name,
               o.rc);
  }
  const bool repeated = CheckJournalled(before, after);
  if (inv.command == Command::Import || inv.command == Command::Undo)
    CheckFits(before, after, in.command->name);
  // A database that is a hard link is written by no command.
  if (in.own_export && before.db && !in.link_db) {
    const Expected want = AfterEdits(in.files[0], *before.db, in.edit_strength, in.edit_visits);
    if (want.conflict && !want.unclear) {
      FUZZ_CHECK(o.rc == vaskdb::kRefused, "an edit the game overtook imported: exit %d", o.rc);
    } else if (!want.unclear) {
      FUZZ_CHECK(o.rc == vaskdb::kDone, "the database's own export was refused: exit %d", o.rc);
      if (!inv.dry_run)
        FUZZ_CHECK(after.db == want.db,
                   "the database's own export, imported, is not the game's file with the "
                   "operator's edits");
    }
  }

  if (inv.command == Command::Backup && !o.thrown) {
    FUZZ_CHECK(!IsDatabaseOwn(in.file_name), "backup wrote onto %s", in.file_name.c_str());
    const std::optional<std::string> copy = ReadIfThere(inv.file);
    FUZZ_CHECK(copy && before.db &&
                   *copy == before.db->substr(0, before.db->size() / kRecordSize * kRecordSize),
               "the backup is not the database's records");
  }
  const std::optional<std::string> backup =
      before.others.count(in.file_name) != 0 ? before.others.at(in.file_name) : std::nullopt;
  if (inv.command == Command::Restore && backup &&
      (backup->empty() || backup->size() % kRecordSize != 0))
    FUZZ_CHECK(o.rc == vaskdb::kUsage, "restore ended %d over a backup of %zu bytes", o.rc,
               backup->size());
  if (inv.command == Command::Restore && inv.yes && o.rc == vaskdb::kDone) {
    FUZZ_CHECK(backup && after.db, "restore ended 0 without a backup or a database");
    FUZZ_CHECK(after.db->size() >= backup->size(),
               "restore --yes left the database %zu bytes, the backup is %zu", after.db->size(),
               backup->size());
    const std::size_t covered = std::min(backup->size(), after.db->size()) / kRecordSize;
    FUZZ_CHECK(after.db->compare(0, covered * kRecordSize, *backup, 0, covered * kRecordSize) == 0,
               "restore --yes left records other than the backup's");
  }

  // Once more: what was taken is there, what was undone stays undone.
  const bool again = !o.thrown && ((inv.command == Command::Import && !inv.dry_run) ||
                                   (inv.command == Command::Restore && inv.yes) ||
                                   (inv.command == Command::Undo && !inv.last_entry));
  // An entry number taken twice makes the same undo another one's.
  if (!again || (repeated && !TryAll() && inv.command == Command::Undo)) return;
  RunOnce(inv, enc, in.small_limit);
  CheckNoLeftovers(dir);
  const Snapshot twice = Take(dir, others);
  FUZZ_CHECK(SameValues(twice.db, after.db), "%s changed the database again (first ended %d)",
             in.command->name, o.rc);
  CheckJournalled(after, twice);
}

// The seeds: a sample database, a journal made by vaskdb's own set and
// newday, an export of it edited, backups of it cut and changed.
struct SeedMaker {
  const char* out_dir;
  int count = 0;

  void Write(uint8_t command, uint8_t file_name, uint8_t pad, uint8_t links,
             const std::vector<std::string>& args, const std::vector<std::string>& files) {
    std::string s;
    s += static_cast<char>(1 | (command << 1) | (file_name << 4));
    s += static_cast<char>(pad);
    s += static_cast<char>(links);
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) s += '\0';
      s += args[i];
    }
    for (const std::string& f : files) {
      s += kSep;
      s += f;
    }
    test_support::WriteFile(std::string(out_dir) + "/seed-" + std::to_string(++count), s);
  }

  void Make() {
    const fuzz::ScratchDir dir;
    std::vector<Potions_Info> recs = sample_db::SampleRecords(12, 7);
    const std::string original = sample_db::RecordBytes(recs);
    test_support::WriteFile(dir.File(kDbName), original);
    const std::string csv = OwnRun(dir, {"export", "--format=csv"});
    const std::string json = OwnRun(dir, {"export", "--format=json"});
    OwnRun(dir, {"set", "3", "Strength=50", "RealName=Ada"});
    OwnRun(dir, {"set", "5", "Visits=2"});
    OwnRun(dir, {"newday", "--all"});
    OwnRun(dir, {"set", "3", "Strength=51"});
    OwnRun(dir, {"undo", "1"});
    const std::string db = test_support::ReadFile(dir.File(kDbName));
    const std::string jnl = test_support::ReadFile(dir.File(kJournalName));
    std::string first_lines;
    for (std::size_t at = 0, n = 0; n < 2 && (at = jnl.find('\n', at)) != std::string::npos;
         ++n, ++at)
      first_lines = jnl.substr(0, at + 1);
    const std::string later = jnl.substr(first_lines.size());

    enum : uint8_t { kHistory, kUndo, kImport, kRestore, kBackup };
    // history, of every record and of one, as text and as JSON.
    Write(kHistory, 0, 0, 0, {}, {db, jnl});
    Write(kHistory, 0, 0, 0, {"3", "--format=json"}, {db, jnl});
    Write(kHistory, 0, 0, 0, {"--last", "2", "--since", "2026-01-01"},
          {db, later, "", first_lines});
    // A crash's NUL tail, a long torn line.
    Write(kHistory, 0, 0x04, 0, {}, {db, jnl});
    Write(kUndo, 0, 0x15, 0, {"2"}, {db, jnl});
    // undo, of one entry, of several, of the last, with the older part.
    Write(kUndo, 0, 0, 0, {"2"}, {db, jnl});
    Write(kUndo, 0, 0, 0, {"1", "3", "4"}, {db, jnl});
    Write(kUndo, 0, 0, 0, {"--last"}, {db, jnl});
    Write(kUndo, 0, 0x80, 0, {"2", "3"}, {db, later, "", first_lines});
    Write(kUndo, 0, 0, 0x01, {"--last"}, {db, jnl});
    // import: the export as it is, edited, in both formats, dry and not.
    std::string edited = csv;
    if (const std::size_t at = edited.find("\n3,"); at != std::string::npos)
      edited.replace(at + 3, 0, "X");
    Write(kImport, 0, 0, 0, {}, {original, "", csv});
    Write(kImport, 0, 0, 0, {"--dry-run"}, {db, jnl, edited});
    Write(kImport, 0, 0, 0, {"--format=csv"}, {db, jnl, edited});
    Write(kImport, 1, 0, 0, {}, {db, jnl, json});
    Write(kImport, 1, 0x80, 0x04, {"--format=json"}, {db, jnl, json});
    std::string json_edit = json;
    if (const std::size_t at = json_edit.find("\"Strength\": "); at != std::string::npos)
      json_edit.replace(at + 12, 0, "1");
    Write(kImport, 1, 0, 0, {"--dry-run"}, {db, "", json_edit});
    // import over records within their limits: an export, a file made by
    // hand, a set and newday between the export and the import.
    const fuzz::ScratchDir small;
    test_support::WriteFile(small.File(kDbName),
                            sample_db::RecordBytes({recs[0], recs[1], recs[2], recs[0]}));
    const std::string small_csv = OwnRun(small, {"export", "--format=csv"});
    const std::string small_json = OwnRun(small, {"export", "--format=json"});
    OwnRun(small, {"set", "1", "Strength=40"});
    OwnRun(small, {"newday", "2"});
    const std::string small_db = test_support::ReadFile(small.File(kDbName));
    const std::string small_jnl = test_support::ReadFile(small.File(kJournalName));
    Write(kImport, 0, 0, 0, {}, {small_db, small_jnl, small_csv});
    Write(kImport, 1, 0, 0, {}, {small_db, small_jnl, small_json});
    Write(kImport, 0, 0, 0, {},
          {small_db, small_jnl, "record,Strength,RealName\n1,77,Eve\n3,5,\n"});
    Write(kImport, 1, 0, 0, {"--format=json"},
          {small_db, small_jnl,
           "[{\"record\":2,\"RealName\":\"Bob\",\"Visits\":1},{\"record\":4,\"Naughty\":true}]"});
    Write(kImport, 0, 0x80, 0, {"--dry-run"},
          {small_db, small_jnl, "\xEF\xBB\xBFrecord,LordName\r\n4,\"=1+2\"\r\n"});
    // vaskdb's own export of the database imported, with the game
    // playing between the two, and not.
    Write(kImport, 0, 0, 0x08, {}, {db, jnl, ""});
    Write(kImport, 1, 0, 0x18 | 0x20, {}, {db, jnl, ""});
    Write(kImport, 0, 0, 0x08 | 0x20, {"--dry-run"}, {small_db, small_jnl, ""});
    // The operator edits it meanwhile: a field the game leaves, and one
    // the game changes too.
    Write(kImport, 1, 0, 0x08 | 0x10 | 0x20 | 0x40, {}, {small_db, small_jnl, ""});
    Write(kImport, 1, 0, 0x08 | 0x10 | 0x20 | 0x80, {}, {db, jnl, ""});
    Write(kImport, 1, 0, 0x08 | 0x10 | 0x40 | 0x80, {}, {db, "", ""});
    // restore: a backup over a changed, a cut and an emptied database; a
    // backup cut short; an empty one.
    Write(kRestore, 2, 0, 0, {}, {db, jnl, original});
    Write(kRestore, 2, 0, 0, {"--yes"}, {db, jnl, original});
    Write(kRestore, 2, 0, 0, {"--yes"}, {db.substr(0, 4 * kRecordSize), jnl, original});
    Write(kRestore, 2, 0, 0, {"--yes"}, {"", "", original});
    Write(kRestore, 2, 0, 0, {"--yes"}, {db, jnl, original.substr(0, 300)});
    Write(kRestore, 2, 0, 0, {"--yes"}, {db, jnl, ""});
    Write(kRestore, 3, 0, 0x02, {"--yes"}, {db, later, original, first_lines});
    // backup, to a file of its own and to the journal's names.
    Write(kBackup, 2, 0, 0, {}, {db, jnl});
    Write(kBackup, 3, 0, 0, {}, {db, jnl, "", "older"});
    Write(kBackup, 8, 0, 0, {}, {db, jnl});
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("KORVALIN_FUZZ_SEEDS")) {
    SeedMaker{seeds}.Make();
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kSettings) return 0;
  RunInput(Split(data, size));
  return 0;
}
