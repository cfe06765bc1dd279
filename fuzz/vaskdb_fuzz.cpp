// vaskdb in process, from its arguments to its output: a command line and a
// database of records of any bytes (damaged lengths, flags, limits, a
// partial record at the end), every command and format run on them, and
// what comes out held to what a reader of it relies on:
//   - JSON parses, strictly, with one object per record and the names as
//     stored, an export's base the record's bytes;
//   - CSV has the header's number of fields on every row, one row per
//     record, the names as stored and none a spreadsheet's formula, an
//     export's base the record's bytes;
//   - the ANSI list holds no control byte but the ESC of its SGR codes and
//     its CR LF line ends, one line per record;
//   - the text list has one line per record and no control byte;
//   - show puts no name text outside the name's own line;
//   - set and newday change only what they were asked to, as the record
//     table and the New Day rules say, and a refused set writes nothing;
//   - what check, set and newday print, and every message, holds no
//     control byte but its line ends;
//   - no run leaves a lock file behind.
//
// Input: one byte of flags (bit 0: the terminal's encoding is UTF-8, else
// the C locale's), the arguments separated by NUL, then two NULs and the
// database's bytes. The module directory is always the target's scratch
// directory, whatever --dir says: the input must not reach other files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format_checks.h"
#include "formats.h"
#include "fuzz_support.h"
#include "lordlock/lordlock.h"
#include "playerdb/newday.h"
#include "recordview/fields.h"
#include "recordview/record_view.h"
#include "runtime/clock.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/utf8.h"
#include "screen_text.h"
#include "test_support/test_clock.h"
#include "vaskdb/args.h"
#include "vaskdb/commands.h"
#include "vaskdb/values.h"

namespace {

using playerdb::Fld;
using playerdb::Kind;
using playerdb::kRecordSize;
using playerdb::Potions_Info;
using vaskdb::Command;
using vaskdb::Format;

constexpr std::size_t kMaxArgs = 64;
constexpr char kDbName[] = "EXPTRADE.DAT";

const fuzz::ScratchDir& ModuleDir() {
  static const fuzz::ScratchDir dir;
  return dir;
}

const fuzz::ScratchDir& OutputDir() {
  static const fuzz::ScratchDir dir;
  return dir;
}

// A file that each run empties and writes again.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd_ >= 0, "cannot create %s", path.c_str());
  }
  int fd() const { return fd_; }
  void Set(std::string_view bytes) const {
    FUZZ_CHECK(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0, "cannot empty %s",
               path_.c_str());
    FUZZ_CHECK(pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
               "cannot write %s", path_.c_str());
  }
  std::string Get() const {
    struct stat st {};
    FUZZ_CHECK(fstat(fd_, &st) == 0, "cannot stat %s", path_.c_str());
    std::string s(static_cast<std::size_t>(st.st_size), '\0');
    FUZZ_CHECK(pread(fd_, s.data(), s.size(), 0) == static_cast<ssize_t>(s.size()),
               "cannot read %s", path_.c_str());
    return s;
  }

 private:
  std::string path_;
  int fd_;
};

const ScratchFile& Db() {
  static const ScratchFile f(ModuleDir().File(kDbName));
  return f;
}
const ScratchFile& Out() {
  static const ScratchFile f(OutputDir().File("out"));
  return f;
}
const ScratchFile& Err() {
  static const ScratchFile f(OutputDir().File("err"));
  return f;
}

const vaskdb::Encoding& Utf8() {
  static const vaskdb::Encoding e = vaskdb::Encoding::Utf8();
  return e;
}
const vaskdb::Encoding& Locale() {
  static const vaskdb::Encoding e = vaskdb::Encoding::FromLocale();
  return e;
}

std::vector<Potions_Info> Records(std::string_view db) {
  std::vector<Potions_Info> out(db.size() / kRecordSize);
  for (std::size_t i = 0; i < out.size(); ++i)
    std::memcpy(out[i].raw.data(), db.data() + i * kRecordSize, kRecordSize);
  return out;
}

