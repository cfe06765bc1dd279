#include "playerdb/config.h"

#include "runtime/files.h"
#include "runtime/utf8.h"

namespace playerdb {

std::string ReadIGMDir(const std::string& cfg_path) {
  runtime::TextFile cfg;
  cfg.Reset(cfg_path);
  std::string line;
  if (!cfg.ReadLn(line)) line.clear();
  cfg.Close();
  return runtime::CapCharacters(line, kIGMDirCap);
}

}  // namespace playerdb
