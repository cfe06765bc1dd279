// What the fuzz targets share: a check that stops the run with a message,
// a scratch directory for the targets that need files, and screen helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support/test_support.h"
#include "ui/text_screen.h"

// An invariant that failed is a finding like a crash: libFuzzer saves the
// input that led to it.
#define FUZZ_CHECK(cond, ...)                                                       \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                            \
      std::fputc('\n', stderr);                                                     \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace fuzz {

// A fresh directory for the life of the process, removed with all it holds
// (subdirectories too) when the fuzzer exits: the tests' own.
class ScratchDir : public test_support::ScratchDir {
 public:
  ScratchDir() : test_support::ScratchDir("korvalin-fuzz") {}
};

inline constexpr int kCells = ui::TextScreen::kCols * ui::TextScreen::kRows;

inline ui::Cell CellAt(const ui::TextScreen& s, int index) {
  return s.At(index % ui::TextScreen::kCols + 1, index / ui::TextScreen::kCols + 1);
}

// The cursor as a cell index in reading order.
inline int CursorIndex(const ui::TextScreen& s) {
  return (s.WhereY() - 1) * ui::TextScreen::kCols + (s.WhereX() - 1);
}

inline bool CursorOnScreen(const ui::TextScreen& s) {
  return s.WhereX() >= 1 && s.WhereX() <= ui::TextScreen::kCols && s.WhereY() >= 1 &&
         s.WhereY() <= ui::TextScreen::kRows;
}

// `n` characters of the screen from cell `from` on, in reading order.
inline std::string Chars(const ui::TextScreen& s, int from, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && from + static_cast<int>(i) < kCells; ++i)
    out.push_back(static_cast<char>(CellAt(s, from + static_cast<int>(i)).ch));
  return out;
}

// Every cell, the cursor, the attribute and the cursor's visibility.
inline bool SameScreen(const ui::TextScreen& a, const ui::TextScreen& b) {
  for (int i = 0; i < kCells; ++i)
    if (!(CellAt(a, i) == CellAt(b, i))) return false;
  return a.WhereX() == b.WhereX() && a.WhereY() == b.WhereY() && a.Attr() == b.Attr() &&
         a.CursorVisible() == b.CursorVisible();
}

// Reads fuzz input front to back; past its end every read gives 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return s;
  }
  bool Empty() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz
