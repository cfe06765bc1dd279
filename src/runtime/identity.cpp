#include "runtime/identity.h"

#include <fstream>
#include <string_view>

namespace runtime {

std::string UserNameIn(const std::string& passwd, uint32_t uid) {
  std::string name = std::to_string(uid);
  std::ifstream f(passwd, std::ios::binary);
  if (!f) return name;
  const std::string want = ":" + name + ":";
  // Whole lines however long, so that a piece of a long comment field is
  // never taken for a line of its own.
  std::string line;
  while (std::getline(f, line)) {
    // name:password:uid:...
    const std::string_view l = line;
    const std::size_t c1 = l.find(':');
    if (c1 == 0 || c1 == std::string_view::npos) continue;
    const std::size_t c2 = l.find(':', c1 + 1);
    if (c2 == std::string_view::npos || l.substr(c2, want.size()) != want) continue;
    name = std::string(l.substr(0, c1));
    break;
  }
  return name;
}

}  // namespace runtime
