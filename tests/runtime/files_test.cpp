#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/signals.h"
#include "support/test_support.h"

namespace runtime {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.OpenToAll();  // the unprivileged child must get in
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    test_support::WriteFile(Path(name), bytes);
  }
  std::string Get(const std::string& name) const { return test_support::ReadFile(Path(name)); }

  test_support::ScratchDir dir_{"korvalin_files"};
};

using test_support::AsNobody;
using test_support::CodeOf;

// ---- TextFile ----------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class TextReadTest : public FilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TextReadTest, ReadsLinesUpToEndOfFile) {
  const ReadCase& c = GetParam();
  Put("t.txt", c.bytes);
  TextFile f;
  f.Reset(Path("t.txt"));
  EXPECT_EQ(f.Eof(), c.lines.empty());
  std::vector<std::string> got;
  std::string line;
  while (f.ReadLn(line)) got.push_back(line);
  EXPECT_EQ(got, c.lines);
  EXPECT_TRUE(f.Eof());
  EXPECT_FALSE(f.ReadLn(line));
  f.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TextReadTest,
    ::testing::Values(
        ReadCase{"Empty", "", {}}, ReadCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        ReadCase{"LfAndNoLastEnd", "one\ntwo", {"one", "two"}},
        ReadCase{"EmptyLines", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
        ReadCase{"CtrlZEndsText",
                 "a\r\nb\x1a"
                 "c\r\nd\r\n",
                 {"a", "b"}},
        ReadCase{"CtrlZFirst",
                 "\x1a"
                 "hidden\r\n",
                 {}},
        ReadCase{"LoneCrIsText", "x\ry\n", {"x\ry"}},
        ReadCase{"LongLine", std::string(10000, 'a') + "\r\nend", {std::string(10000, 'a'), "end"}},
        // CR and LF fall on either side of a 4096-byte read.
        ReadCase{
            "CrLfAcrossReads", std::string(4095, 'b') + "\r\nz", {std::string(4095, 'b'), "z"}},
        ReadCase{"CtrlZAfterFirstRead",
                 std::string(5000, 'c') + "\x1a"
                                          "d\r\n",
                 {std::string(5000, 'c')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, RewriteCreatesOrCutsAndWritesCrLf) {
  Put("old.txt", "a much longer old content\r\nthat must go\r\n");
  for (const char* name : {"old.txt", "new.txt"}) {
    TextFile f;
    f.Rewrite(Path(name));
    f.WriteLn("C:\\DOORS\\");
    f.WriteLn("");
    f.Close();
    EXPECT_EQ(Get(name), "C:\\DOORS\\\r\n\r\n") << name;
  }
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // after WriteLn("new")
};

class TextAppendTest : public FilesTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(TextAppendTest, CutsAtFirstCtrlZOfTheLast128Bytes) {
  const AppendCase& c = GetParam();
  Put("a.txt", c.before);
  TextFile f;
  f.Append(Path("a.txt"));
  f.WriteLn("new");
  f.Close();
  EXPECT_EQ(Get("a.txt"), c.after);
}

const std::string kFar = std::string(10, 'p') + "\x1a" + std::string(189, 'q');   // 200 bytes
const std::string kEdge = std::string(72, 'p') + "\x1a" + std::string(127, 'q');  // 26 at 200-128

INSTANTIATE_TEST_SUITE_P(Tails, TextAppendTest,
                         ::testing::Values(AppendCase{"Plain", "a\r\n", "a\r\nnew\r\n"},
                                           AppendCase{"EmptyFile", "", "new\r\n"},
                                           AppendCase{"CtrlZAtEnd", "a\r\n\x1a", "a\r\nnew\r\n"},
                                           AppendCase{"FirstOfTwo",
                                                      "a\r\n\x1a"
                                                      "junk\x1a",
                                                      "a\r\nnew\r\n"},
                                           AppendCase{"TooFarBack", kFar, kFar + "new\r\n"},
                                           AppendCase{"OldestOfLast128", kEdge,
                                                      std::string(72, 'p') + "new\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, AppendedLineIsReadBack) {
  Put("a.txt", "first\r\n\x1a");
  {
    TextFile f;
    f.Append(Path("a.txt"));
    f.WriteLn("second");
    f.Close();
  }
  TextFile f;
  f.Reset(Path("a.txt"));
  std::string l1, l2, l3;
  EXPECT_TRUE(f.ReadLn(l1));
  EXPECT_TRUE(f.ReadLn(l2));
  EXPECT_FALSE(f.ReadLn(l3));
  EXPECT_EQ(l1, "first");
  EXPECT_EQ(l2, "second");
}

TEST_F(FilesTest, TextOpenFailuresCarryTheOldNumbers) {
  Put("file", "x");
  mkdir(Path("dir").c_str(), 0755);
  struct Case {
    const char* what;
    std::function<void(TextFile&)> op;
    int code;
    std::string place, path;
  };
  const std::vector<Case> cases = {
      {"reset missing", [&](TextFile& f) { f.Reset(Path("none")); }, 2, "open", Path("none")},
      {"reset in missing dir", [&](TextFile& f) { f.Reset(Path("nodir/f")); }, 3, "open",
       Path("nodir/f")},
      {"reset below a file", [&](TextFile& f) { f.Reset(Path("file/f")); }, 3, "open",
       Path("file/f")},
      {"reset a directory", [&](TextFile& f) { f.Reset(Path("dir")); }, 5, "open", Path("dir")},
      {"rewrite in missing dir", [&](TextFile& f) { f.Rewrite(Path("nodir/f")); }, 3, "create",
       Path("nodir/f")},
      {"rewrite a directory", [&](TextFile& f) { f.Rewrite(Path("dir")); }, 5, "create",
       Path("dir")},
      {"append missing", [&](TextFile& f) { f.Append(Path("none")); }, 2, "open", Path("none")},
  };
  for (const Case& c : cases) {
    TextFile f;
    try {
      c.op(f);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), c.code) << c.what;
      EXPECT_EQ(e.place(), c.place) << c.what;
      EXPECT_EQ(e.path(), c.path) << c.what;
      EXPECT_EQ(e.Report().rfind("Runtime error " + std::to_string(c.code) + " at " + c.place, 0),
                0u)
          << e.Report();
    }
    EXPECT_FALSE(f.IsOpen()) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("none")));
}

TEST_F(FilesTest, TextFileUsedTheWrongWay) {
  Put("t.txt", "line\r\n");
  TextFile in;
  in.Reset(Path("t.txt"));
  EXPECT_EQ(CodeOf([&] { in.WriteLn("x"); }), 105);
  in.Close();
  EXPECT_EQ(CodeOf([&] { in.Close(); }), 103);
  TextFile out;
  out.Rewrite(Path("o.txt"));
  std::string line;
  EXPECT_EQ(CodeOf([&] { out.ReadLn(line); }), 104);
  EXPECT_EQ(Get("t.txt"), "line\r\n");
}

TEST_F(FilesTest, RewriteOfAReadOnlyFileIsAccessDenied) {
  Put("ro.txt", "keep");
  chmod(Path("ro.txt").c_str(), 0444);
  EXPECT_EQ(AsNobody([&] {
              return CodeOf([&] {
                TextFile f;
                f.Rewrite(Path("ro.txt"));
              });
            }),
            5);
  EXPECT_EQ(Get("ro.txt"), "keep");
}

// ---- RecordFile --------------------------------------------------------------

constexpr std::size_t kRec = 119;

std::string Record(char fill) {
  return std::string(kRec, fill);
}

TEST_F(FilesTest, SizeCountsWholeRecordsOnly) {
  const std::vector<std::pair<std::size_t, uint64_t>> cases = {
      {0, 0}, {118, 0}, {119, 1}, {119 * 3 + 50, 3}, {119 * 255, 255}, {119 * 300, 300}};
  for (const auto& [bytes, records] : cases) {
    Put("db", std::string(bytes, 'z'));
    RecordFile f(kRec);
    f.Open(Path("db"));
    EXPECT_EQ(f.Size(), records) << bytes << " bytes";
    f.Close();
  }
}

TEST_F(FilesTest, RecordsReadAndWriteInPlaceAndThePositionAdvances) {
  Put("db", Record('a') + Record('b') + Record('c') + "tail");
  RecordFile f(kRec);
  f.Open(Path("db"));
  std::string buf(kRec, '\0');
  f.Seek(1);
  f.Read(buf.data());
  EXPECT_EQ(buf, Record('b'));
  f.Read(buf.data());  // the next record
  EXPECT_EQ(buf, Record('c'));

  const std::string x = Record('x');
  const std::string b = Record('b'), c = Record('c');
  f.Seek(1);
  f.Write(x.data(), b.data());
  f.Write(x.data(), c.data());  // record 2 in turn
  f.Seek(0);
  f.Read(buf.data());
  EXPECT_EQ(buf, Record('a'));
  f.Close();
  EXPECT_EQ(Get("db"), Record('a') + Record('x') + Record('x') + "tail");
}

TEST_F(FilesTest, WritingAtTheEndAddsARecord) {
  Put("db", Record('a'));
  RecordFile f(kRec);
  f.Open(Path("db"));
  const std::string n = Record('n');
  f.Seek(f.Size());
  f.Write(n.data(), nullptr);
  EXPECT_EQ(f.Size(), 2u);
  f.Close();
  EXPECT_EQ(Get("db"), Record('a') + Record('n'));
}

TEST_F(FilesTest, ReadPastTheEndIsError100) {
  Put("db", Record('a') + Record('b') + Record('c') + std::string(50, 'p'));
  Put("empty", "");
  std::string buf(kRec, '\0');
  RecordFile f(kRec);
  f.Open(Path("db"));
  f.Seek(2);
  f.Read(buf.data());
  EXPECT_EQ(buf, Record('c'));
  f.Seek(3);  // only 50 bytes there
  EXPECT_EQ(CodeOf([&] { f.Read(buf.data()); }), 100);
  f.Seek(1000);
  EXPECT_EQ(CodeOf([&] { f.Read(buf.data()); }), 100);
  f.Close();

  RecordFile e(kRec);
  e.Open(Path("empty"));
  e.Seek(0);
  EXPECT_EQ(CodeOf([&] { e.Read(buf.data()); }), 100);
}

TEST_F(FilesTest, OpenNeverCreatesOrCuts) {
  const std::string bytes = Record('a') + "partial";
  Put("db", bytes);
  {
    RecordFile f(kRec);
    f.Open(Path("db"));
    f.Close();
  }
  EXPECT_EQ(Get("db"), bytes);

  mkdir(Path("dir").c_str(), 0755);
  Put("file", "x");
  const std::vector<std::pair<std::string, int>> cases = {
      {"missing", 2}, {"nodir/db", 3}, {"file/db", 3}, {"dir", 5}};
  for (const auto& [name, code] : cases) {
    RecordFile f(kRec);
    EXPECT_EQ(CodeOf([&] { f.Open(Path(name)); }), code) << name;
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(FilesTest, AReadOnlyDatabaseIsRefusedAtOpen) {
  Put("db", Record('a'));
  chmod(Path("db").c_str(), 0444);
  EXPECT_EQ(AsNobody([&] {
              return CodeOf([&] {
                RecordFile f(kRec);
                f.Open(Path("db"));
              });
            }),
            5);
}

TEST_F(FilesTest, UseOfAClosedRecordFileIsError103) {
  Put("db", Record('a'));
  RecordFile f(kRec);
  std::string buf(kRec, '\0');
  EXPECT_EQ(CodeOf([&] { f.Read(buf.data()); }), 103);
  f.Open(Path("db"));
  f.Close();
  EXPECT_EQ(CodeOf([&] { f.Write(buf.data(), buf.data()); }), 103);
  EXPECT_EQ(CodeOf([&] { f.Close(); }), 103);
}

// With the file size limit set, a write that would pass it is error 101,
// whether nothing or only part of the record fits, and the process lives on
// (SIGXFSZ would otherwise kill it). What part of the record did reach the
// file is put back: the file ends as it was, an appended record cut off
// again.
struct ShortWriteCase {
  const char* name;
  uint64_t first, n;  // the records written
  std::size_t limit;  // bytes
};

void PrintTo(const ShortWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class ShortWriteTest : public FilesTest, public ::testing::WithParamInterface<ShortWriteCase> {};

TEST_P(ShortWriteTest, LeavesTheFileAsItWasAndIsError101) {
  const ShortWriteCase& c = GetParam();
  const std::string old = Record('a') + Record('b') + Record('c') + Record('d');
  Put("db", old);
  const pid_t pid = test_support::Spawn([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();  // what every program does at start-up
    const rlimit rl{c.limit, c.limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    const int code = CodeOf([&] {
      RecordFile f(kRec);
      f.Open(Path("db"));
      std::string mine;
      for (uint64_t i = 0; i < c.n; ++i) mine += Record(static_cast<char>('p' + i));
      const bool appended = c.first * kRec >= old.size();
      if (c.n == 1) {
        f.Seek(c.first);
        f.Write(mine.data(), appended ? nullptr : old.data() + c.first * kRec);
      } else {
        f.WriteRecords(c.first, c.n, mine.data(), old.data() + c.first * kRec);
      }
    });
    return code < 0 ? 0 : code;
  });
  const test_support::ExitStatus status = test_support::WaitChild(pid);
  ASSERT_TRUE(status.exited) << status.ToString();
  EXPECT_EQ(status.code, 101);
  EXPECT_EQ(Get("db"), old);
}

INSTANTIATE_TEST_SUITE_P(Limits, ShortWriteTest,
                         ::testing::Values(ShortWriteCase{"AppendNothingFits", 4, 1, 4 * kRec},
                                           ShortWriteCase{"AppendPartFits", 4, 1, 4 * kRec + 50},
                                           ShortWriteCase{"InsideOneRecord", 2, 1, 2 * kRec + 30},
                                           ShortWriteCase{"InsideABatch", 1, 3, 2 * kRec + 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace runtime