// What the JSON and CSV writers promise a name is: text that gives its
// bytes back exactly, colour codes and NULs as stored.
bool GivesBack(const std::string& text, const Potions_Info& r, Fld f) {
  std::string why;
  const std::optional<std::string> bytes = playerdb::NameFromText(text, why);
  return bytes && *bytes == r.StrView(f);
}

// A CSV name cell: no formula to a spreadsheet, so one that would start
// with a formula's sign has an apostrophe in front, which is no part of
// the name (nor is it for a name that starts with one itself).
bool CsvGivesBack(const std::string& cell, const Potions_Info& r, Fld f) {
  if (!cell.empty() && cell[0] == '\'') return GivesBack(cell.substr(1), r, f);
  return (cell.empty() || vaskdb::kCsvEscaped.find(cell[0]) == std::string_view::npos) &&
         GivesBack(cell, r, f);
}

// The export's base: the record's bytes as exported.
bool BaseIs(const std::string& text, const Potions_Info& r) {
  const std::optional<Potions_Info> base = vaskdb::BaseFromText(text);
  return base && *base == r;
}

bool IsControl(uint8_t c) {
  return c < 0x20 || c == 0x7F;
}

void CheckPlainText(const std::string& s, const char* what) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    FUZZ_CHECK(c == '\n' || !IsControl(c), "%s: control byte %d at byte %zu", what, c, i);
  }
}

std::size_t FieldCount(vaskdb::Fields which) {
  return which == vaskdb::Fields::Names ? 2 : std::size(playerdb::kFields);
}

// The export's records end in their base.
std::size_t BaseCount(vaskdb::Fields which) {
  return which == vaskdb::Fields::Export ? 1 : 0;
}

std::vector<std::string> Lines(std::string_view s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t nl; (nl = s.find('\n', from)) != std::string_view::npos; from = nl + 1)
    out.emplace_back(s.substr(from, nl - from));
  FUZZ_CHECK(from == s.size(), "text output ends without a line end");
  return out;
}

void CheckJsonRecord(const fuzz::Json& o, uint64_t number, const Potions_Info& r,
                     vaskdb::Fields which) {
  FUZZ_CHECK(o.kind == fuzz::Json::Kind::Object, "record %llu is no JSON object",
             static_cast<unsigned long long>(number));
  FUZZ_CHECK(o.keys.size() == 1 + FieldCount(which) + BaseCount(which),
             "record %llu has %zu members", static_cast<unsigned long long>(number), o.keys.size());
  const fuzz::Json* n = o.Member("record");
  FUZZ_CHECK(n != nullptr && n->text == std::to_string(number), "record %llu is numbered %s",
             static_cast<unsigned long long>(number), n != nullptr ? n->text.c_str() : "nothing");
  for (std::size_t i = 0; i < FieldCount(which); ++i) {
    const playerdb::FieldLayout& d = playerdb::kFields[i];
    const fuzz::Json* v = o.Member(d.name);
    FUZZ_CHECK(v != nullptr, "record %llu has no %s", static_cast<unsigned long long>(number),
               d.name);
    if (d.kind == Kind::Str) {
      FUZZ_CHECK(v->kind == fuzz::Json::Kind::String && GivesBack(v->text, r, d.fld),
                 "record %llu: %s is not the name as stored",
                 static_cast<unsigned long long>(number), d.name);
    } else {
      FUZZ_CHECK(v->kind == fuzz::Json::Kind::Number && v->text == std::to_string(r.Num(d.fld)),
                 "record %llu: %s is %s, the file holds %d",
                 static_cast<unsigned long long>(number), d.name, v->text.c_str(), r.Num(d.fld));
    }
  }
  if (BaseCount(which) != 0) {
    const fuzz::Json* base = o.Member(vaskdb::kBaseKey);
    FUZZ_CHECK(base != nullptr && base->kind == fuzz::Json::Kind::String && BaseIs(base->text, r),
               "record %llu: the base is not the record's bytes",
               static_cast<unsigned long long>(number));
  }
}

