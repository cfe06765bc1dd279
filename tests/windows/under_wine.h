// What the tests of korvalin.exe under Wine share: the environment that
// names the program and Wine, a path as Windows writes it, and the launch
// of the program under Wine.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "e2e_support/editor_fixture.h"

namespace e2e {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// A path as a sysop on Windows writes it: Wine's drive Z: is /.
inline std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// `launch` made to start KORVALIN_EXE under WINE, in Wine's prefix and with
// its debug setting as the test run has them.
inline Launch UnderWine(Launch launch) {
  launch.program = Env("WINE");
  launch.args = {Env("KORVALIN_EXE")};
  for (const char* pass : {"WINEPREFIX", "WINEDEBUG"})
    if (!Env(pass).empty()) launch.extra_env.push_back(std::string(pass) + "=" + Env(pass));
  return launch;
}

}  // namespace e2e
