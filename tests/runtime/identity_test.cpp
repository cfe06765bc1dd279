// The user and host a journal line tells are the system's, as another of
// its own sources tells them.
#include "runtime/identity.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <cstdlib>

#include "runtime/pstring.h"
#else
#include <sys/utsname.h>
#endif

#include <string>

namespace runtime {
namespace {

TEST(Identity, TheUserAndHostAreTheSystems) {
  EXPECT_FALSE(UserName().empty());
#ifdef _WIN32
  // What the logon put in the environment; the computer's name there is
  // the NetBIOS one, the DNS host name in capitals cut to 15 characters.
  const char* user = std::getenv("USERNAME");
  const char* computer = std::getenv("COMPUTERNAME");
  ASSERT_NE(user, nullptr);
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(UserName(), user);
  EXPECT_TRUE(SameIgnoringCase(HostName().substr(0, 15), computer)) << HostName();
#else
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(HostName(), u.nodename);
#endif
}

}  // namespace
}  // namespace runtime
