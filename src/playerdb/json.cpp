/*
 * Carries names and numbers between player records and JSON. On the way out, CP437 bytes or UTF-8
 * text become JSON text; on the way in, a recursive parser builds a tree of Json values, and a
 * field's layout decides whether a value from it is taken as a number or as a name turned back
 * into CP437. Failures come back as an empty result or false with a reason in `why`. The lookup
 * tables are built on first use and then only read.
 */
#include "playerdb/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "runtime/cp437.h"
#include "runtime/number.h"
#include "runtime/utf8.h"

namespace playerdb {

// The reference is to a static table, so it stays valid between calls. Quote and backslash are
// recognised by the character the byte maps to, not by the byte.
const std::string& JsonUtf8(uint8_t cp437) {
  static const std::array<std::string, 256> kTable = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char32_t cp = runtime::Cp437ToUnicode(static_cast<uint8_t>(b));
      std::string& s = t[static_cast<std::size_t>(b)];
      if (cp == '"' || cp == '\\') {
        s = std::string("\\") + static_cast<char>(cp);
      } else if (b == 0x00) {
        // The PC shows a NUL as a blank, but a blank is 0x20: the text
        // must give the byte back.
        s = "\\u0000";
      } else if (cp < 0x20) {  // the table maps none there; kept safe all the same
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
        s = buf;
      } else {
        runtime::AppendUtf8(s, cp);
      }
    }
    return t;
  }();
  return kTable[cp437];
}

// True for a byte whose JSON text is that same single byte, so it can be copied as it stands: 'A'
// is, while '"' is not, since its text is a backslash and a quote.
const std::array<bool, 256>& JsonItself() {
  static const auto kTable = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[static_cast<std::size_t>(b)] =
          JsonUtf8(static_cast<uint8_t>(b)) == std::string(1, static_cast<char>(b));
    return t;
  }();
  return kTable;
}

// Takes UTF-8, unlike JsonUtf8, and adds to what `out` already holds. Damaged input never fails;
// it is replaced.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      if (b == '"' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else if (b < 0x20 || b == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(b));
        out += buf;
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // The longest valid UTF-8 character here, or one byte as U+FFFD.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // A sequence cut off by the end of the text fails the length test and advances one byte at a
    // time: a final E2 82 gives two U+FFFD.
    if (i + n <= text.size() && runtime::DecodeUtf8(text.substr(i, n))) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      runtime::AppendUtf8(out, U'\uFFFD');
      ++i;
    }
  }
  out += '"';
}

namespace {

// The CP437 byte of each character the PC shows, the most of what a name
// holds, found without a search; 0 for any other character, whose byte (a
// look-alike's, or none) UnicodeToCp437 finds.
constexpr char32_t kGlyphsBelow = 0x2670;  // the last glyph is U+266B
// Byte 0 is left out because 0 marks a character without an entry. A byte is entered only if its
// character converts back to that byte, so the table and UnicodeToCp437 agree.
const std::array<uint8_t, kGlyphsBelow>& Cp437Glyphs() {
  static const auto kTable = [] {
    std::array<uint8_t, kGlyphsBelow> t{};
    for (int b = 1; b < 256; ++b) {
      const char32_t cp = runtime::Cp437ToUnicode(static_cast<uint8_t>(b));
      if (cp < kGlyphsBelow && runtime::UnicodeToCp437(cp) == b) t[cp] = static_cast<uint8_t>(b);
    }
    return t;
  }();
  return kTable;
}

}  // namespace

