// A scratch directory for lock tests, and helpers for child processes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/files.h"
#include "test_support/children.h"
#include "test_support/test_support.h"

namespace lordlock::testing {

class LockDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.OpenToAll();  // an unprivileged child may need to get in
  }

  std::string Path(const std::string& name) const { return scratch_.File(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    test_support::WriteFile(Path(name), bytes);
  }
  std::string Get(const std::string& name) const { return test_support::ReadFile(Path(name)); }
  // Any directory entry, a dangling symbolic link included.
  bool Entry(const std::string& name) const { return runtime::EntryExists(Path(name)); }
  bool RegularFile(const std::string& name) const {
    struct stat st {};
    return lstat(Path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  test_support::ScratchDir scratch_{"korvalin_lock"};
  const std::string dir_ = scratch_.path();
};

using test_support::AsNobody;
using test_support::CodeOf;
using test_support::Join;
using test_support::Spawn;

}  // namespace lordlock::testing
