/*
 * Builds fixed-size binary records field by field, joins them into a database image, and puts that
 * image and a configuration file into a directory tree a test owns. The setters return the record,
 * so calls can be chained, and the getters decode the same byte layout. After a run, the files can
 * be read back, compared byte by byte and searched for leftover locks.
 */
#include "e2e_support/sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {

Record::Record(std::string_view real, std::string_view lord) {
  RealName(real);
  LordName(lord);
}

// Counts n from 0; if record n does not lie wholly within the file, the result is a default
// Record.
Record Record::FromBytes(const Bytes& file, std::size_t n) {
  Record r;
  if ((n + 1) * kRecordSize <= file.size())
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(n * kRecordSize), kRecordSize,
                r.b.begin());
  return r;
}

// Stores a length byte, then the characters: "Queen" becomes 5 and five letters. Text beyond cap
// is cut, and bytes after a shorter text keep their old values. A cap above 255 would not fit the
// length byte.
Record& Record::Str(std::size_t at, std::size_t cap, std::string_view s) {
  std::size_t n = std::min(s.size(), cap);
  b[at] = static_cast<uint8_t>(n);
  std::copy_n(s.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at + 1));
  return *this;
}

Record& Record::U8(std::size_t at, uint8_t v) {
  b[at] = v;
  return *this;
}

// Low byte first: 901 (0x0385) is stored as 0x85, 0x03.
Record& Record::S16(std::size_t at, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  b[at] = static_cast<uint8_t>(u);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
  return *this;
}

Record& Record::S32(std::size_t at, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
  return *this;
}

std::string Record::GetStr(std::size_t at) const {
  return std::string(reinterpret_cast<const char*>(&b[at + 1]), b[at]);
}

int16_t Record::GetS16(std::size_t at) const {
  // The cast restores the sign: 0xFD, 0xFF combine to 65533, which becomes -3.
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

int32_t Record::GetS32(std::size_t at) const {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return static_cast<int32_t>(u);
}

Bytes Concat(const std::vector<Record>& records) {
  Bytes out;
  for (const auto& r : records) out.insert(out.end(), r.b.begin(), r.b.end());
  return out;
}

// Returns an empty string when both are equal; otherwise lists at most eight differing bytes
// within the common length.
std::string DescribeDifference(const Bytes& want, const Bytes& got) {
  std::ostringstream os;
  if (want.size() != got.size())
    os << "size " << got.size() << ", expected " << want.size() << "; ";
  int shown = 0;
  for (std::size_t i = 0; i < std::min(want.size(), got.size()) && shown < 8; ++i) {
    if (want[i] != got[i]) {
      os << "byte " << i << " (record " << i / kRecordSize << " offset " << i % kRecordSize
         << ") is " << int(got[i]) << ", expected " << int(want[i]) << "; ";
      ++shown;
    }
  }
  return os.str();
}

// Both paths are made from dir_, so dir_ must be declared before them in the class.
Sandbox::Sandbox() : run_(dir_.File("run")), igm_(dir_.File("igm")) {
  fs::create_directory(run_);
  fs::create_directory(igm_);
}

std::string Sandbox::Db(std::string_view name) const {
  return igm_ + "/" + std::string(name);
}

void Sandbox::WriteConfig() const {
  WriteConfigLine(igm_ + "/\r\n");
}

void Sandbox::WriteConfigLine(std::string_view raw) const {
  WriteFile(run_ + "/KORVALIN.CFG", raw);
}

void Sandbox::WriteDb(const std::vector<Record>& records, std::string_view name) const {
  WriteFile(Db(name), Concat(records));
}

void Sandbox::WriteFile(const std::string& path, const Bytes& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes Sandbox::ReadFile(const std::string& path) {
  return ToBytes(test_support::ReadFile(path));
}

std::vector<std::string> Sandbox::LockFiles() const {
  std::vector<std::string> out;
  for (const auto& dir : {igm_, run_}) {
    std::error_code ec;
    // With ec, a directory that cannot be opened yields no entries instead of throwing.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // The size check keeps size() - 4 from wrapping on short names.
      if ((lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".dax") == 0) ||
          lower.find(".dat.walk") != std::string::npos)
        out.push_back(e.path().string());
    }
  }
  return out;
}

void Sandbox::OpenToAll() const {
  dir_.OpenToAll();
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root(), ec)) {
    // Directories also need the execute bits, or other users could not enter them.
    chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
  }
}

}  // namespace e2e
