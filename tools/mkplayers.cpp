// mkplayers PATH COUNT [SEED]: writes a sample player database of COUNT
// records (see sample_db.h), the same bytes for the same COUNT and SEED.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample_db/sample_db.h"

namespace {

bool ParseCount(const char* s, unsigned long max, unsigned long& out) {
  if (s == nullptr || *s == '\0' || *s == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(s, &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

int Usage() {
  std::fputs("usage: mkplayers PATH COUNT [SEED]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Usage();
  unsigned long count = 0, seed = 1;
  // A million records is some 119 MB: plenty for any test.
  if (!ParseCount(argv[2], 1000000, count)) return Usage();
  if (argc == 4 && !ParseCount(argv[3], 0xFFFFFFFFul, seed)) return Usage();

  const auto records = sample_db::SampleRecords(count, static_cast<uint32_t>(seed));
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "mkplayers: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::string bytes = sample_db::RecordBytes(records);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "mkplayers: %s: write failed\n", argv[1]);
    return 1;
  }
  return 0;
}