// An empty name is valid and gives empty bytes. After a failure `out` may hold the part converted
// so far, so it counts only when the result is true.
bool NameFromText(std::string_view utf8, std::string& out, std::string& why) {
  out.clear();
  // Printable ASCII is the same bytes in CP437.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    out.assign(utf8);
    return true;
  }
  // Must come before the loop below, which reads the following bytes of each character without
  // checking the end.
  if (runtime::Utf8Prefix(utf8) != utf8.size()) {
    why = "the name is not UTF-8";
    return false;
  }
  const std::array<uint8_t, kGlyphsBelow>& glyphs = Cp437Glyphs();
  for (std::size_t i = 0; i < utf8.size();) {
    // Valid UTF-8: the lead byte says the length.
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const std::size_t more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The shift leaves the lead byte's payload bits. For E2 99 AB `more` is 2 and the mask 0x0F:
    // 2, then 0x99, then 0x266B.
    char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
    for (std::size_t k = 1; k <= more; ++k)
      ch = ch << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += 1 + more;
    // Tested before the table, where 0 would mean that there is no entry. Both U+0000 and kCsvNul
    // give the zero byte.
    if (ch == 0 || ch == kCsvNul) {
      out += '\0';
      continue;
    }
    if (ch < kGlyphsBelow && glyphs[ch] != 0) {
      out += static_cast<char>(glyphs[ch]);
      continue;
    }
    if (const std::optional<uint8_t> b = runtime::UnicodeToCp437(ch)) {
      out += static_cast<char>(*b);
      continue;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(ch));
    why = ch < 0x20 || ch == 0x7F ? std::string("a control character (") + hex + ") in a name"
                                  : std::string("CP437 has no ") + hex + " in a name";
    return false;
  }
  return true;
}

std::optional<std::string> NameFromText(std::string_view utf8, std::string& why) {
  std::string out;
  if (!NameFromText(utf8, out, why)) return std::nullopt;
  return out;
}

Value ValueOf(const Potions_Info& r, const FieldLayout& d) {
  Value v;
  if (d.kind == Kind::Str)
    v.str = r.Str(d.fld);
  else
    v.num = r.Num(d.fld);
  return v;
}

// A number must already fit in 32 bits, as the cast does not check it. A string longer than the
// field is cut by SetStr.
void SetValue(Potions_Info& r, const FieldLayout& d, const Value& v) {
  if (d.kind == Kind::Str)
    r.SetStr(d.fld, v.str);
  else
    r.SetNum(d.fld, static_cast<int32_t>(v.num));
}