void CheckJsonListing(const std::string& out, const std::vector<Potions_Info>& recs,
                      vaskdb::Fields which) {
  std::string error;
  const auto doc = fuzz::JsonReader::Parse(out, error);
  FUZZ_CHECK(doc, "the JSON does not parse: %s", error.c_str());
  FUZZ_CHECK(doc->kind == fuzz::Json::Kind::Array && doc->items.size() == recs.size(),
             "the JSON is no array of %zu records", recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i)
    CheckJsonRecord(doc->items[i], i + 1, recs[i], which);
}

void CheckCsvListing(const std::string& out, const std::vector<Potions_Info>& recs,
                     vaskdb::Fields which) {
  std::string error;
  const auto rows = fuzz::ParseCsv(out, error);
  FUZZ_CHECK(rows, "the CSV does not parse: %s", error.c_str());
  FUZZ_CHECK(rows->size() == recs.size() + 1, "the CSV has %zu rows for %zu records", rows->size(),
             recs.size());
  const std::size_t fields = rows->front().size();
  FUZZ_CHECK(fields == 1 + FieldCount(which) + BaseCount(which), "the CSV header has %zu fields",
             fields);
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const auto& row = (*rows)[i];
    FUZZ_CHECK(row.size() == fields, "CSV row %zu has %zu fields, the header %zu", i, row.size(),
               fields);
    FUZZ_CHECK(row[0] == std::to_string(i), "CSV row %zu is numbered %s", i, row[0].c_str());
    const Potions_Info& r = recs[i - 1];
    FUZZ_CHECK(CsvGivesBack(row[1], r, Fld::RealName) && CsvGivesBack(row[2], r, Fld::LordName),
               "CSV row %zu: the names are not as stored", i);
    FUZZ_CHECK(BaseCount(which) == 0 || BaseIs(row.back(), r),
               "CSV row %zu: the base is not the record's bytes", i);
  }
}

// A bulletin: its lines, the reset after the last, and with `sauce` Ctrl-Z
// and the SAUCE record.
void CheckAnsiList(std::string out, const std::vector<Potions_Info>& recs, bool sauce) {
  if (sauce) {
    FUZZ_CHECK(out.size() >= 129 && out[out.size() - 129] == '\x1a' &&
                   out.compare(out.size() - 128, 7, "SAUCE00") == 0,
               "the ANSI list ends in no SAUCE record");
    out.resize(out.size() - 129);
  }
  const std::string reset = "\r\n\x1b[0m";
  if (out.size() >= reset.size() &&
      out.compare(out.size() - reset.size(), reset.size(), reset) == 0)
    out.resize(out.size() - 4);
  std::string error;
  const auto lines = fuzz::ParseAnsi(out, error);
  FUZZ_CHECK(lines, "the ANSI list: %s", error.c_str());
  FUZZ_CHECK(lines->size() == recs.size(), "the ANSI list has %zu lines for %zu records",
             lines->size(), recs.size());
}

