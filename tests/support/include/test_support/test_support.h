// What the unit tests, the end-to-end tests and the benchmarks share: a
// scratch directory, whole-file reads and writes, child processes (run as
// another user too) and how they ended, and the error number a call throws.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"

namespace test_support {

// Built with AddressSanitizer, whose shadow memory takes more address space
// than any limit a test would set (RLIMIT_AS), and whose allocator ends the
// program where another would throw std::bad_alloc.
#if defined(__SANITIZE_ADDRESS__)
#define TEST_SUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_SUPPORT_ASAN 1
#endif
#endif
#ifdef TEST_SUPPORT_ASAN
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Address space for a program that is to run out of memory: room to start,
// far less than a sparse file of kHugeFileBytes read whole needs.
inline constexpr unsigned long long kSmallAddressSpace = 256ULL << 20;
inline constexpr long long kHugeFileBytes = 1LL << 30;

// The unprivileged user that permission checks run as: root ignores mode
// bits, so a test that is root must give up root to see them.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// A fresh directory, removed with all it holds, whatever permissions a test
// left on it. It lies in $TMPDIR when every user can reach that directory,
// else in /tmp, never in the checkout: a child run as another user must be
// able to get in once the directory is opened to it.
class ScratchDir {
 public:
  // Throws std::runtime_error when no directory can be made.
  explicit ScratchDir(std::string_view prefix = "korvalin");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(std::string_view name) const;
  // The names in the directory, sorted ("." and ".." left out).
  std::vector<std::string> Entries() const;
  // Mode 0777, so that another user may work in it.
  void OpenToAll() const;

 private:
  std::string path_;
};

// The whole file, bytes exactly as stored. Throws std::runtime_error naming
// the file and the reason when it cannot be read.
std::string ReadFile(const std::string& path);
// Creates or empties the file and writes `bytes` exactly as given (no
// line-end translation). Throws std::runtime_error when it cannot.
void WriteFile(const std::string& path, std::string_view bytes);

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

// The error number `fn` throws as a runtime::RunError, or -1 when it throws
// nothing.
inline int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const runtime::RunError& e) {
    return e.code();
  }
  return -1;
}

}  // namespace test_support
