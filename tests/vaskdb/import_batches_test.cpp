// import of many records, on the binary: the file is checked whole in a
// first reading and read again to write it a batch (kB records) at a
// time, so a problem in its last batch still writes nothing, a row is taken
// whole wherever a piece of the file ends, every record at a batch's edge
// is written once, and rows out of record order are taken all the same.
#include <algorithm>
#include <regex>

#include "import_pass.h"
#include "playerdb/database.h"
#include "playerdb/json.h"
#include "runtime/clock.h"
#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

enum class Order { InOrder, Reversed, FirstLast };
enum class Fault { None, RefusedLast, ConflictLast };

struct BatchCase {
  const char* name;
  std::size_t records;  // every one edited
  const char* format;
  bool base;
  Order order = Order::InOrder;
  Fault fault = Fault::None;
  // The file's row at which the first piece of 1 MB read ends, 0-based;
  // -1 for none.
  int cut_row = -1;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.name;
}

// Records an import writes under one hold.
constexpr std::size_t kB = playerdb::kUpdateBatchRecords;
constexpr int16_t kExported = 1234;  // every record's Strength, and no other field's value
int16_t Edited(std::size_t n) {
  return static_cast<int16_t>(100 + n % 1000);
}

class ImportBatchTest : public VaskdbTest, public ::testing::WithParamInterface<BatchCase> {
 protected:
  static std::vector<Record> Players(std::size_t n) {
    std::vector<Record> out;
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(Record("Player " + std::to_string(i + 1), "P")
                        .S16(off::Strength, kExported)
                        .U8(off::Visits, static_cast<uint8_t>(i % 20)));
    return out;
  }

  // The export of the database, every record's Strength edited, the rows
  // in the case's order, padded so that the case's row is cut by the first
  // piece read.
  std::string EditedExport(const BatchCase& c) {
    const bool json = std::string(c.format) == "json";
    const Result e = V({"export", "--format=" + std::string(c.format)});
    EXPECT_EQ(e.code, 0) << e.err;
    // The rows, each a line of its own after the head (the header or '[').
    std::vector<std::string> rows;
    std::size_t at = e.out.find('\n') + 1;
    const std::string head = e.out.substr(0, at);
    for (std::size_t end; (end = e.out.find('\n', at)) != std::string::npos; at = end + 1)
      rows.push_back(e.out.substr(at, end + 1 - at));
    if (json) rows.pop_back();  // "]"
    EXPECT_EQ(rows.size(), c.records);
    const std::string from = json ? "\"Strength\":" + std::to_string(kExported) + ","
                                  : "," + std::to_string(kExported) + ",";
    for (std::size_t n = 0; n < rows.size(); ++n) {
      const std::size_t s = rows[n].find(from);
      EXPECT_NE(s, std::string::npos) << rows[n];
      const int value = c.fault == Fault::RefusedLast && n + 1 == rows.size() ? 40000 : Edited(n);
      rows[n].replace(
          s, from.size(),
          json ? "\"Strength\":" + std::to_string(value) + "," : "," + std::to_string(value) + ",");
      if (!c.base)
        rows[n] = std::regex_replace(
            rows[n], std::regex(json ? ",\"base\":\"x[0-9a-f]+\"" : ",x[0-9a-f]+\r"),
            json ? "" : "\r");
      // Every row ends in ",\n" in JSON: the last is given its comma at the end.
      if (json && rows[n].substr(rows[n].size() - 2) != ",\n")
        rows[n].insert(rows[n].size() - 1, ",");
    }
    if (c.order == Order::Reversed) std::reverse(rows.begin(), rows.end());
    if (c.order == Order::FirstLast) std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    std::string text = c.base ? head : std::regex_replace(head, std::regex(",base\r"), "\r");
    for (std::size_t n = 0; n < rows.size(); ++n) {
      if (static_cast<int>(n) == c.cut_row) {
        const std::size_t piece = 1u << 20;
        EXPECT_LT(text.size() + 20, piece);
        text.append(piece - 20 - text.size(), json ? ' ' : '\n');
      }
      text += rows[n];
    }
    if (json) text.replace(text.size() - 2, 1, "\n]");
    return text;
  }
};

