// Who and when a journal line tells: the user and host, learnt once by a
// process that may write, and the time of each hold. Each is a look-up a
// read never makes.
#pragma once

#include <string>

#include "runtime/identity.h"

namespace playerdb {

// The user and the machine, as the system tells them (runtime/identity.h).
using runtime::HostName;
using runtime::UserName;
using runtime::UserNameIn;
// Now, as a line gives it: ISO 8601 in UTC, to the millisecond.
std::string NowIso();

}  // namespace playerdb
