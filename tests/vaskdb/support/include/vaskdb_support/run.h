// Runs the vaskdb binary as a process: arguments in, standard output,
// standard error and exit code out. No terminal.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vaskdb_test {

struct Result {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
};

struct RunOptions {
  std::string cwd;                         // the working directory
  std::string locale = "C.UTF-8";          // LC_ALL
  std::string binary;                      // another copy of vaskdb; empty: the built one
  bool as_other_user = false;              // as root: run as nobody (65534)
  std::size_t read_limit = 0;              // close standard output after this many bytes
  rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE, in bytes
  int timeout_s = 60;                      // Finish gives up on it after this long
};

// A vaskdb process that runs while the test goes on.
class Child {
 public:
  Child(const std::vector<std::string>& args, const RunOptions& opt);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // Whether it has ended, without waiting.
  bool Ended();
  // Sends it `signo` (SIGKILL: a kill at a random point).
  void Kill(int signo);
  // Reads its output to the end and waits for it (at most timeout_s).
  Result Finish();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::size_t read_limit_;
  int timeout_s_;
  bool reaped_ = false;
  int status_ = 0;
};

Result Run(const std::vector<std::string>& args, const RunOptions& opt);

}  // namespace vaskdb_test
