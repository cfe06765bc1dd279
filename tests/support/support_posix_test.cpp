// The shared support's POSIX part itself: the scratch directory's modes and
// place, child processes and programs.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "runtime/files.h"
#include "test_support/program.h"
#include "test_support/test_support.h"

namespace test_support {
namespace {

// An ordinary user that is neither root nor nobody.
constexpr uid_t kSomeUser = 1000;

TEST(ScratchDir, IsRemovedWhateverModesTheTestLeft) {
  std::string path;
  {
    ScratchDir dir;
    path = dir.path();
    ASSERT_EQ(mkdir(dir.File("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("a/b").c_str(), 0700), 0);
    WriteFile(dir.File("a/b/file"), "x");
    ASSERT_EQ(symlink("nowhere", dir.File("a/dangling").c_str()), 0);
    chmod(dir.File("a/b").c_str(), 0);
    chmod(dir.File("a").c_str(), 0);
    chmod(dir.path().c_str(), 0500);
  }
  EXPECT_FALSE(runtime::EntryExists(path));
}

// Restores $TMPDIR at the end.
class TmpdirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("TMPDIR")) saved_ = v;
  }
  void TearDown() override {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::optional<std::string> saved_;
};

// A program run as another user works in a scratch directory opened to it:
// every directory above it must let that user through.
TEST_F(TmpdirTest, ScratchDirIsInTmpdirOnlyWhenEveryUserCanReachIt) {
  ScratchDir base;
  ASSERT_EQ(mkdir(base.File("open").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(base.File("private").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(base.File("private/open").c_str(), 0755), 0);
  chmod(base.path().c_str(), 0755);
  const struct {
    std::string tmpdir;
    bool used;
  } cases[] = {{base.File("open"), true},
               {base.File("private"), false},
               {base.File("private/open"), false},
               {base.File("missing"), false}};
  for (const auto& c : cases) {
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    ScratchDir dir;
    EXPECT_EQ(dir.path().rfind(c.tmpdir + "/", 0) == 0, c.used) << c.tmpdir << ": " << dir.path();
    for (auto p = std::filesystem::path(dir.path()).parent_path(); p != p.root_path();
         p = p.parent_path()) {
      struct stat st {};
      ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
      EXPECT_NE(st.st_mode & S_IXOTH, 0u) << p << " under TMPDIR " << c.tmpdir;
    }
  }
}

TEST(Children, JoinGivesTheExitCodeOrSaysWhatWentWrong) {
  EXPECT_EQ(Join(Spawn([] { return 7; })), 7);
  EXPECT_EQ(Join(Spawn([]() -> int { throw std::runtime_error("x"); })), kChildThrew);
  EXPECT_EQ(Join(Spawn([] { return raise(SIGKILL); })), kChildKilled);
}

// Root gives up root, and its groups, for the check; anyone else already
// meets the mode bits and stays who it is.
TEST(Children, AsNobodyRunsUnprivileged) {
  const uid_t me = geteuid();
  EXPECT_EQ(AsNobody([&] {
              const uid_t want = me == 0 ? kNobody : me;
              return geteuid() == want && (me != 0 || getgroups(0, nullptr) == 0) ? 0 : 1;
            }),
            0);
}

// An ordinary user has no right to become nobody, and needs none.
TEST(Children, AsNobodyByAnOrdinaryUserRunsAsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  EXPECT_EQ(Join(Spawn([] {
              if (!BecomeUser(kSomeUser, kSomeUser)) return 99;
              return AsNobody([] { return geteuid() == kSomeUser ? 0 : 1; });
            })),
            0);
}

// Standard output and error come apart, each whole, however much the
// program writes to the one while we would wait on the other.
TEST(Program, CapturesStandardOutputAndErrorApart) {
  ProgramStart start;
  start.argv = {"/bin/sh", "-c",
                "printf out; printf err >&2; head -c 300000 /dev/zero | tr '\\0' e >&2;"
                "head -c 200000 /dev/zero | tr '\\0' o; exit 3"};
  const Finished f = RunCaptured(start, 30000);
  ASSERT_FALSE(f.timed_out);
  EXPECT_TRUE(f.status.exited && f.status.code == 3) << f.status.ToString();
  EXPECT_EQ(f.output.out, "out" + std::string(200000, 'o'));
  EXPECT_EQ(f.output.err, "err" + std::string(300000, 'e'));
}

// A reader that stops early: the program's further writes to standard
// output meet a closed pipe, while its standard error is still read.
TEST(Program, CollectStopsReadingStandardOutputAtTheLimit) {
  ProgramStart start;
  start.argv = {"/bin/sh", "-c", "trap '' PIPE; yes | head -c 1000000; echo \"rc $?\" >&2"};
  start.capture = true;
  Program p(start);
  Captured c;
  ASSERT_TRUE(p.Collect(c, 30000, 100));
  EXPECT_GE(c.out.size(), 100u);
  EXPECT_LT(c.out.size(), 1000000u);
  EXPECT_NE(c.err.find("rc "), std::string::npos) << c.err;
  EXPECT_TRUE(p.Reap(true).has_value());
}

TEST(Program, CollectGivesUpOnAProgramThatDoesNotEnd) {
  ProgramStart start;
  start.argv = {"/bin/sleep", "30"};
  const auto began = std::chrono::steady_clock::now();
  const Finished f = RunCaptured(start, 200);
  EXPECT_TRUE(f.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_EQ(f.status.signal, SIGKILL) << f.status.ToString();
}

TEST(Program, ACaptureThatCannotStartSaysWhy) {
  ProgramStart start;
  start.argv = {"/nonexistent/program"};
  const Finished f = RunCaptured(start, 10000);
  EXPECT_TRUE(f.status.exited && f.status.code == 127) << f.status.ToString();
  EXPECT_NE(f.status.start_error.find("execve /nonexistent/program"), std::string::npos)
      << f.status.start_error;
}

// Run as another user, a program keeps none of root's supplementary
// groups, whether it is given a group or only a user.
TEST(Program, AnotherUsersProgramHasNoSupplementaryGroups) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  // Root with a supplementary group, in a child so that the test keeps its own.
  EXPECT_EQ(Join(Spawn([] {
              const gid_t extra[] = {0, 4242};
              if (setgroups(2, extra) != 0) return 90;
              for (const bool with_group : {true, false}) {
                ProgramStart start;
                start.argv = {"/bin/sh", "-c", "id -u; id -G"};
                start.uid = kNobody;
                if (with_group) start.gid = kNogroup;
                const Finished f = RunCaptured(start, 30000);
                if (!f.status.exited || f.status.code != 0) return 91;
                // Without a group of its own it keeps root's primary group only.
                const std::string want = std::to_string(kNobody) + "\n" +
                                         (with_group ? std::to_string(kNogroup) : "0") + "\n";
                if (f.output.out != want) {
                  std::fprintf(stderr, "with_group %d: %s", with_group, f.output.out.c_str());
                  return with_group ? 92 : 93;
                }
              }
              return 0;
            })),
            0);
}

}  // namespace
}  // namespace test_support
