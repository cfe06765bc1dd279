// Programs under test, started as separate processes: without a terminal,
// or on the slave side of a pseudo-terminal whose master side we read and
// write. A program that cannot be started says why, not only exit code 127.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/children.h"
#include "test_support/test_support.h"

namespace test_support {

// Where and as whom a program runs, and where its input and output go.
struct ProcessSetup {
  std::string cwd;  // empty: this process's own
  // Runs the program as this user and group (only works when we are root).
  // It is started from a copy that the user can reach: the built program
  // may lie in a checkout only its owner may enter.
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  std::optional<rlim_t> file_size_limit;
  // RLIMIT_AS, in bytes: an allocation beyond it fails.
  std::optional<rlim_t> address_space_limit;
  // Standard input from /dev/null (always so without a terminal).
  bool stdin_devnull = false;
  // Standard output and error into this file instead.
  std::string output_file;
  // Standard output and error each into a pipe of its own, read with
  // Program::Collect (without a terminal; output_file is then unused).
  bool capture = false;
};

// What a program wrote to its captured standard output and error.
struct Captured {
  std::string out, err;
};

struct ProgramStart : ProcessSetup {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // The whole environment, "NAME=value"; none: this process's own.
  std::optional<std::vector<std::string>> env;
};

// One started program; killed, if it still runs, when this ends.
class Program {
 public:
  // Without a terminal.
  explicit Program(const ProgramStart& start) : Program(start, -1) {}
  // With `terminal` (the slave side of a pty) as its controlling terminal
  // and standard input, output and error.
  Program(const ProgramStart& start, int terminal);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Which program could not be started and why; empty when it runs.
  const std::string& start_error() const { return start_error_; }

  // How it ended, once it has; `block` waits for that. `usage` receives
  // its resource use when it is collected here.
  std::optional<ExitStatus> Reap(bool block, rusage* usage = nullptr);
  bool Running() { return !Reap(false) && pid_ > 0; }
  // Waits up to `timeout_ms` for the end.
  std::optional<ExitStatus> Wait(int timeout_ms);
  void Signal(int signo);

  // Reads the captured output into `into` until the program has closed
  // both pipes, then collects its end. Standard output is closed on our
  // side once `out_limit` bytes have come (0: no limit), as a reader that
  // stops early would. False when `timeout_ms` passed first.
  bool Collect(Captured& into, int timeout_ms, std::size_t out_limit = 0);

 private:
  void CloseCaptured();

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;  // our ends of the captured output
  std::string start_error_;
  std::optional<ExitStatus> status_;
  std::unique_ptr<ScratchDir> copy_dir_;  // holds the copy run as another user
};

// Runs a program without a terminal to its end, its output captured.
struct Finished {
  ExitStatus status;
  Captured output;
  bool timed_out = false;  // killed after `timeout_ms`
};
Finished RunCaptured(ProgramStart start, int timeout_ms);

// A program in a pseudo-terminal of `cols` x `rows`.
class Pty {
 public:
  // Throws std::runtime_error when no pty can be had.
  Pty(const ProgramStart& start, int cols, int rows);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  Program& program() { return *program_; }
  pid_t pid() const { return program_->pid(); }
  // Our side of the terminal is open (until HangUp).
  bool open() const { return master_ >= 0; }

  enum class Output { Some, None, End };
  // Waits up to `timeout_ms` for output and appends all that has come to
  // `out`. End: the program's side is closed (or ours is), and nothing
  // more will come.
  Output Read(std::string& out, int timeout_ms);
  // Writes all of `bytes`. While the terminal takes no more, `drain` runs
  // (the program may be waiting for its output to be read); without one,
  // the write waits. Returns 0, or the errno of a failed write; a terminal
  // already hung up takes nothing and gives 0.
  int Write(std::string_view bytes, const std::function<void()>& drain = {});

  // Writes `bytes` to the program's side of the terminal, as another
  // program does that writes to this terminal (wall, write, a background
  // job): it reaches the screen and never the program's input. Returns 0 or
  // the errno of the failed open or write.
  int WriteToTerminal(std::string_view bytes);

  // The window size; the kernel sends SIGWINCH to the program.
  void Resize(int cols, int rows);
  // Closes our side: the program gets a hang-up.
  void HangUp();

  // The terminal modes before the program started, and as they are now
  // (none once hung up).
  const termios& InitialModes() const { return initial_modes_; }
  std::optional<termios> CurrentModes() const;

 private:
  int master_ = -1;
  termios initial_modes_{};
  std::unique_ptr<Program> program_;
};

}  // namespace test_support
