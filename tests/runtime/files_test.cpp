#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/signals.h"
#include "test_support/children.h"
#include "test_support/test_support.h"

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

// ---- A whole file ------------------------------------------------------------

// A regular file whole, larger than one read; no wait on a named pipe; a
// final symbolic link followed only when asked.
TEST_F(FilesTest, ReadWholeFileTakesOnlyARegularFile) {
  std::string big(200000, 'a');
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>(i % 251);
  Put("file", big);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("file", Path("link").c_str()), 0);
  struct Case {
    const char* name;
    bool follow;
    int error;
    bool regular;
    bool whole;
  };
  for (const Case& c :
       {Case{"file", false, 0, true, true}, Case{"gone", true, ENOENT, true, false},
        Case{"fifo", true, 0, false, false}, Case{"dir", true, 0, false, false},
        Case{"link", true, 0, true, true}, Case{"link", false, ELOOP, true, false}}) {
    const WholeFile f = ReadWholeFile(Path(c.name), c.follow);
    EXPECT_EQ(f.error, c.error) << c.name << " follow " << c.follow;
    EXPECT_EQ(f.regular, c.regular) << c.name;
    EXPECT_EQ(f.bytes == big, c.whole) << c.name;
    if (!c.whole) {
      EXPECT_TRUE(f.bytes.empty()) << c.name;
    }
  }
}

// Opened now and read later: the bytes are the file's as it was opened, the
// same file whatever took its name since, and nothing appended after the
// open; a moved-from handle reads nothing.
TEST_F(FilesTest, AFileOpenedToReadIsReadAsItWasOpened) {
  const std::string big(150000, 'b');
  Put("part", big);
  FileToRead f = OpenToRead(Path("part"), false);
  EXPECT_EQ(f.size, big.size());
  ASSERT_EQ(::rename(Path("part").c_str(), Path("older").c_str()), 0);
  Put("part", "new");
  {
    std::ofstream grow(Path("older"), std::ios::app);
    grow << "appended";
  }
  EXPECT_EQ(ReadOpened(f, f.size).bytes, big);
  EXPECT_EQ(ReadOpened(f).bytes, big + "appended");
  EXPECT_EQ(ReadOpened(f, 10).bytes, big.substr(0, 10));
  EXPECT_EQ(ReadOpened(f, 10, big.size() - 4).bytes, "bbbbappend");
  EXPECT_EQ(ReadOpened(f, UINT64_MAX, big.size()).bytes, "appended");
  const FileToRead moved = std::move(f);
  EXPECT_EQ(ReadOpened(moved, moved.size).bytes, big);
  EXPECT_TRUE(ReadOpened(f).bytes.empty());  // NOLINT(bugprone-use-after-move)
  const FileToRead gone = OpenToRead(Path("gone"), false);
  EXPECT_EQ(ReadOpened(gone).error, ENOENT);
}

