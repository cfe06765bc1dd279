// A program of this build, for a benchmark to start: the one beside the
// build's bench/ directory, where CMake puts the programs, so that a build
// directory moved elsewhere still finds its own; otherwise `fallback`.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/paths.h"

inline std::string BuiltProgram(const std::string& name, const std::string& fallback = "") {
  const std::string dir = runtime::ProgramDirectory();
  if (!dir.empty()) {
    const std::filesystem::path beside = std::filesystem::path(dir).parent_path() / name;
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return fallback;
}
