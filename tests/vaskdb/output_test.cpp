// The messages' output, in process: whatever a message quotes, a control
// character in it only shows on the terminal.
#include "vaskdb/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support/test_support.h"

namespace vaskdb {
namespace {

// Puts a message through an Output of kind Messages into a scratch file and returns the bytes that
// arrived, for the test to compare with the expected text. The inner block ends the Output while
// its descriptor is still open.
std::string Shown(const std::string& message) {
  test_support::ScratchDir dir("korvalin_output");
  const std::string path = dir.File("err");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  {
    Output err(fd, Output::Kind::Messages);
    err.Put(message);
    err.Flush();
  }
  ::close(fd);
  return test_support::ReadFile(path);
}

TEST(OutputTest, AMessageShowsEveryControlCharacterItQuotes) {
  struct Case {
    const char* name;
    std::string message, shown;
  };
  // The literal is split after \x9B because the 2 would be read as another hex digit. U+00A0, just
  // past C1, and a lone \xC2 before the newline pass unchanged.
  const Case cases[] = {
      {"C0 and DEL as the PC's glyphs", "a\x1b[2J\x07\x7F\n", "a\u2190[2J\u2022\u2302\n"},
      {"C1 in UTF-8 as a question mark",
       "a\xC2\x9B"
       "2J\xC2\x80\xC2\x9F\n",
       "a?2J??\n"},
      {"other text as it is", "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xC2\n",
       "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xC2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.message), c.shown) << c.name;
}

}  // namespace
}  // namespace vaskdb
