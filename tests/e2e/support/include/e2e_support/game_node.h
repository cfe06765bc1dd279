// The game on another node as a program apart from ours (gamenode/gamenode.c:
// C, no code of the project's), run as another user whenever the tests run
// as root, so that its lock and ours meet across users as on a real system.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "e2e_support/pty_session.h"
#include "test_support/program.h"

namespace e2e {

// The node's last line: "turns T Visits V GemsTraded G waits W stale S uid U".
struct NodeReport {
  long long turns = -1, visits = -1, gems = -1, waits = -1, stale = -1, uid = -1;
  static std::optional<NodeReport> Parse(const std::string& output);
};

// Nobody when we are root. Otherwise the node runs as ourselves: the
// convention is still kept by a program of its own, but whether another
// user's node can see our lock file is then not part of what a test shows.
bool NodeRunsAsOtherUser();
// The user a node runs as.
uid_t NodeUser();

class GameNode {
 public:
  struct Turns {
    std::string db;
    uint64_t record = 0;  // from 0
    long long turns = 0;  // 0: until Stop()
    int pause_ms = 1;     // between turns, the lock free
    int hold_ms = 0;      // the lock held longer in each turn
    int poll_us = 1000;   // between two looks at a taken lock; 0 a busy loop
    // The lock's path, honoured in any letter case (GAMENODE_LOCK); empty:
    // the database's name with an X, that spelling only.
    std::string lock{};
  };
  // The database's directory must let the node's user in and write
  // (Sandbox::OpenToAll). Its output goes to `output_file`.
  GameNode(const Turns& turns, std::string output_file);

  bool Running() { return program_.Running(); }
  // Asks it to end after the turn it is in (SIGTERM: exit code 143).
  void Stop() { program_.Signal(SIGTERM); }
  std::optional<ExitStatus> Wait(int timeout_ms = kDeadlineMs) { return program_.Wait(timeout_ms); }
  std::string Output() const;
  std::optional<NodeReport> Report() const { return NodeReport::Parse(Output()); }

 private:
  std::string output_file_;
  test_support::Program program_;
};

// A umask for the life of the object. Tests with a node of another user
// run under 022: the lock files then are readable by every user whether or
// not the programs under test set the lock's mode themselves.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace e2e
