/*
 * Starts a program from an argument list and an output file, and offers a one-call form that also
 * waits for its end.
 */
#include "e2e_support/process.h"

namespace e2e {
namespace {

test_support::ProgramStart StartOf(const std::vector<std::string>& argv,
                                   const std::string& output_file) {
  test_support::ProgramStart start;
  start.argv = argv;
  start.output_file = output_file;
  return start;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& output_file)
    : program_(StartOf(argv, output_file)) {}

// The Process lives only for this call, so after a timeout the caller has nothing left to wait on.
std::optional<ExitStatus> RunToEnd(const std::vector<std::string>& argv,
                                   const std::string& output_file, int timeout_ms) {
  Process p(argv, output_file);
  return p.Wait(timeout_ms);
}

}  // namespace e2e
