/*
 * Gives the current system time as UTC text with milliseconds, the form a batch's line head
 * carries.
 */
#include "playerdb/journal_identity.h"

#include <chrono>
#include <cstdio>

#include "runtime/utc.h"

namespace playerdb {

std::string NowIso() {
  const auto now = std::chrono::system_clock::now();
  // Floor rounds down even before 1970, so the remainder is 0 to 999 ms; 7 ms prints as .007.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
  const runtime::UtcTime t = runtime::UtcFromUnixSeconds(seconds.time_since_epoch().count());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second,
                static_cast<int>(ms));
  return buf;
}

}  // namespace playerdb
