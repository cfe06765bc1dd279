/*
 * Runs a function in a forked child and turns the kernel's wait status into an ExitStatus or a
 * plain exit code. Calls nest: AsNobody uses Spawn and Join, Join uses WaitChild, which leaves the
 * decoding to ExitStatus::Of. A child that was spawned stays a zombie until it is waited for.
 */
#include "test_support/children.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "test_support/test_support.h"

namespace test_support {

ExitStatus ExitStatus::Of(int wait_status) {
  ExitStatus s;
  if (WIFEXITED(wait_status)) {
    s.exited = true;
    s.code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    s.signal = WTERMSIG(wait_status);
  }
  return s;
}

std::string ExitStatus::ToString() const {
  std::ostringstream os;
  if (!start_error.empty()) os << start_error << "; ";
  if (exited)
    os << "exit code " << code;
  else if (signal != 0)
    os << "killed by signal " << signal << " (" << strsignal(signal) << ")";
  else
    os << "no exit status collected";
  return os.str();
}

pid_t Spawn(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = kChildThrew;
    try {
      code = fn();
    } catch (...) {
    }
    // _exit, not exit: the child is a copy of the test process, whose atexit handlers and buffered
    // output must not run or be written twice.
    _exit(code);
  }
  return pid;
}

ExitStatus WaitChild(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid ? ExitStatus::Of(status) : ExitStatus{};
}

int Join(pid_t pid) {
  const ExitStatus s = WaitChild(pid);
  return s.exited ? s.code : kChildKilled;
}

int AsNobody(const std::function<int()>& fn) {
  return Join(Spawn([&] {
    // A process that is not root already meets the mode bits.
    if (geteuid() == 0 && !BecomeUser(kNobody, kNogroup)) return kNotNobody;
    return fn();
  }));
}

bool BecomeUser(uid_t uid, gid_t gid) {
  // The user goes last: once setuid has given up root, setgroups and setgid would be refused.
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

}  // namespace test_support
