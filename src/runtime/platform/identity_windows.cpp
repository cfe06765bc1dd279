// The user and host on Windows: the logged-on user's name, and the machine's
// DNS host name (its NetBIOS name when that is not known).
#include <windows.h>

#include <string>

#include "runtime/identity.h"
#include "windows.h"

namespace runtime {

std::string UserName() {
  wchar_t buf[257] = {};  // UNLEN + 1
  DWORD size = sizeof buf / sizeof buf[0];
  if (!GetUserNameW(buf, &size) || size == 0) return "";
  return platform::Narrow(std::wstring_view(buf, size - 1));
}

std::string HostName() {
  wchar_t buf[256] = {};
  DWORD size = sizeof buf / sizeof buf[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, buf, &size) && size > 0)
    return platform::Narrow(std::wstring_view(buf, size));
  size = sizeof buf / sizeof buf[0];
  if (GetComputerNameW(buf, &size)) return platform::Narrow(std::wstring_view(buf, size));
  return "";
}

}  // namespace runtime