void CheckTextList(const std::string& out, const std::vector<Potions_Info>& recs) {
  const std::vector<std::string> lines = Lines(out);
  FUZZ_CHECK(lines.size() == recs.size(), "the list has %zu lines for %zu records", lines.size(),
             recs.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (char c : lines[i])
      FUZZ_CHECK(!IsControl(static_cast<uint8_t>(c)), "list line %zu holds control byte %d", i,
                 static_cast<uint8_t>(c));
}

const recordview::ScreenField& ScreenField(Fld f) {
  return recordview::ScreenFieldOf(f);
}

int FirstFieldRow() {
  int row = ui::TextScreen::kRows;
  for (const recordview::ScreenField& d : recordview::kScreenFields)
    row = std::min<int>(row, d.row);
  return row;
}

// `show`: the record as the record screen shows it, and the same with its
// names empty: only the names' own lines may differ.
void CheckShowText(const std::string& out, const Potions_Info& r, uint64_t number, uint64_t count,
                   const vaskdb::Encoding& enc) {
  Potions_Info nameless = r;
  nameless.SetStr(Fld::RealName, "");
  nameless.SetStr(Fld::LordName, "");
  const std::vector<std::string> got = Lines(out);
  const std::vector<std::string> plain =
      Lines(vaskdb::ShowText(nameless, number, std::max(count, number), enc));
  FUZZ_CHECK(got.size() == plain.size(), "show wrote %zu lines, without the names %zu", got.size(),
             plain.size());
  // The heading and a blank line come before the field rows.
  const std::size_t real_line = 2 + ScreenField(Fld::RealName).row - FirstFieldRow();
  const std::size_t lord_line = 2 + ScreenField(Fld::LordName).row - FirstFieldRow();
  for (std::size_t i = 0; i < got.size(); ++i) {
    FUZZ_CHECK(i == real_line || i == lord_line || got[i] == plain[i],
               "show line %zu holds name text: \"%s\", without the names \"%s\"", i, got[i].c_str(),
               plain[i].c_str());
    for (char c : got[i])
      FUZZ_CHECK(!IsControl(static_cast<uint8_t>(c)), "show line %zu holds control byte %d", i,
                 static_cast<uint8_t>(c));
  }
}

// The record screen's rows as `show` draws them: on the names' own rows,
// every cell outside a name's value is what it is without the names.
void CheckNameRows(const Potions_Info& r) {
  static vaskdb::ScreenText with, without;
  Potions_Info nameless = r;
  nameless.SetStr(Fld::RealName, "");
  nameless.SetStr(Fld::LordName, "");
  for (auto [st, rec] : {std::pair{&with, &r}, std::pair{&without, &std::as_const(nameless)}}) {
    st->screen().ClrScr();
    recordview::WriteFields(st->writer(), *rec);
  }
  for (Fld f : {Fld::RealName, Fld::LordName}) {
    const recordview::ScreenField& d = ScreenField(f);
    const int name_end = d.value_col + static_cast<int>(playerdb::FieldOf(f).cap);
    for (int x = 1; x <= ui::TextScreen::kCols; ++x) {
      if (x >= d.value_col && x < name_end) continue;
      const uint8_t got = with.screen().At(x, d.row).ch, plain = without.screen().At(x, d.row).ch;
      FUZZ_CHECK(got == plain, "%s's row %d, column %d: '%c' where the screen shows '%c'",
                 playerdb::FieldOf(f).name, d.row, x, got, plain);
    }
  }
}

void CheckCheck(const std::string& out, int rc, std::size_t whole) {
  const std::vector<std::string> lines = Lines(out);
  FUZZ_CHECK(!lines.empty(), "check said nothing");
  const std::string tail = lines.back();
  const std::string head = std::to_string(whole) + " records, ";
  FUZZ_CHECK(tail.rfind(head, 0) == 0, "check's last line is \"%s\"", tail.c_str());
  const std::string problems = std::to_string(lines.size() - 1);
  FUZZ_CHECK(tail == head + problems + (lines.size() == 2 ? " problem" : " problems"),
             "check counted \"%s\" for %zu lines", tail.c_str(), lines.size() - 1);
  FUZZ_CHECK((rc == vaskdb::kDone) == (lines.size() == 1), "check ended %d with %zu problems", rc,
             lines.size() - 1);
}

// A field's bytes in a record.
std::string_view FieldBytes(const Potions_Info& r, const playerdb::FieldLayout& d) {
  return {reinterpret_cast<const char*>(r.raw.data()) + d.offset, d.width()};
}

void CheckSet(const vaskdb::Invocation& inv, int rc, const std::vector<Potions_Info>& before,
              const std::string& db_before, const std::string& db_after) {
  FUZZ_CHECK(db_after.size() == db_before.size(), "set changed the file's size");
  const std::size_t n = inv.records.front() - 1;
  if (rc != vaskdb::kDone || n >= before.size()) {
    FUZZ_CHECK(db_after == db_before, "set wrote, yet ended %d", rc);
    return;
  }
  const vaskdb::Parsed& parsed = inv.values;
  FUZZ_CHECK(parsed.refused.empty(), "set ended 0 with a value refused");
  const std::vector<Potions_Info> after = Records(db_after);
  for (std::size_t i = 0; i < before.size(); ++i)
    FUZZ_CHECK(i == n || after[i] == before[i], "set changed record %zu too", i + 1);
  playerdb::FieldSet assigned;
  for (const vaskdb::Assignment& a : parsed.accepted) {
    assigned.set(static_cast<std::size_t>(a.layout->fld));
    if (a.layout->kind == Kind::Str) {
      FUZZ_CHECK(after[n].Str(a.layout->fld) == a.name, "set did not store %s", a.layout->name);
    } else {
      FUZZ_CHECK(after[n].Num(a.layout->fld) == a.num, "set stored %d in %s, not %d",
                 after[n].Num(a.layout->fld), a.layout->name, a.num);
      FUZZ_CHECK(a.num >= a.layout->lo && a.num <= a.layout->hi, "set took %d for %s", a.num,
                 a.layout->name);
    }
  }
  for (const playerdb::FieldLayout& d : playerdb::kFields)
    FUZZ_CHECK(assigned.test(static_cast<std::size_t>(d.fld)) ||
                   FieldBytes(after[n], d) == FieldBytes(before[n], d),
               "set changed %s, which it was not given", d.name);
}

void CheckNewDay(const vaskdb::Invocation& inv, const std::vector<Potions_Info>& before,
                 const std::string& db_before, const std::string& db_after) {
  FUZZ_CHECK(db_after.size() == db_before.size(), "newday changed the file's size");
  const std::vector<Potions_Info> after = Records(db_after);
  std::vector<bool> named(before.size(), inv.all);
  for (uint64_t number : inv.records)
    if (number - 1 < before.size()) named[number - 1] = true;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!named[i]) {
      FUZZ_CHECK(after[i] == before[i], "newday changed record %zu, which it was not given", i + 1);
      continue;
    }
    Potions_Info want = before[i];
    playerdb::NewDay(want);
    // The names keep every byte; the rest is what the rules leave.
    FUZZ_CHECK(after[i] == want || after[i] == before[i],
               "newday left record %zu other than the rules say", i + 1);
  }
  FUZZ_CHECK(
      db_after.substr(before.size() * kRecordSize) == db_before.substr(before.size() * kRecordSize),
      "newday changed the partial record at the end");
}

