#include "playerdb/journal_identity.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/utc.h"

namespace playerdb {

std::string UserName() {
  return UserNameIn("/etc/passwd", geteuid());
}

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string NowIso() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  const runtime::UtcTime t = runtime::UtcFromUnixSeconds(ts.tv_sec);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second,
                static_cast<int>(ts.tv_nsec / 1000000));
  return buf;
}

std::string UserNameIn(const std::string& passwd, uint32_t uid) {
  std::string name = std::to_string(uid);
  std::FILE* f = std::fopen(passwd.c_str(), "re");
  if (f == nullptr) return name;
  const std::string want = ":" + name + ":";
  // Whole lines however long, so that a piece of a long comment field is
  // never taken for a line of its own.
  char* line = nullptr;
  std::size_t room = 0;
  ssize_t got = 0;
  while ((got = ::getline(&line, &room, f)) > 0) {
    // name:password:uid:...
    const std::string_view l(line, static_cast<std::size_t>(got));
    const std::size_t c1 = l.find(':');
    if (c1 == 0 || c1 == std::string_view::npos) continue;
    const std::size_t c2 = l.find(':', c1 + 1);
    if (c2 == std::string_view::npos || l.substr(c2, want.size()) != want) continue;
    name = std::string(l.substr(0, c1));
    break;
  }
  std::free(line);
  std::fclose(f);
  return name;
}

}  // namespace playerdb