// With duplicate keys the first one wins, since the parser keeps them all in order. The pointer
// lasts only while `members` is unchanged.
const Json* Json::Member(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

namespace {

// Each method reads at pos_ and moves it past what it took. Position and reason belong to the
// caller, who sees where a failed parse stopped.
class Parser {
 public:
  Parser(std::string_view s, std::size_t& pos, std::string& why) : s_(s), pos_(pos), why_(why) {}

  // The outermost value has depth 0, so sixteen arrays around a number pass and seventeen fail.
  // This bounds the recursion.
  std::optional<Json> Value(int depth) {
    // Nothing here nests deeper than an object of objects.
    if (depth > 16) return Fail("nested too deeply");
    Skip();
    if (pos_ >= s_.size()) return Fail("the text ends where a value should be");
    const char c = s_[pos_];
    Json j;
    if (c == '{') {
      j.type = Json::Type::Object;
      ++pos_;
      Skip();
      // The empty object is accepted only here: after a comma a key is required, so {"a":1,}
      // fails.
      if (Eat('}')) return j;
      for (;;) {
        Skip();
        std::string key;
        if (!String(key)) return std::nullopt;
        Skip();
        if (!Eat(':')) return Fail("':' expected");
        std::optional<Json> v = Value(depth + 1);
        if (!v) return std::nullopt;
        j.members.push_back({std::move(key), std::move(*v)});
        Skip();
        if (Eat('}')) return j;
        if (!Eat(',')) return Fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      j.type = Json::Type::Array;
      ++pos_;
      Skip();
      if (Eat(']')) return j;
      for (;;) {
        std::optional<Json> v = Value(depth + 1);
        if (!v) return std::nullopt;
        j.items.push_back(std::move(*v));
        Skip();
        if (Eat(']')) return j;
        if (!Eat(',')) return Fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      j.type = Json::Type::String;
      if (!String(j.text)) return std::nullopt;
      return j;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      j.type = Json::Type::Number;
      const std::size_t start = pos_;
      if (s_[pos_] == '-') ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      // Refused rather than cut short: 1.5 must not be read as 1 with ".5" left over.
      if (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E'))
        return Fail("a whole number expected");
      // A lone '-' fails here as well, since from_chars finds no digits.
      const auto res = std::from_chars(s_.data() + start, s_.data() + pos_, j.number);
      if (res.ec != std::errc() || res.ptr != s_.data() + pos_)
        return Fail("a number out of range");
      return j;
    }
    for (const auto& [word, type, value] :
         {std::tuple{"true", Json::Type::Bool, true}, std::tuple{"false", Json::Type::Bool, false},
          std::tuple{"null", Json::Type::Null, false}}) {
      const std::string_view w = word;
      if (s_.substr(pos_, w.size()) == w) {
        pos_ += w.size();
        j.type = type;
        j.boolean = value;
        return j;
      }
    }
    return Fail("unexpected character");
  }

 private:
  // Bytes are counted from 1. The nullopt suits Value; the bool methods discard it with ", false".
  std::nullopt_t Fail(const char* what) {
    why_ = std::string(what) + " at byte " + std::to_string(pos_ + 1);
    return std::nullopt;
  }
  void Skip() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  bool Eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Hex4(uint32_t& out) {
    if (pos_ + 4 > s_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = runtime::HexDigit(s_[pos_++]);
      if (d < 0) return false;
      out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
  }
  // `out` must come in empty, as the UTF-8 check at the closing quote covers all of it.
  bool String(std::string& out) {
    if (!Eat('"')) return Fail("'\"' expected"), false;
    const std::size_t start = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        // The characters themselves must be UTF-8.
        if (runtime::Utf8Prefix(out) != out.size())
          return Fail("a string that is not UTF-8"), false;
        return true;
      }
      if (static_cast<uint8_t>(c) < 0x20) return Fail("a control character in a string"), false;
      if (c != '\\') {
        // The run of plain characters, taken at once.
        std::size_t end = pos_ + 1;
        while (end < s_.size() && s_[end] != '"' && s_[end] != '\\' &&
               static_cast<uint8_t>(s_[end]) >= 0x20)
          ++end;
        out.append(s_.data() + pos_, end - pos_);
        pos_ = end;
        continue;
      }
      ++pos_;
      // A backslash as the last byte is reported as a missing closing quote.
      if (pos_ >= s_.size()) break;
      const char e = s_[pos_++];
      // The one-letter escapes and what each stands for.
      static constexpr std::string_view kEscapes = "\"\\/bfnrt";
      static constexpr std::string_view kMeans = "\"\\/\b\f\n\r\t";
      // The two strings run in step: 'n' is at index 5 in kEscapes, and index 5 in kMeans is the
      // newline.
      if (const std::size_t k = kEscapes.find(e); k != std::string_view::npos) {
        out += kMeans[k];
        continue;
      }
      switch (e) {
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return Fail("a bad \\u escape"), false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo = 0;
            if (!Eat('\\') || !Eat('u') || !Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF)
              return Fail("a lone surrogate"), false;
            // A high and a low surrogate make one character: D83C and DFB5 give 0x10000 + 0xF000 +
            // 0x3B5 = U+1F3B5.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("a lone surrogate"), false;
          }
          runtime::AppendUtf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return Fail("a bad escape"), false;
      }
    }
    // Back to just after the opening quote, so the message points at the string left open and not
    // at the end of the text.
    pos_ = start;
    return Fail("a string without its closing quote"), false;
  }

  std::string_view s_;
  std::size_t& pos_;
  std::string& why_;
};

}  // namespace

// Parses one value from `pos` and leaves `pos` right after it. What follows is not looked at, so a
// caller can read on from there or must itself check that nothing is left.
std::optional<Json> ParseJson(std::string_view text, std::size_t& pos, std::string& why) {
  return Parser(text, pos, why).Value(0);
}

// Checks the type only, with no conversion between strings and numbers; a number is passed on as
// read, without comparing it with the field's range.
std::optional<Value> FieldValueFromJson(const FieldLayout& d, const Json& j, std::string& why) {
  Value v;
  if (d.kind == Kind::Str) {
    if (j.type != Json::Type::String) {
      why = std::string(d.name) + " takes a string";
      return std::nullopt;
    }
    std::optional<std::string> bytes = NameFromText(j.text, why);
    if (!bytes) {
      // NameFromText has put its reason in `why`; the field's name goes in front of it.
      why = std::string(d.name) + ": " + why;
      return std::nullopt;
    }
    v.str = std::move(*bytes);
    return v;
  }
  if (j.type != Json::Type::Number) {
    why = std::string(d.name) + " takes a whole number";
    return std::nullopt;
  }
  v.num = j.number;
  return v;
}

}  // namespace playerdb
