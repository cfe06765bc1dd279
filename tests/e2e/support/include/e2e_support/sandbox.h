// A fresh directory per test: the program's working directory (where
// KORVALIN.CFG lives) and a module directory with the player database.
// Records are built here from the byte layout, independently of the
// program's own record table, so the tests check the file format itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files.h"
#include "test_support/test_support.h"

namespace e2e {

using Bytes = std::vector<uint8_t>;

inline constexpr std::size_t kRecordSize = 119;

// Byte offsets of the fields in a record.
namespace off {
inline constexpr std::size_t RealName = 0, LordName = 51, PlayNum = 72, Visits = 73, Fairies = 74,
                             Horses = 75, Love = 76, Shredder = 77, Spartan = 78, Banish_Count = 79,
                             Foul_Count = 80, Gems_TCount = 81, Gold_TCount = 82, Kids_Stolen = 83,
                             Poison_Count = 84, Adoptions = 85, GemsTraded = 87, HitMax = 91,
                             Strength = 93, Defense = 95, Charm = 97, BadBrews = 99, Elixirs = 101,
                             ExpLimit = 105, ExpTraded = 109, Wisdom = 113, Naughty = 117,
                             PotionsBan = 118;
}  // namespace off

struct Record {
  std::array<uint8_t, kRecordSize> b{};

  Record() = default;
  Record(std::string_view real, std::string_view lord);
  static Record FromBytes(const Bytes& file, std::size_t n);

  Record& RealName(std::string_view s) { return Str(off::RealName, 50, s); }
  Record& LordName(std::string_view s) { return Str(off::LordName, 20, s); }
  // Length byte and characters; the bytes beyond the length are untouched.
  Record& Str(std::size_t at, std::size_t cap, std::string_view s);
  Record& U8(std::size_t at, uint8_t v);
  Record& S16(std::size_t at, int16_t v);
  Record& S32(std::size_t at, int32_t v);

  std::string GetStr(std::size_t at) const;
  uint8_t GetU8(std::size_t at) const { return b[at]; }
  int16_t GetS16(std::size_t at) const;
  int32_t GetS32(std::size_t at) const;
  bool operator==(const Record&) const = default;
};

Bytes Concat(const std::vector<Record>& records);
inline Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
// Describes the first differing bytes of two files, for failure messages.
std::string DescribeDifference(const Bytes& want, const Bytes& got);

class Sandbox {
 public:
  Sandbox();

  const std::string& root() const { return dir_.path(); }
  // The program's current directory.
  const std::string& run() const { return run_; }
  // The module directory.
  const std::string& igm() const { return igm_; }
  std::string Db(std::string_view name = "EXPTRADE.DAT") const;

  // KORVALIN.CFG naming the module directory, as the program writes it.
  void WriteConfig() const;
  void WriteConfigLine(std::string_view raw) const;
  void WriteDb(const std::vector<Record>& records, std::string_view name = "EXPTRADE.DAT") const;
  Bytes ReadDb(std::string_view name = "EXPTRADE.DAT") const { return ReadFile(Db(name)); }

  static void WriteFile(const std::string& path, std::string_view bytes) {
    test_support::WriteFile(path, bytes);
  }
  static void WriteFile(const std::string& path, const Bytes& bytes);
  static Bytes ReadFile(const std::string& path);
  static bool Exists(const std::string& path) { return runtime::EntryExists(path); }

  // Lock files (names ending in ".dax" in any letter case) and the walks'
  // gap marks (".walk" and a slot after the data file's name) in the module
  // and working directories: what no way out may leave behind.
  std::vector<std::string> LockFiles() const;
  // Lets another user work in the sandbox (for the unprivileged runs).
  void OpenToAll() const;

 private:
  test_support::ScratchDir dir_{"korvalin-e2e"};
  std::string run_, igm_;
};

}  // namespace e2e
