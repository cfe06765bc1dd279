/*
 * Runs the game node as a separate program and turns its printed output into numbers a test can
 * check. The turn settings become positional arguments, and the output goes to a file. A report is
 * parsed from that file on request, the last matching line winning.
 */
#include "e2e_support/game_node.h"

#include <unistd.h>

#include <csignal>
#include <sstream>

namespace e2e {
namespace {

test_support::ProgramStart StartOf(const GameNode::Turns& t, const std::string& output_file) {
  test_support::ProgramStart start;
  start.argv = {GAMENODE_BINARY,
                t.db,
                std::to_string(t.record),
                std::to_string(t.turns),
                std::to_string(t.pause_ms),
                std::to_string(t.hold_ms),
                std::to_string(t.poll_us)};
  start.output_file = output_file;
  start.stdin_devnull = true;
  if (!t.lock.empty()) {
    start.env.emplace();
    // The list starts empty, so our own environment is copied in before the lock's entry is added.
    for (char** e = environ; *e != nullptr; ++e) start.env->emplace_back(*e);
    start.env->push_back("GAMENODE_LOCK=" + t.lock);
  }
  if (NodeRunsAsOtherUser()) {
    start.uid = test_support::kNobody;
    start.gid = test_support::kNogroup;
  }
  return start;
}

}  // namespace

std::optional<NodeReport> NodeReport::Parse(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  std::optional<NodeReport> found;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string k[6];
    // A fresh report for each line, so that one that fails halfway leaves nothing in the result.
    NodeReport r;
    if (w >> k[0] >> r.turns >> k[1] >> r.visits >> k[2] >> r.gems >> k[3] >> r.waits >> k[4] >>
            r.stale >> k[5] >> r.uid &&
        k[0] == "turns" && k[1] == "Visits" && k[2] == "GemsTraded" && k[3] == "waits" &&
        k[4] == "stale" && k[5] == "uid")
      found = r;
  }
  return found;
}

bool NodeRunsAsOtherUser() {
  return geteuid() == 0;
}

uid_t NodeUser() {
  return NodeRunsAsOtherUser() ? test_support::kNobody : geteuid();
}

// output_file_ must stay declared before program_: members are initialised in that order, and
// StartOf reads the name already moved into it.
GameNode::GameNode(const Turns& turns, std::string output_file)
    : output_file_(std::move(output_file)), program_(StartOf(turns, output_file_)) {}

std::string GameNode::Output() const {
  try {
    return test_support::ReadFile(output_file_);
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace e2e
