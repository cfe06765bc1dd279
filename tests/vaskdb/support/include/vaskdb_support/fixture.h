// A sandbox with a configuration and a database, and vaskdb run in it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_support/sandbox.h"
#include "vaskdb_support/run.h"

namespace vaskdb_test {

using e2e::Bytes;
using e2e::Record;
namespace off = e2e::off;

// The text a column layout shows: each text starts at its 1-based column.
inline std::string At(const std::vector<std::pair<int, std::string>>& items) {
  std::string row;
  for (const auto& [col, text] : items) {
    std::size_t chars = 0;  // UTF-8 characters so far
    for (unsigned char c : row) chars += (c & 0xC0) != 0x80;
    row.append(static_cast<std::size_t>(col - 1) > chars ? col - 1 - chars : 0, ' ');
    row += text;
  }
  return row;
}

class VaskdbTest : public ::testing::Test {
 protected:
  void SetUp() override { box.WriteConfig(); }

  Result V(const std::vector<std::string>& args, RunOptions opt = {}) {
    if (opt.cwd.empty()) opt.cwd = box.run();
    return vaskdb_test::Run(args, opt);
  }
  // A file of the sandbox, beside the module directory.
  std::string File(const std::string& name) const { return box.root() + "/" + name; }
  std::string Jnl() const { return box.igm() + "/EXPTRADE.JNL"; }
  // The journal's lines, none when there is no journal.
  std::vector<std::string> JournalLines() const {
    std::vector<std::string> out;
    if (!e2e::Sandbox::Exists(Jnl())) return out;
    std::ifstream f(Jnl());
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
  }
  e2e::Sandbox box;
};

}  // namespace vaskdb_test
