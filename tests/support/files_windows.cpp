/*
 * Reads and writes whole files through C streams opened by wide name. Errors end in Fail, which
 * turns the current errno into an exception, so errno is kept across any cleanup before it.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "test_support/test_support.h"

namespace test_support {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Through the wide API, so that any Unicode name works; binary, so that
// no CR is added or taken away.
std::FILE* Open(const std::string& path, const wchar_t* mode) {
  // A u8string makes path convert from UTF-8; a plain string would be read in the system's code
  // page.
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  return _wfopen(p.c_str(), mode);
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::FILE* f = Open(path, L"rb");
  if (f == nullptr) Fail("open", path);
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (std::ferror(f)) {
    const int err = errno;
    std::fclose(f);
    errno = err;
    Fail("read", path);
  }
  std::fclose(f);
  return out;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = Open(path, L"wb");
  if (f == nullptr) Fail("create", path);
  // Cleared so that a short write which sets no errno is reported as EIO, not as an older error.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    const int err = errno != 0 ? errno : EIO;
    std::fclose(f);
    errno = err;
    Fail("write", path);
  }
  // Buffered bytes may reach the file only here, so a full disk can first show at this call.
  if (std::fclose(f) != 0) Fail("close", path);
}

}  // namespace test_support
