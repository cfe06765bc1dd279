#include "runtime/errors.h"

#include <cerrno>
#include <cstring>

#include "runtime/signals.h"

namespace runtime {

namespace {

std::string Compose(int code, const std::string& place, const std::string& path,
                    const std::string& reason) {
  std::string s = "Runtime error " + std::to_string(code) + " at " + place;
  // An empty part goes together with its colon: 5, "open", "a.dat" and no reason give "Runtime
  // error 5 at open: a.dat".
  if (!path.empty()) s += ": " + path;
  if (!reason.empty()) s += ": " + reason;
  return s;
}

}  // namespace

// The base is initialised first, so Compose reads the strings before the members move them away.
RunError::RunError(int code, std::string place, std::string path, std::string reason)
    : std::runtime_error(Compose(code, place, path, reason)),
      code_(code),
      place_(std::move(place)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

std::string RunError::Report(const std::string& shown_path) const {
  // An error that had no path stays without one, whatever the caller passes.
  return Compose(code_, place_, path_.empty() ? path_ : shown_path, reason_);
}

int ErrorCodeForErrno(int err, Op op) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EINVAL:
      return op == Op::Seek ? kDiskSeekError : kInvalidAccessCode;
    case ESPIPE:
      return kDiskSeekError;
    case EFBIG:
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDiskWriteError;
    default:
      break;
  }
  switch (op) {
    case Op::Read:
      return kDiskReadError;
    case Op::Write:
    case Op::Close:
    case Op::Create:
      return kDiskWriteError;
    case Op::Seek:
      return kDiskSeekError;
    default:
      return kHardwareFailure;
  }
}

void ThrowErrno(int err, Op op, const std::string& place, const std::string& path) {
  // A call that a signal broke off failed for no fault of the file: the
  // program ends for the signal (128 + n), not with a hardware failure.
  if (err == EINTR) ThrowIfSignalled();
  throw RunError(ErrorCodeForErrno(err, op), place, path, std::strerror(err));
}

void ThrowRunError(int code, const std::string& place, const std::string& path,
                   const std::string& reason) {
  throw RunError(code, place, path, reason);
}

}  // namespace runtime
