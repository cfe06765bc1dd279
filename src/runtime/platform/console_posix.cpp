#include <langinfo.h>

#include "runtime/console.h"

namespace runtime {

// A character set other than UTF-8 is read through wchar_t (vaskdb's
// encoding), which must then hold Unicode code points, as glibc promises.
static_assert(__STDC_ISO_10646__ + 0 > 0, "wchar_t must be Unicode");

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

const char* TextCodeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

}  // namespace runtime
