// Helper programs run beside the editor (the sample generator, the game on
// another node), without a terminal.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_support/pty_session.h"
#include "test_support/program.h"

namespace e2e {

class Process {
 public:
  // Starts argv[0] with standard output and error into `output_file`.
  Process(const std::vector<std::string>& argv, const std::string& output_file);
  // The program is killed if it is still running.
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Running() { return program_.Running(); }
  std::optional<ExitStatus> Wait(int timeout_ms = kDeadlineMs) { return program_.Wait(timeout_ms); }

 private:
  test_support::Program program_;
};

// Runs a program to its end; its output goes to `output_file`.
std::optional<ExitStatus> RunToEnd(const std::vector<std::string>& argv,
                                   const std::string& output_file, int timeout_ms = kDeadlineMs);

}  // namespace e2e
