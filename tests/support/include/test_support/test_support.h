// What the unit tests, the end-to-end tests and the benchmarks share on
// every system: a scratch directory, whole-file reads and writes, and the
// error number a call throws. Child processes are POSIX's, in
// "test_support/children.h".
#pragma once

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
