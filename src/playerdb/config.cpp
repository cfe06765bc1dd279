/*
 * Reads one line from a configuration file and caps it to a directory name, noting whether
 * anything was lost.
 */
#include "playerdb/config.h"

#include "runtime/files.h"
#include "runtime/utf8.h"

namespace playerdb {

ConfigLine ReadConfigLine(const std::string& cfg_path) {
  runtime::TextFile cfg;
  cfg.Reset(cfg_path);
  std::string line;
  if (!cfg.ReadLn(line)) line.clear();
  cfg.Close();
  return ConfigLineOf(line);
}

ConfigLine ConfigLineOf(const std::string& line) {
  ConfigLine out;
  out.dir = runtime::CapCharacters(line, kIGMDirCap);
  // Compares bytes, not characters: 80 two-byte characters make 160 bytes on both sides, so cut
  // stays false.
  out.cut = out.dir.size() != line.size();
  return out;
}

}  // namespace playerdb
