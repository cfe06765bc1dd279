/*
 * Makes a fresh directory for a test and deletes it with its contents when the object goes. The
 * constructor picks the parent from TMPDIR or /tmp and stores the name in path_, from which the
 * other methods work. Removal restores the owner's permissions on the way down and ignores errors.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "test_support/test_support.h"

namespace test_support {
namespace {

// True when every directory from the root down to `dir` lets others pass.
bool EveryoneCanReach(const std::string& dir) {
  if (dir.empty() || dir.front() != '/') return false;
  std::error_code ec;
  // Links are resolved first, so the permission bits tested belong to the directories really
  // passed through.
  const std::filesystem::path real = std::filesystem::canonical(dir, ec);
  if (ec) return false;
  std::filesystem::path at = "/";
  for (const auto& part : real.relative_path()) {
    at /= part;
    struct stat st {};
    if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
      return false;
  }
  return true;
}

std::string TempRoot() {
  const char* env = std::getenv("TMPDIR");
  if (env != nullptr && EveryoneCanReach(env)) return env;
  return "/tmp";
}

// Gives the owner back what a test may have taken away, then removes the
// entry; a directory is made readable before it is read.
void RemoveTree(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a link is unlinked itself and its target is left alone.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    if (DIR* d = opendir(path.c_str())) {
      // The names are gathered before any is removed, so the directory does not change while it is
      // being read.
      std::vector<std::string> names;
      while (const dirent* ent = readdir(d)) {
        const std::string n = ent->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
      for (const auto& n : names) RemoveTree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

ScratchDir::ScratchDir(std::string_view prefix) {
  std::string tmpl = TempRoot() + "/" + std::string(prefix) + ".XXXXXX";
  // mkdtemp replaces the six X in tmpl itself and creates the directory with mode 0700; OpenToAll
  // widens that.
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("mkdtemp " + tmpl + ": " + std::strerror(errno));
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  RemoveTree(path_);
}

std::string ScratchDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  DIR* d = opendir(path_.c_str());
  if (d == nullptr) return names;
  while (const dirent* ent = readdir(d)) {
    const std::string n = ent->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchDir::OpenToAll() const {
  chmod(path_.c_str(), 0777);
}

}  // namespace test_support
