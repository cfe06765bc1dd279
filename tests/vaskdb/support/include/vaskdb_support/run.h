// Runs the vaskdb binary as a process: arguments in, standard output,
// standard error and exit code out. No terminal.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "test_support/program.h"

namespace vaskdb_test {

struct Result {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
  // Why the program never ran; empty when it did.
  std::string start_error;
};

struct RunOptions {
  std::string cwd;                             // the working directory
  std::string locale = "C.UTF-8";              // LC_ALL
  std::string binary;                          // another program; empty: the built vaskdb
  bool as_other_user = false;                  // as root: run as nobody, without our groups
  std::size_t read_limit = 0;                  // close standard output after this many bytes
  rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE, in bytes
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS, in bytes
  int timeout_s = 60;                          // Finish gives up on it after this long
};

// A vaskdb process that runs while the test goes on.
class Child {
 public:
  Child(const std::vector<std::string>& args, const RunOptions& opt);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return program_.pid(); }
  // Whether it has ended, without waiting.
  bool Ended() { return !program_.Running(); }
  // Sends it `signo` (SIGKILL: a kill at a random point).
  void Kill(int signo) { program_.Signal(signo); }
  // Reads its output to the end and waits for it (at most timeout_s);
  // throws std::runtime_error when it does not end in that time.
  Result Finish();

 private:
  std::size_t read_limit_;
  int timeout_s_;
  test_support::Program program_;
};

Result Run(const std::vector<std::string>& args, const RunOptions& opt);

}  // namespace vaskdb_test
