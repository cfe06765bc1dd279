#include "lordlock/lordlock.h"

#include <cerrno>

#include "lock_platform.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace lordlock {

std::string LockName(const std::string& data_name) {
  // Both refusals answer "access denied": the file cannot be protected by the
  // convention, so it must not be used at all. Neither is a missing file.
  if (data_name.empty())
    runtime::ThrowRunError(runtime::kAccessDenied, "lock", data_name,
                           "no data file name, so there is no lock name");
  // Every system call would see the name cut at the NUL: the lock would be
  // some other entry, the module directory perhaps.
  if (data_name.find('\0') != std::string::npos)
    runtime::ThrowRunError(runtime::kFileNotFound, "lock", data_name,
                           "a NUL byte in the name, so no file has it");
  const char last = data_name.back();
  if (last == 'X' || last == 'x')
    runtime::ThrowRunError(runtime::kAccessDenied, "lock", data_name,
                           "the name ends in X, so its lock file would be the data file itself");
  std::string lock = data_name;
  lock.back() = 'X';
  return lock;
}

bool Exist(const std::string& name) {
  return runtime::ReadableFileExists(name);
}

void EraseFile(const std::string& name) {
  if (!Exist(name)) return;
  // ENOENT: someone else removed it since the test, which is what we wanted.
  const int err = platform::Remove(name.c_str());
  if (err != 0 && err != ENOENT) runtime::ThrowErrno(err, runtime::Op::Delete, "erase", name);
}

int32_t TicksSinceMidnight(runtime::Clock& clock) {
  return clock.TicksSinceMidnight();
}

}  // namespace lordlock
