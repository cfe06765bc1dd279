/*
 * Translates between the bytes of code page 437, Unicode code points and UTF-8. A byte is looked
 * up by index in a 256-entry table; the way back is a binary search in a sorted table made from
 * the first one plus a few aliases. Screen bytes go through Cp437ToUnicode and then AppendUtf8 to
 * become UTF-8, while a UTF-8 name goes through DecodeUtf8 and then UnicodeToCp437. The reverse
 * table is built on the first lookup and does not change afterwards.
 */
#include "ui/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ui {
namespace {

// clang-format off
constexpr std::array<char32_t, 256> kToUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on

// Characters typed that CP437 shows with a glyph made for another one.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // Greek small beta: the PC's sharp s doubles as beta
    {0x03BC, 0xE6},  // Greek small mu: the micro sign
    {0x2126, 0xEA},  // ohm sign: capital omega
};

using Entry = std::pair<char32_t, uint8_t>;

// Unicode -> byte, sorted by code point. Byte 0x00 is left out: it shows as
// a blank, and a typed blank is 0x20.
const std::array<Entry, 255 + std::size(kAliases)>& Reverse() {
  static const auto table = [] {
    std::array<Entry, 255 + std::size(kAliases)> t{};
    std::size_t n = 0;
    // Starting at 1 matters: byte 0x00 also maps to U+0020, and with both in the table the stable
    // sort would put it first, so a typed space would come back as 0x00.
    for (int b = 1; b < 256; ++b) t[n++] = {kToUnicode[b], static_cast<uint8_t>(b)};
    for (const auto& a : kAliases) t[n++] = a;
    // UnicodeToCp437 searches by halves, so the order by code point is a precondition of every
    // lookup.
    std::stable_sort(t.begin(), t.end(),
                     [](const Entry& x, const Entry& y) { return x.first < y.first; });
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  return kToUnicode[byte];
}

// Gives nothing for a character the code page cannot show. U+03B2 finds its alias and gives 0xE1.
std::optional<uint8_t> UnicodeToCp437(char32_t ch) {
  const auto& t = Reverse();
  auto it = std::lower_bound(t.begin(), t.end(), ch,
                             [](const Entry& e, char32_t c) { return e.first < c; });
  // The search stops at the first entry not below ch, which may be a larger one: U+20AC lands on
  // the entry for U+2126 and has to be refused here.
  if (it == t.end() || it->first != ch) return std::nullopt;
  return it->second;
}

// Surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD is written in their place and
// the output stays valid.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // U+00E9 gives C3 A9: the top bits 3 go into the lead byte and the low six bits 0x29 into the
    // second.
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // U+2588, the full block, gives E2 96 88.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Bytes below 0x20 turn into their glyphs as well, so a line feed comes out as U+25D9 and does not
// break the line.
std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The cast keeps bytes from 0x80 up as 128-255 where plain char is signed; the table index would
  // be wrong without it.
  for (char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// All or nothing: one malformed sequence refuses the whole text. An empty text is valid and gives
// an empty string, not nullopt.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int more = 0;
    char32_t ch = lead;
    char32_t least = 0;  // below this the form is overlong
    if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, ch = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, ch = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, ch = lead & 0x1F, least = 0x80;
    } else if (lead >= 0x80) {
      return std::nullopt;  // a continuation byte, C0, C1 or F5-FF
    }
    // The bytes left include the lead byte, so a sequence needs more + 1 of them. A lone C3 at the
    // end has one left and needs two. Past this check the loop below cannot read beyond the text.
    if (text.size() - i <= static_cast<std::size_t>(more)) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      const auto b = static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six and joined with 0x29
      // is 0xE9.
      ch = (ch << 6) | (b & 0x3F);
    }
    // Catches what the lead byte alone cannot tell: E0 80 80 is an overlong 0, ED A0 80 is the
    // surrogate U+D800, and F4 90 80 80 is 0x110000.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
    out += ch;
    i += 1 + static_cast<std::size_t>(more);
  }
  return out;
}

// Turns a UTF-8 name into one byte per character: C3 A9 becomes 0x82.
std::string NameToCp437(std::string_view name) {
  const auto chars = DecodeUtf8(name);
  // A name that is not valid UTF-8 is handed back byte for byte, so one that holds a lone 0x82
  // keeps it.
  if (!chars) return std::string(name);
  std::string out;
  out.reserve(chars->size());
  for (const char32_t ch : *chars) {
    // ASCII keeps its byte, control characters included: 0x7F is the house
    // glyph on the PC and DEL here, but the name holds that byte.
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else {
      // The replacement loses information: two names that differ in an unmapped character come out
      // the same.
      out += static_cast<char>(UnicodeToCp437(ch).value_or('?'));
    }
  }
  return out;
}

}  // namespace ui
