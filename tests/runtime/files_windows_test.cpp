// What may be opened as a file of records on Windows, the counterpart of the
// POSIX test's FIFO, device, directory and symbolic-link cases: a device by
// its reserved name in any directory and any case, a named pipe and a
// directory are refused with error 5 and what they are; a link the user
// owns is followed to the file it leads to, and judged there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/file.h"
#include "runtime/files.h"
#include "test_support/test_support.h"

namespace runtime {
namespace {

constexpr std::size_t kRec = 8;

std::string Record(char c) {
  return std::string(kRec, c);
}

class OpenEntryTest : public ::testing::Test {
 public:
  void SetUp() override {
    test_support::WriteFile(Path("data"), Record('d'));
    std::filesystem::create_directory(Path("dir"));
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  // A symbolic link of the user's own, where the system lets one be made;
  // false where it does not (Wine makes none).
  bool Link(const std::string& target, const std::string& name) const {
    const DWORD flags = std::filesystem::is_directory(Path(target)) ? 1u : 0u;
    if (!CreateSymbolicLinkW(std::filesystem::path(Path(name)).c_str(),
                             std::filesystem::path(target).c_str(), flags | 2u /* unprivileged */))
      return false;
    FileInfo info;
    return EntryStatus(Path(name), info) == 0 && info.kind == FileKind::Link;
  }

 private:
  test_support::ScratchDir dir_{"korvalin_open"};
};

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

struct EntryCase {
  std::string name;                                // the entry opened, in the directory
  std::function<bool(const OpenEntryTest&)> make;  // false: cannot be made here
  int code;                                        // 0: it opens
  std::string says;                                // a part of the report
};

TEST_F(OpenEntryTest, OnlyARegularFileIsOpenedAndALinkOfOurOwnIsFollowed) {
  using T = const OpenEntryTest&;
  const auto here = [](T) { return true; };
  const std::string device = ": a character device, not a regular file";
  const std::vector<EntryCase> cases = {
      {"data", here, 0, ""},
      {"NUL", here, 5, device},
      {"nul.dat", here, 5, device},
      {"CON", here, 5, device},
      {"COM1", here, 5, device},
      {"lpt9.txt", here, 5, device},
      {"dir\\NUL", here, 5, device},
      {"dir", here, 5, ": a directory, not a regular file"},
      {"missing", here, 2, ""},
      {"none\\data", here, 3, ""},
      {"COM10", here, 2, ""},  // no reserved name
      {"link", [](T t) { return t.Link("data", "link"); }, 0, ""},
      {"to-dir", [](T t) { return t.Link("dir", "to-dir"); }, 5,
       ": a symbolic link to " /* the target as the link holds it */},
      {"dangling", [](T t) { return t.Link("nowhere", "dangling"); }, 2,
       ": a symbolic link to nowhere, which is not there"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make(*this)) {
      std::cout << "[ SKIPPED  ] case " << c.name << ": cannot be made here\n";
      continue;
    }
    const std::string path = Path(c.name);
    for (const bool read_only : {false, true}) {
      SCOPED_TRACE(read_only ? "read only" : "read and write");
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
  EXPECT_EQ(test_support::ReadFile(Path("data")), Record('d'));
}

// A named pipe is no file of records: refused at once, whoever serves it.
TEST_F(OpenEntryTest, ANamedPipeIsRefused) {
  const std::string name = "\\\\.\\pipe\\korvalin-open-" + std::to_string(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(std::filesystem::path(name).c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 4, 512, 512, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
  for (const bool read_only : {false, true}) {
    const std::string report = OpenAndRead(name, read_only, Record('d'));
    EXPECT_EQ(report.rfind("Runtime error 5 at open: " + name, 0), 0u) << report;
    EXPECT_NE(report.find(": a named pipe (FIFO), not a regular file"), std::string::npos)
        << report;
  }
  CloseHandle(server);
}

// A text file opened the old way refuses a directory as DOS did, and tells a
// missing directory from a missing file.
TEST_F(OpenEntryTest, TextOpenFailuresCarryTheOldNumbers) {
  const struct {
    std::string name;
    int code;
  } cases[] = {{"dir", 5}, {"missing", 2}, {"none\\file", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile f;
    EXPECT_EQ(test_support::CodeOf([&] { f.Reset(Path(c.name)); }), c.code);
  }
}

// A stream is written byte for byte, whatever mode the C library opened its
// descriptor in: a CR LF stays one, a LF is no CR LF.
TEST_F(OpenEntryTest, AStreamIsWrittenByteForByte) {
  const std::string path = Path("out");
  const int fd = _wopen(std::filesystem::path(path).c_str(),
                        _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  const std::string bytes = "line\r\nlf\n\x1a\xff";
  int err = 0;
  EXPECT_EQ(WriteToStream(fd, bytes.data(), bytes.size(), err),
            static_cast<std::ptrdiff_t>(bytes.size()));
  _close(fd);
  EXPECT_EQ(test_support::ReadFile(path), bytes);
  EXPECT_EQ(WriteToStream(fd, bytes.data(), bytes.size(), err), -1) << "closed";
  EXPECT_EQ(err, EBADF);
}

}  // namespace
}  // namespace runtime