TEST_P(ImportBatchTest, IsAllOrNothingAndWritesEachRecordOnce) {
  const BatchCase& c = GetParam();
  const std::vector<Record> players = Players(c.records);
  box.WriteDb(players);
  e2e::Sandbox::WriteFile(File("x"), EditedExport(c));
  std::vector<Record> db = players;
  if (c.fault == Fault::ConflictLast) db.back().S16(off::Strength, 7);
  box.WriteDb(db);
  const Bytes before = box.ReadDb();

  const std::string last = std::to_string(c.records);
  for (const bool dry : {true, false}) {
    std::vector<std::string> args = {"import", File("x")};
    if (dry) args.push_back("--dry-run");
    const Result r = V(args);
    if (c.fault != Fault::None) {
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "vaskdb: import: record " + last + ": " +
                           (c.fault == Fault::RefusedLast
                                ? "Strength=40000 refused: Strength takes a whole number from 0 "
                                  "to 32000"
                                : "Strength conflicts: 1234 when exported, " +
                                      std::to_string(Edited(c.records - 1)) +
                                      " in the import file, 7 in the database now") +
                           "\nvaskdb: import: nothing written: 1 problem\n");
      continue;
    }
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string changed =
        "import: " + last + " records " + (dry ? "would change" : "changed") + "\n";
    ASSERT_GE(r.out.size(), changed.size());
    EXPECT_EQ(r.out.substr(r.out.size() - changed.size()), changed) << r.err;
    // One line a record, in record order, each the record's own edit.
    std::size_t at = 0;
    for (std::size_t n = 0; n < c.records; ++n) {
      const std::string line = "record " + std::to_string(n + 1) + ": Strength 1234 -> " +
                               std::to_string(Edited(n)) + "\n";
      const std::size_t found = r.out.find(line, at);
      ASSERT_EQ(found, at) << line << r.out.substr(at, 200);
      at += line.size();
    }
  }
  if (c.fault != Fault::None) {
    EXPECT_EQ(box.ReadDb(), before);
    EXPECT_TRUE(JournalLines().empty());
    return;
  }
  std::vector<Record> want = players;
  for (std::size_t n = 0; n < want.size(); ++n) want[n].S16(off::Strength, Edited(n));
  EXPECT_EQ(box.ReadDb(), e2e::Concat(want))
      << e2e::DescribeDifference(e2e::Concat(want), box.ReadDb());
  EXPECT_EQ(JournalLines().size(), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportBatchTest,
    ::testing::Values(
        BatchCase{"OneShortOfABatch", kB - 1, "csv", true}, BatchCase{"ABatch", kB, "json", true},
        BatchCase{"ABatchAndOne", kB + 1, "csv", true},
        BatchCase{"ABatchAndOneWithoutBase", kB + 1, "json", false},
        BatchCase{"TwoBatchesAndOneWithoutBase", 2 * kB + 1, "csv", false},
        BatchCase{"RefusedInTheLastBatch", 2 * kB + 1, "csv", false, Order::InOrder,
                  Fault::RefusedLast},
        BatchCase{"ConflictInTheLastBatch", 2 * kB + 1, "json", true, Order::InOrder,
                  Fault::ConflictLast},
        BatchCase{"ARowCutByThePiece", kB + 1, "json", false, Order::InOrder, Fault::None, 1000},
        BatchCase{"ARowCutByThePieceCsv", kB + 1, "csv", true, Order::InOrder, Fault::None, 1000},
        BatchCase{"Reversed", kB + 1, "csv", true, Order::Reversed},
        BatchCase{"TheFirstRowLast", 2 * kB + 1, "json", false, Order::FirstLast},
        BatchCase{"TheFirstRowLastConflictLast", 2 * kB + 1, "json", true, Order::FirstLast,
                  Fault::ConflictLast}),
    [](const auto& info) { return std::string(info.param.name); });

// In process: what the check kept of its edits, and the same edits read
// again from the file when it keeps none; a file changed since the check
// gives no edit from its first row changed on.
class EditsReadAgainTest : public ImportBatchTest {
 protected:
  std::vector<vaskdb::importing::Edit> Edits(std::size_t keep, const std::string& edit = "") {
    using namespace vaskdb::importing;
    const runtime::FileToRead file = runtime::OpenToRead(File("x"), true);
    const ImportFile f{file, File("x"), file.size, vaskdb::Format::Csv};
    const vaskdb::Encoding enc = vaskdb::Encoding::Utf8();
    Rows rows(enc, 2 * kB + 1);
    const Checked checked = Check(f, rows, clock_, box.Db(), keep);
    EXPECT_EQ(rows.problems(), 0u);
    EXPECT_EQ(checked.stored_all, keep > 0);
    EXPECT_FALSE(checked.all_held());
    const Bytes bytes = e2e::Sandbox::ReadFile(File("x"));
    std::string text(bytes.begin(), bytes.end());
    if (!edit.empty()) {
      // In the row of record 3000.
      text.replace(text.find(edit, text.find("\n3000,")), edit.size(), ",999,");
      e2e::Sandbox::WriteFile(File("x"), text);
    }
    CheckedEdits again(f, enc, 2 * kB + 1, checked);
    std::vector<Edit> out;
    for (Edit e; again.Next(e);) out.push_back(e);
    EXPECT_EQ(again.changed(), !edit.empty() && keep == 0);
    return out;
  }
  runtime::SystemClock clock_;
};

TEST_F(EditsReadAgainTest, AreTheEditsKept) {
  for (const bool base : {true, false}) {
    std::vector<Record> players = Players(2 * kB + 1);
    box.WriteDb(players);
    e2e::Sandbox::WriteFile(File("x"), EditedExport({"", 2 * kB + 1, "csv", base}));
    // Without a base each record's value as checked is its own.
    if (!base) {
      for (std::size_t n = 0; n < players.size(); ++n)
        players[n].S16(off::Strength, static_cast<int16_t>(2000 + n));
      box.WriteDb(players);
    }
    const auto kept = Edits(vaskdb::importing::kStoredBytes);
    const auto read = Edits(0);
    ASSERT_EQ(kept.size(), 2 * kB + 1);
    ASSERT_EQ(read.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(read[i].n, kept[i].n);
      EXPECT_EQ(read[i].fields, kept[i].fields);
      for (const auto& d : playerdb::kFields) {
        if (!kept[i].fields.test(static_cast<std::size_t>(d.fld))) continue;
        EXPECT_EQ(playerdb::ValueOf(read[i].edited, d), playerdb::ValueOf(kept[i].edited, d));
        EXPECT_EQ(playerdb::ValueOf(read[i].base, d), playerdb::ValueOf(kept[i].base, d));
      }
    }
    // Record 3000's Strength changed in the file after the check: read
    // again, nothing from there on is given; kept, the file is not read.
    const std::string edit = "," + std::to_string(Edited(2999)) + ",";
    const Bytes head = e2e::Sandbox::ReadFile(File("x"));
    EXPECT_EQ(Edits(0, edit).size(), 2999u) << base;
    e2e::Sandbox::WriteFile(File("x"), head);
    EXPECT_EQ(Edits(vaskdb::importing::kStoredBytes, edit).size(), 2 * kB + 1) << base;
  }
}

}  // namespace
}  // namespace vaskdb_test
