// A scratch directory for lock tests, and helpers for child processes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "runtime/errors.h"

namespace lordlock::testing {

class LockDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvalin_lock.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    chmod(dir_.c_str(), 0777);  // an unprivileged child may need to get in
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0777);
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Any directory entry, a dangling symbolic link included.
  bool Entry(const std::string& name) const {
    struct stat st {};
    return lstat(Path(name).c_str(), &st) == 0;
  }
  bool RegularFile(const std::string& name) const {
    struct stat st {};
    return lstat(Path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::string dir_;
};

// The error number `fn` throws, or -1 when it throws nothing.
inline int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const runtime::RunError& e) {
    return e.code();
  }
  return -1;
}

// Starts `fn` in a child process; its result is the exit code, an exception
// gives 250.
inline pid_t Spawn(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 250;
    try {
      code = fn();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

// The child's exit code; 255 when it was killed.
inline int Join(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Runs `fn` in a child as user nobody: root ignores file permissions.
inline int AsNobody(const std::function<int()>& fn) {
  return Join(Spawn([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 254;
    return fn();
  }));
}

}  // namespace lordlock::testing
