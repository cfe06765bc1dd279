// Child processes for tests, POSIX only: a function run in a forked child
// (as another user too) and how a process ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "test_support/test_support.h"

namespace test_support {

// The unprivileged user that permission checks run as: root ignores mode
// bits, so a test that is root must give up root to see them.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// How a process ended.
struct ExitStatus {
  bool exited = false;  // ended through exit(); otherwise by `signal`
  int code = -1;
  int signal = 0;
  // Why the program never ran (which program, what failed); empty when it
  // was started.
  std::string start_error;

  static ExitStatus Of(int wait_status);
  std::string ToString() const;
};

// Exit codes of the children below that say something went wrong around
// the function rather than in it.
inline constexpr int kChildThrew = 250;
inline constexpr int kNotNobody = 254;  // the child could not give up root
inline constexpr int kChildKilled = 255;

// Runs `fn` in a forked child; its result is the exit code, an exception
// gives kChildThrew.
pid_t Spawn(const std::function<int()>& fn);
// How the child ended (neither exited nor signalled: it could not be
// waited for).
ExitStatus WaitChild(pid_t pid);
// The child's exit code; kChildKilled when a signal ended it.
int Join(pid_t pid);
// Runs `fn` in a child as user nobody (see kNobody) and returns its exit
// code as Join does. Without root the child stays who we are: mode bits
// already apply to it.
int AsNobody(const std::function<int()>& fn);
// Gives up root for good in this process: no supplementary groups, then the
// group, then the user. False (errno set) when any step fails.
bool BecomeUser(uid_t uid, gid_t gid);

}  // namespace test_support
