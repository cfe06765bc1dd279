// A fresh directory for one test, removed with all it holds, with the
// short spellings the unit's file tests use.
#pragma once

#include <string>

#include "test_support/test_support.h"

namespace tolvware_test {

class TempDir : public test_support::ScratchDir {
 public:
  TempDir() : ScratchDir("tolvware") {}

  std::string operator/(const std::string& name) const { return File(name); }
  // Writes `bytes` exactly as given (no line-end translation).
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = File(name);
    test_support::WriteFile(p, bytes);
    return p;
  }
};

inline std::string ReadAll(const std::string& path) {
  return test_support::ReadFile(path);
}

}  // namespace tolvware_test
