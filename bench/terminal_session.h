// What the benchmarks that drive the built editor in a pseudo-terminal
// share: where the editor is, when a screen update is over, how long a
// session may take, how a run fails, and the environment it gets.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "built_program.h"

#ifndef KORVALIN_BINARY
#define KORVALIN_BINARY ""
#endif

extern char** environ;

namespace {

// A screen update is one curses refresh, written back to back; a gap this
// long means it is complete. The gap itself is not part of any figure.
constexpr int kQuietMs = 40;
constexpr int kDeadlineMs = 10000;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// The editor of this build.
std::string BuiltKorvalin() {
  return BuiltProgram("korvalin", KORVALIN_BINARY);
}

// Our environment for the program, with the terminal's type and without a
// screen size that would override the pty's, nor the variables that start
// with one of `dropped`.
std::vector<std::string> ProgramEnvironment(std::initializer_list<std::string_view> dropped = {}) {
  std::vector<std::string> env{"TERM=xterm-256color"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool keep =
        v.rfind("TERM=", 0) != 0 && v.rfind("LINES=", 0) != 0 && v.rfind("COLUMNS=", 0) != 0;
    for (std::string_view d : dropped) keep = keep && v.rfind(d, 0) != 0;
    if (keep) env.emplace_back(v);
  }
  return env;
}

}  // namespace
