// The runner the vaskdb tests start programs with: standard output and
// error apart, the exit code, and the other user it runs a program as.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "test_support/children.h"
#include "test_support/test_support.h"
#include "vaskdb_support/run.h"

namespace vaskdb_test {
namespace {

TEST(Runner, GivesStandardOutputErrorAndExitCodeApart) {
  RunOptions opt;
  opt.binary = "/bin/sh";
  const Result r = vaskdb_test::Run({"-c", "printf 'to out'; printf 'to err' >&2; exit 7"}, opt);
  EXPECT_EQ(r.start_error, "");
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.out, "to out");
  EXPECT_EQ(r.err, "to err");
}

TEST(Runner, ASignalEndingTheProgramIs128PlusItsNumber) {
  RunOptions opt;
  opt.binary = "/bin/sh";
  EXPECT_EQ(vaskdb_test::Run({"-c", "kill -TERM $$"}, opt).code, 128 + SIGTERM);
}

TEST(Runner, AProgramThatCannotStartSaysWhy) {
  RunOptions opt;
  opt.binary = "/nonexistent/vaskdb";
  const Result r = vaskdb_test::Run({"list"}, opt);
  EXPECT_EQ(r.code, 127);
  EXPECT_NE(r.start_error.find("/nonexistent/vaskdb"), std::string::npos) << r.start_error;
}

// As root, the other user is nobody in nogroup with none of root's
// supplementary groups, which would give it what nobody may not have.
TEST(Runner, TheOtherUserHasNoneOfOurGroups) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  // Root with a supplementary group, in a child so that the test keeps its own.
  const int rc = test_support::Join(test_support::Spawn([] {
    const gid_t extra[] = {0, 4242};
    if (setgroups(2, extra) != 0) return 90;
    RunOptions opt;
    opt.binary = "/bin/sh";
    opt.as_other_user = true;
    const Result r = vaskdb_test::Run({"-c", "id -u; id -g; id -G"}, opt);
    const std::string nobody = std::to_string(test_support::kNobody);
    const std::string nogroup = std::to_string(test_support::kNogroup);
    if (r.code != 0) return 91;
    return r.out == nobody + "\n" + nogroup + "\n" + nogroup + "\n" ? 0 : 92;
  }));
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vaskdb_test
