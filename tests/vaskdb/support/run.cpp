/*
 * Starts the program with the settings of a RunOptions and turns its end into a Result. StartOf
 * translates the options before the process begins. Run makes a Child and finishes it at once,
 * while a test holding a Child can signal it first. Finish collects the output before it reaps the
 * exit status.
 */
#include "vaskdb_support/run.h"

#include <unistd.h>

#include <stdexcept>

namespace vaskdb_test {
namespace {

test_support::ProgramStart StartOf(const std::vector<std::string>& args, const RunOptions& opt) {
  test_support::ProgramStart start;
  start.argv = {opt.binary.empty() ? VASKDB_BINARY : opt.binary};
  start.argv.insert(start.argv.end(), args.begin(), args.end());
  start.env = std::vector<std::string>{"LC_ALL=" + opt.locale, "PATH=/usr/bin:/bin"};
  start.cwd = opt.cwd;
  start.stdin_devnull = true;
  start.capture = true;
  // Without root the test already runs unprivileged.
  if (opt.as_other_user && geteuid() == 0) {
    start.uid = test_support::kNobody;
    start.gid = test_support::kNogroup;
  }
  // An unlimited value leaves the field of start as it was.
  if (opt.file_size_limit != RLIM_INFINITY) start.file_size_limit = opt.file_size_limit;
  if (opt.address_space_limit != RLIM_INFINITY) start.address_space_limit = opt.address_space_limit;
  return start;
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const RunOptions& opt)
    : read_limit_(opt.read_limit), timeout_s_(opt.timeout_s), program_(StartOf(args, opt)) {}

Result Child::Finish() {
  test_support::Captured output;
  // The timeout is passed in milliseconds: 60 becomes 60000.
  if (!program_.Collect(output, timeout_s_ * 1000, read_limit_))
    throw std::runtime_error("vaskdb hangs");
  const test_support::ExitStatus st = program_.Reap(true).value_or(test_support::ExitStatus{});
  Result r;
  r.out = std::move(output.out);
  r.err = std::move(output.err);
  r.start_error = program_.start_error();
  // Exit code 2 stays 2, signal 9 becomes 137, and neither gives -1.
  r.code = st.exited ? st.code : st.signal != 0 ? 128 + st.signal : -1;
  return r;
}

Result Run(const std::vector<std::string>& args, const RunOptions& opt) {
  Child c(args, opt);
  return c.Finish();
}

}  // namespace vaskdb_test
