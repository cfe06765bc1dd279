#include "support/process.h"

namespace e2e {
namespace {

test_support::ProgramSpec Spec(const std::vector<std::string>& argv,
                               const std::string& output_file) {
  test_support::ProgramSpec spec;
  spec.argv = argv;
  spec.output_file = output_file;
  return spec;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& output_file)
    : program_(Spec(argv, output_file)) {}

std::optional<ExitStatus> RunToEnd(const std::vector<std::string>& argv,
                                   const std::string& output_file, int timeout_ms) {
  Process p(argv, output_file);
  return p.Wait(timeout_ms);
}

}  // namespace e2e
