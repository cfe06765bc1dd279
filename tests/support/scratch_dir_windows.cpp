#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "test_support/test_support.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// A read-only file or directory cannot be removed on Windows: the owner's
// write permission (the read-only attribute) is given back first.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return;
  if (fs::is_directory(st)) {
    for (const auto& entry : fs::directory_iterator(path, ec)) RemoveTree(entry.path());
  }
  if (!fs::remove(path, ec)) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove(path, ec);
  }
}

}  // namespace

// In the user's temporary directory (%TEMP%): another user is no concern.
ScratchDir::ScratchDir(std::string_view prefix) {
  std::error_code ec;
  const fs::path root = fs::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary directory: " + ec.message());
  std::random_device seed;
  std::mt19937_64 random(seed() ^ GetCurrentProcessId());
  const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + ".";
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    const fs::path dir = root / PathOf(name);
    if (fs::create_directory(dir, ec)) {
      path_ = Utf8Of(dir);
      std::replace(path_.begin(), path_.end(), '\\', '/');
      return;
    }
    if (ec) throw std::runtime_error("create " + Utf8Of(dir) + ": " + ec.message());
  }
  throw std::runtime_error("no fresh directory under " + Utf8Of(root));
}

ScratchDir::~ScratchDir() {
  RemoveTree(PathOf(path_));
}

std::string ScratchDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(PathOf(path_), ec))
    names.push_back(Utf8Of(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Every user may already work in a directory of the user's own here; there
// are no mode bits to open.
void ScratchDir::OpenToAll() const {}

}  // namespace test_support
