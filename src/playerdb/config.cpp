#include "playerdb/config.h"

#include <string_view>

#include "runtime/files.h"
#include "runtime/utf8.h"

namespace playerdb {

ConfigLine ReadConfigLine(const std::string& cfg_path) {
  // The current directory may be one that other users can write, and the
  // programs are often run as root: a named pipe there must not hang them,
  // nor another user's link show a file of root's in a message.
  runtime::TextFile cfg;
  cfg.ResetRegular(cfg_path);
  std::string line;
  if (!cfg.ReadLn(line)) line.clear();
  cfg.Close();
  return ConfigLineOf(line);
}

ConfigLine ConfigLineOf(const std::string& line) {
  // An editor that saves UTF-8 with a byte-order mark puts it before the
  // path; it is no part of the name.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::string_view text =
      std::string_view(line).starts_with(kByteOrderMark) ? std::string_view(line).substr(3) : line;
  ConfigLine out;
  out.dir = runtime::CapCharacters(std::string(text), kIGMDirCap);
  out.cut = out.dir.size() != text.size();
  return out;
}

}  // namespace playerdb