// What ParseArgs gives back is a command it can run.
void CheckInvocation(const vaskdb::Invocation& inv) {
  for (uint64_t n : inv.records) FUZZ_CHECK(n >= 1, "record number 0 taken");
  if (inv.command == Command::Show || inv.command == Command::Set)
    FUZZ_CHECK(inv.records.size() == 1, "%zu record numbers for one", inv.records.size());
  if (inv.command == Command::NewDay)
    FUZZ_CHECK(inv.all != !inv.records.empty(), "newday with both or neither of --all and N");
  if (inv.command == Command::Set)
    FUZZ_CHECK(!inv.values.accepted.empty() || !inv.values.refused.empty(), "set without a value");
}

bool NoLockFile() {
  std::vector<std::string> names;
  if (DIR* d = opendir(ModuleDir().path().c_str())) {
    while (const dirent* ent = readdir(d)) {
      std::string name = ent->d_name;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".DAX") == 0) {
        closedir(d);
        return false;
      }
    }
    closedir(d);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.find(std::string_view("\0\0", 2));
  const std::string_view arg_text = rest.substr(0, split);
  const std::string db = split == std::string_view::npos ? "" : std::string(rest.substr(split + 2));

  std::vector<std::string> args;
  for (std::size_t from = 0; args.size() < kMaxArgs;) {
    const std::size_t nul = arg_text.find('\0', from);
    args.emplace_back(arg_text.substr(from, nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }

  const vaskdb::Encoding& enc = utf8 ? Utf8() : Locale();
  vaskdb::Invocation inv;
  try {
    inv = vaskdb::ParseArgs(args, enc);
  } catch (const vaskdb::UsageError&) {
    return 0;
  }
  CheckInvocation(inv);
  // The safety net's commands read and write files this input does not
  // hold (a backup, an import, the journal of earlier inputs): each run
  // would depend on the ones before it. Their parsing is covered above.
  switch (inv.command) {
    case Command::History:
    case Command::Undo:
    case Command::Backup:
    case Command::Restore:
    case Command::Import:
      return 0;
    default:
      break;
  }
  inv.dir = ModuleDir().path();
  // Nor does set's or newday's journal carry from one input to the next.
  ::unlink(ModuleDir().File("EXPTRADE.JNL").c_str());
  ::unlink(ModuleDir().File("EXPTRADE.JN1").c_str());

  Db().Set(db);
  Out().Set("");
  Err().Set("");
  const std::vector<Potions_Info> recs = Records(db);
  test_support::TestClock clock;
  vaskdb::Output out(Out().fd()), err(Err().fd());
  vaskdb::Context ctx{clock, out, err, enc};
  int rc = -1;
  bool usage = false;
  try {
    rc = vaskdb::Run(inv, ctx);
    out.Flush();
    err.Flush();
  } catch (const vaskdb::UsageError&) {
    usage = true;
  } catch (const runtime::RunError&) {
    // As main does: no lock of ours outlives the run.
    lordlock::ReleaseHeldLock();
  }
  FUZZ_CHECK(NoLockFile(), "a lock file was left behind");
  const std::string text = Out().Get();
  const std::string db_after = Db().Get();
  CheckPlainText(Err().Get(), "standard error");
  if (inv.command != Command::Set && inv.command != Command::NewDay)
    FUZZ_CHECK(db_after == db, "a reading command changed the database");
  if (usage || rc < 0) {
    if (inv.command == Command::Set) FUZZ_CHECK(db_after == db, "set wrote, then refused");
    return 0;
  }

  const uint64_t number = inv.records.empty() ? 0 : inv.records.front();
  switch (inv.command) {
    case Command::List:
      if (inv.format == Format::Json)
        CheckJsonListing(text, recs, vaskdb::Fields::Names);
      else if (inv.format == Format::Csv)
        CheckCsvListing(text, recs, vaskdb::Fields::Names);
      else if (inv.format == Format::Ansi)
        CheckAnsiList(text, recs, inv.sauce);
      else
        CheckTextList(text, recs);
      break;
    case Command::Export:
      if (inv.format == Format::Json)
        CheckJsonListing(text, recs, vaskdb::Fields::Export);
      else
        CheckCsvListing(text, recs, vaskdb::Fields::Export);
      break;
    case Command::Show:
      FUZZ_CHECK(number <= recs.size(), "show printed record %llu of %zu",
                 static_cast<unsigned long long>(number), recs.size());
      if (inv.format == Format::Json) {
        std::string error;
        const auto doc = fuzz::JsonReader::Parse(text, error);
        FUZZ_CHECK(doc, "show's JSON does not parse: %s", error.c_str());
        CheckJsonRecord(*doc, number, recs[number - 1], vaskdb::Fields::All);
      } else {
        CheckShowText(text, recs[number - 1], number, recs.size(), enc);
        CheckNameRows(recs[number - 1]);
      }
      break;
    case Command::Check:
      CheckPlainText(text, "check");
      CheckCheck(text, rc, recs.size());
      break;
    case Command::Set:
      CheckPlainText(text, "set");
      CheckSet(inv, rc, recs, db, db_after);
      break;
    case Command::NewDay:
      CheckPlainText(text, "newday");
      CheckNewDay(inv, recs, db, db_after);
      break;
    default:
      break;
  }
  return 0;
}
