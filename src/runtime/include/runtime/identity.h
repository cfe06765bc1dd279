// Who runs the program, and where: the user and host a journal line tells.
#pragma once

#include <cstdint>
#include <string>

namespace runtime {

// The effective user's name. On POSIX from /etc/passwd, read directly: the
// programs are linked statically, where the C library's user look-up would
// need its shared modules at run time; its number when the file has none.
// On Windows the logged-on user's; empty when the system does not tell.
std::string UserName();
// This machine's name; empty when the system does not tell.
std::string HostName();
// The name of user `uid` in a file laid out as /etc/passwd; its number when
// the file has none.
std::string UserNameIn(const std::string& passwd, uint32_t uid);

}  // namespace runtime
