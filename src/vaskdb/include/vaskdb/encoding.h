// Names are CP437 bytes in the file. On the terminal they are shown, and
// typed, in the terminal's encoding (the LC_CTYPE locale); JSON and CSV are
// always UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaskdb {

class Encoding {
 public:
  // The encoding of the locale in force (setlocale must have run).
  static Encoding FromLocale();
  static Encoding Utf8();

  // The most bytes one character takes in any encoding (MB_LEN_MAX).
  static constexpr std::size_t kMostCharBytes = 16;

  // What one CP437 character is in this encoding; "?" where it has none.
  std::string_view Of(uint8_t cp437) const {
    return {table_[cp437].bytes.data(), table_[cp437].size};
  }
  // Whether Of(cp437) is that one byte itself, as most of a name is.
  bool Itself(uint8_t cp437) const { return itself_[cp437]; }
  void Append(std::string& out, std::string_view cp437) const {
    for (char c : cp437) out += Of(static_cast<uint8_t>(c));
  }

  // A text typed in this encoding, as CP437 for a name: the editor's own
  // rule for a typed character, so a character CP437 lacks, or one whose
  // byte is a control code, is refused. On refusal, `why` says which.
  std::optional<std::string> ToCp437(std::string_view typed, std::string& why) const;

 private:
  enum class Kind : uint8_t { Utf8, Locale };
  explicit Encoding(Kind kind);
  Kind kind_;
  // Made at every start, so bytes in place rather than strings.
  struct Char {
    std::array<char, kMostCharBytes> bytes;
    uint8_t size;
  };
  std::array<Char, 256> table_;
  std::array<bool, 256> itself_{};
};

}  // namespace vaskdb