// Read piece by piece into one buffer, as a restore reads its backup: each
// piece as the file was opened, whatever took its name since, short at its
// end; the open's error, and nothing from a moved-from handle.
TEST_F(FilesTest, AFileOpenedToReadIsReadIntoABuffer) {
  std::string big(150000, 'b');
  big.replace(70000, 6, "middle");
  Put("part", big);
  FileToRead f = OpenToRead(Path("part"), false);
  ASSERT_EQ(::rename(Path("part").c_str(), Path("older").c_str()), 0);
  Put("part", "new");
  struct Piece {
    uint64_t n, from;
    std::string want;
  } const pieces[] = {
      {big.size(), 0, big}, {6, 70000, "middle"},       {10, big.size() - 4, "bbbb"},
      {10, big.size(), ""}, {10, big.size() + 100, ""},
  };
  for (const Piece& p : pieces) {
    std::string buf(static_cast<std::size_t>(p.n), '?');
    uint64_t got = 99;
    EXPECT_EQ(ReadOpenedInto(f, buf.data(), p.n, p.from, got), 0) << p.from;
    EXPECT_EQ(buf.substr(0, static_cast<std::size_t>(got)), p.want) << p.from;
    EXPECT_EQ(buf.substr(static_cast<std::size_t>(got)), std::string(p.n - got, '?')) << p.from;
  }
  char buf[8];
  uint64_t got = 99;
  const FileToRead moved = std::move(f);
  EXPECT_EQ(ReadOpenedInto(f, buf, sizeof buf, 0, got), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(got, 0u);
  const FileToRead gone = OpenToRead(Path("gone"), false);
  EXPECT_EQ(ReadOpenedInto(gone, buf, sizeof buf, 0, got), ENOENT);
  EXPECT_EQ(got, 0u);
}

// ---- Existence ---------------------------------------------------------------

// Each meaning of "there" against each kind of entry.
TEST_F(FilesTest, EachExistenceCheckHasItsOwnMeaning) {
  Put("file", "x");
  Put("unreadable", "x");
  ASSERT_EQ(::chmod(Path("unreadable").c_str(), 0), 0);
  ASSERT_EQ(::mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("file", Path("link").c_str()), 0);
  ASSERT_EQ(::symlink("gone", Path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("dir", Path("dirlink").c_str()), 0);
  const bool root = ::geteuid() == 0;  // root reads a file of mode 0
  struct Case {
    std::string name;
    bool entry, readable, resolves;
  };
  const std::vector<Case> cases = {
      {"file", true, true, true},
      {"unreadable", true, root, true},
      {"dir", true, false, true},
      {"fifo", true, true, true},  // opened without blocking
      {"link", true, true, true},
      {"dangling", true, false, false},
      {"dirlink", true, false, true},
      {"missing", false, false, false},
      {std::string("file\0tail", 9), false, false, false},
  };
  for (const Case& c : cases) {
    const std::string path = Path("") + c.name;
    EXPECT_EQ(EntryExists(path), c.entry) << c.name;
    EXPECT_EQ(ReadableFileExists(path), c.readable) << c.name;
    EXPECT_EQ(Resolves(path), c.resolves) << c.name;
    EXPECT_EQ(MatchingEntryExists(path), c.entry) << c.name;  // no wildcard: EntryExists
  }
  EXPECT_FALSE(EntryExists(""));
  EXPECT_FALSE(ReadableFileExists(""));
  EXPECT_FALSE(Resolves(""));
  EXPECT_FALSE(MatchingEntryExists(""));
}

// '*' and '?' in the last component match any entry, of any kind; nothing
// else is a wildcard, and "." and ".." match nothing.
TEST_F(FilesTest, MatchingEntryExistsIsTheOldDirectorySearch) {
  ASSERT_EQ(::mkdir(Path("empty").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  Put("sub/.hidden", "");
  Put("KORVALIN.CFG", "");
  Put("a[1].txt", "");
  Put("back\\slash", "");
  ASSERT_EQ(::symlink("gone", Path("dangling").c_str()), 0);
  const struct {
    const char* pattern;
    bool found;
  } cases[] = {
      {"empty/*", false}, {"empty/?", false},     {"sub/*", true},        {"sub/.h?dden", true},
      {"*.CFG", true},    {"KORVALIN.?FG", true}, {"?.CFG", false},       {"*.XYZ", false},
      {"su?", true},      {"dang*", true},        {"a[1]*", true},        {"a[12]*", false},
      {"back\\s*", true}, {"s*/.hidden", false},  {"nosuchdir/*", false}, {"sub*/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchingEntryExists(Path(c.pattern)), c.found) << c.pattern;
  EXPECT_FALSE(MatchingEntryExists(Path("*") + std::string("\0", 1)));
}

// Every entry that is the name in another letter case, and only a-z and
// A-Z count as one letter.
TEST_F(FilesTest, EntriesInAnyCaseAreTheNameWithAnotherCase) {
  for (const char* name :
       {"ExpTrade.dat", "EXPTRADE.DAT", "exptrade.dat", "exptrade.da", "\x82xptrade.dat"})
    Put(name, "");
  std::vector<std::string> found = EntriesInAnyCase(Path(""), "EXPTRADE.dat");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"EXPTRADE.DAT", "ExpTrade.dat", "exptrade.dat"}));
  EXPECT_TRUE(EntriesInAnyCase(Path("nosuchdir"), "EXPTRADE.DAT").empty());
}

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

TEST_F(FilesTest, OpenedSizeCountsWholeRecordsOnly) {
  const std::vector<std::pair<std::size_t, uint64_t>> cases = {
      {0, 0}, {118, 0}, {119, 1}, {119 * 3 + 50, 3}, {119 * 255, 255}, {119 * 300, 300}};
  for (const auto& [bytes, records] : cases) {
    Put("db", std::string(bytes, 'z'));
    RecordFile f(kRec);
    f.Open(Path("db"));
    EXPECT_EQ(f.OpenedSize(), records) << bytes << " bytes";
    EXPECT_EQ(f.OpenedBytes(), bytes);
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
  f.Seek(f.OpenedSize());
  f.Write(n.data(), nullptr);
  f.Close();
  f.Open(Path("db"));
  EXPECT_EQ(f.OpenedSize(), 2u);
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

// ---- What may be opened as a file of records -------------------------------

// The open, in a child with an alarm, so that one that blocks fails the test
// instead of hanging it: the error number, or 0 when it opened.
int OpenCodeInChild(const std::string& path, bool read_only) {
  return test_support::Join(test_support::Spawn([&] {
    alarm(10);
    const int code = CodeOf([&] {
      RecordFile f(kRec);
      if (read_only)
        f.OpenReadOnly(path);
      else
        f.Open(path);
    });
    return code < 0 ? 0 : code;
  }));
}

// What opening `path` says: empty when it opened and its first record is
// `want`.
std::string OpenAndRead(const std::string& path, bool read_only, const std::string& want) {
  try {
    RecordFile f(kRec);
    if (read_only)
      f.OpenReadOnly(path);
    else
      f.Open(path);
    std::string buf(kRec, '\0');
    f.Seek(0);
    f.Read(buf.data());
    f.Close();
    return buf == want ? "" : "read another file's bytes";
  } catch (const RunError& e) {
    return e.Report();
  }
}

class OpenEntryTest : public FilesTest {
 public:
  using FilesTest::Path;
  // The entries the cases point at.
  void SetUp() override {
    FilesTest::SetUp();
    Put("data", Record('d'));
    mkdir(Path("dir").c_str(), 0755);
    mkdir(Path("sub").c_str(), 0755);
    mkfifo(Path("fifo").c_str(), 0644);
  }
  bool Link(const std::string& target, const std::string& name) const {
    return symlink(target.c_str(), Path(name).c_str()) == 0;
  }
  bool Socket(const std::string& name) const {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string p = Path(name);
    if (fd < 0 || p.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return made;
  }
  // A symbolic link owned by user nobody (only root can make one).
  bool ForeignLink(const std::string& target, const std::string& name) const {
    return Link(target, name) &&
           lchown(Path(name).c_str(), test_support::kNobody, test_support::kNogroup) == 0;
  }
};

struct EntryCase {
  const char* name;                                // the entry opened
  std::function<bool(const OpenEntryTest&)> make;  // false: cannot be made here
  int code;                                        // 0: it opens
  std::string says;                                // a part of the report
};

// Only a regular file is a file of records. The rest is refused at the open,
// without blocking, with the path and what it is; a symbolic link of our
// own (or root's) is followed to whatever it leads to, and judged there.
TEST_F(OpenEntryTest, OnlyARegularFileIsOpenedAndALinkOfOurOwnIsFollowed) {
  using T = const OpenEntryTest&;
  const std::vector<EntryCase> cases = {
      {"data", [](T) { return true; }, 0, ""},
      {"fifo", [](T) { return true; }, 5, ": a named pipe (FIFO), not a regular file"},
      {"dir", [](T) { return true; }, 5, ": a directory, not a regular file"},
      {"socket", [](T t) { return t.Socket("socket"); }, 5, ": a socket, not a regular file"},
      {"chardev",
       [](T t) { return mknod(t.Path("chardev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, 5,
       ": a character device, not a regular file"},
      {"missing", [](T) { return true; }, 2, ""},
      {"link", [](T t) { return t.Link("data", "link"); }, 0, ""},
      {"chain", [](T t) { return t.Link(t.Path("data"), "abs") && t.Link("abs", "chain"); }, 0, ""},
      {"sub/up", [](T t) { return t.Link("../data", "sub/up"); }, 0, ""},
      {"to-fifo", [](T t) { return t.Link("fifo", "to-fifo"); }, 5,
       ": a symbolic link to fifo, a named pipe (FIFO), not a regular file"},
      {"to-null", [](T t) { return t.Link("/dev/null", "to-null"); }, 5,
       ": a symbolic link to /dev/null, a character device, not a regular file"},
      {"to-dir", [](T t) { return t.Link("dir", "to-dir"); }, 5,
       ": a symbolic link to dir, a directory, not a regular file"},
      {"dangling", [](T t) { return t.Link("nowhere", "dangling"); }, 2,
       ": a symbolic link to nowhere, which is not there"},
      {"astray", [](T t) { return t.Link("none/data", "astray"); }, 3,
       ": a symbolic link to none/data, whose directory is not there"},
      {"loop", [](T t) { return t.Link("loop", "loop"); }, 3, ""},
      // The target is told, but none of its control bytes.
      {"escape", [](T t) { return t.Link("\x1b]0;OWNED\x07\x7f", "escape"); }, 2,
       ": a symbolic link to ?]0;OWNED??, which is not there"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make(*this)) {
      // mknod needs root; the device behind /dev/null is refused anyway.
      std::cout << "[ SKIPPED  ] case " << c.name << ": cannot be made here\n";
      continue;
    }
    const std::string path = Path(c.name);
    for (const bool read_only : {false, true}) {
      SCOPED_TRACE(read_only ? "read only" : "read and write");
      ASSERT_EQ(OpenCodeInChild(path, read_only), c.code) << "255: the open blocked";
      const std::string report = OpenAndRead(path, read_only, Record('d'));
      if (c.code == 0) {
        EXPECT_EQ(report, "");
        continue;
      }
      EXPECT_EQ(report.rfind("Runtime error " + std::to_string(c.code) + " at open: " + path, 0),
                0u)
          << report;
      EXPECT_NE(report.find(c.says), std::string::npos) << report;
    }
  }
  EXPECT_EQ(Get("data"), Record('d'));
}

// Run as root, the program must not be led by another user's link to a file
// only root may read or write; a link of root's is followed by anyone.
TEST_F(OpenEntryTest, ALinkOfAnotherUserIsNotFollowed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  Put("secret", Record('s'));
  chmod(Path("secret").c_str(), 0600);
  ASSERT_TRUE(ForeignLink(Path("secret"), "theirs"));
  for (const bool read_only : {false, true}) {
    const std::string report = OpenAndRead(Path("theirs"), read_only, Record('s'));
    EXPECT_EQ(report.rfind("Runtime error 5 at open: " + Path("theirs") + ": ", 0), 0u) << report;
    EXPECT_NE(report.find("a symbolic link owned by another user (uid 65534), not followed"),
              std::string::npos)
        << report;
  }
  // Nor when the foreign link is one step of a chain that starts with ours.
  ASSERT_TRUE(Link("theirs", "ours"));
  EXPECT_EQ(OpenCodeInChild(Path("ours"), true), 5);
  EXPECT_EQ(Get("secret"), Record('s'));

  // Root's own link, opened by nobody, is followed.
  ASSERT_TRUE(Link("data", "roots"));
  EXPECT_EQ(AsNobody([&] { return OpenAndRead(Path("roots"), true, Record('d')).empty() ? 0 : 1; }),
            0);
}

// The look at the entry and its open are two steps: an entry swapped in
// between is judged again, never opened unjudged.
TEST_F(OpenEntryTest, AnEntrySwappedDuringTheOpenIsNeverFollowedUnjudged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a link to another user";
  Put("secret", Record('s'));
  Put("plain", Record('d'));
  // A child swaps "db" between the plain file and the foreign link as fast
  // as it can; every open of "db" must read the plain file or be refused.
  const pid_t swapper = test_support::Spawn([&] {
    for (;;) {
      link(Path("plain").c_str(), Path("db.new").c_str());
      rename(Path("db.new").c_str(), Path("db").c_str());
      if (ForeignLink(Path("secret"), "db.lnk")) rename(Path("db.lnk").c_str(), Path("db").c_str());
    }
    return 0;
  });
  int opened = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string report = OpenAndRead(Path("db"), true, Record('d'));
    if (report.empty())
      ++opened;
    else if (report.find("owned by another user") != std::string::npos ||
             report.find("Runtime error 2 ") == 0)
      ++refused;
    else
      ADD_FAILURE() << report;
  }
  kill(swapper, SIGKILL);
  test_support::WaitChild(swapper);
  EXPECT_GT(opened + refused, 0);
}

// An open that blocks (a text file that is a named pipe, waiting for a
// writer) and is broken off by an ending signal ends the program for the
// signal, 128 + n, as every other wait does; not with error 162.
TEST_F(FilesTest, ASignalDuringABlockingOpenEndsForTheSignal) {
  mkfifo(Path("fifo").c_str(), 0644);
  for (const int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = test_support::Spawn([&] {
      InstallSignalHandlers();
      alarm(10);
      close(ready[0]);
      close(ready[1]);  // the handlers are in place
      try {
        TextFile f;
        f.Reset(Path("fifo"));
        return 0;
      } catch (const Signalled& s) {
        return 128 + s.signo;
      } catch (const RunError& e) {
        return e.code();
      }
    });
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 0);
    close(ready[0]);
    // A signal that comes before the open only marks itself pending: send
    // it until one breaks the open off.
    int status = 0;
    pid_t reaped = 0;
    for (int i = 0; i < 200 && (reaped = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
      kill(pid, signo);
      usleep(50'000);
    }
    const test_support::ExitStatus got =
        reaped == pid ? test_support::ExitStatus::Of(status) : test_support::WaitChild(pid);
    EXPECT_TRUE(got.exited) << got.ToString();
    EXPECT_EQ(got.code, 128 + signo) << got.ToString();
  }
}

}  // namespace
}  // namespace runtime
