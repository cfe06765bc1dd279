// Who and when a journal line tells: the user and host, learnt once by a
// process that may write, and the time of each hold. Each is a look-up a
// read never makes.
#pragma once

#include <cstdint>
#include <string>

namespace playerdb {

// The effective user's name from /etc/passwd, read directly: the editor is
// linked statically, where the C library's user look-up would need its
// shared modules at run time.
std::string UserName();
// The name of user `uid` in a file laid out as /etc/passwd; its number when
// the file has none.
std::string UserNameIn(const std::string& passwd, uint32_t uid);
// This machine's name; empty when the system does not tell.
std::string HostName();
// Now, as a line gives it: ISO 8601 in UTC, to the millisecond.
std::string NowIso();

}  // namespace playerdb
