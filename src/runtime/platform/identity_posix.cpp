// The user and host on POSIX.
#include <unistd.h>

#include "runtime/identity.h"

namespace runtime {

std::string UserName() {
  return UserNameIn("/etc/passwd", geteuid());
}

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace runtime
