// Strict readers of what vaskdb writes for other programs, for the fuzz
// targets to hold its output to: JSON (RFC 8259), CSV (RFC 4180, CRLF) and
// an ANSI bulletin (CP437 text, SGR codes, CRLF). Each says what is wrong
// and where, or gives back what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Holds three independent parsers that take the whole text as a view and return its content, or
// nothing with a message naming what was wrong. JsonReader descends recursively: Parse starts
// Value, which picks a reader by the first byte, and Object and Array call Value again one level
// deeper, building a tree of Json nodes. Its methods share one position and one error text, so
// each must leave the position just past what it read. ParseCsv and ParseAnsi are single passes
// with local state. On success the caller's error string is left untouched.
struct Json {
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::string text;               // a number as written; a string decoded to UTF-8
  std::vector<Json> items;        // an array's, or an object's values
  std::vector<std::string> keys;  // an object's, in their order

  // Relies on keys and items running in parallel. A repeated key is kept by the reader, and the
  // first one wins here. Any node that is not an object has no keys and gives nullptr. The pointer
  // is into items, so it lasts only as long as this node stays unchanged.
  const Json* Member(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &items[i];
    return nullptr;
  }
};

// A method returning false has recorded its reason through Fail, except Digits, whose callers name
// the missing part themselves.
class JsonReader {
 public:
  // The one value `s` holds, with white space around it allowed; nothing
  // and `error` set when `s` is not JSON.
  static std::optional<Json> Parse(std::string_view s, std::string& error) {
    JsonReader r(s);
    Json v;
    if (!r.Value(v, 0)) {
      error = r.error_;
      return std::nullopt;
    }
    // Value skips the space before itself but not after. Without the check that follows, "1 2"
    // would pass as the number 1.
    r.Space();
    if (r.pos_ != s.size()) {
      error = "text after the value at byte " + std::to_string(r.pos_);
      return std::nullopt;
    }
    return v;
  }

 private:
  explicit JsonReader(std::string_view s) : s_(s) {}

  // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 arrays can nest
  // when the innermost is empty; one more level, even a number inside it, is refused.
  static constexpr int kMaxDepth = 64;

  // Keeps only the first message, so callers further out cannot overwrite it. Returning false lets
  // a caller report and leave in one statement.
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at byte " + std::to_string(pos_);
    return false;
  }
  // False at the end of the text, so callers need no bounds check of their own.
  bool At(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  void Space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  bool Word(std::string_view w) {
    // substr clamps at the end, so a cut "tru" compares unequal instead of reading past it. In
    // "truex" the literal is accepted and the x is refused by whoever reads next.
    if (s_.substr(pos_, w.size()) != w) return Fail("a bad literal");
    pos_ += w.size();
    return true;
  }

  bool Value(Json& v, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    Space();
    if (pos_ >= s_.size()) return Fail("a missing value");
    switch (s_[pos_]) {
      case '{':
        v.kind = Json::Kind::Object;
        return Object(v, depth);
      case '[':
        v.kind = Json::Kind::Array;
        return Array(v, depth);
      case '"':
        v.kind = Json::Kind::String;
        return String(v.text);
      case 't':
        v.kind = Json::Kind::Bool, v.text = "true";
        return Word("true");
      case 'f':
        v.kind = Json::Kind::Bool, v.text = "false";
        return Word("false");
      case 'n':
        v.kind = Json::Kind::Null;
        return Word("null");
      // Any other byte lands here too; Number reports it as "no value" if it cannot start a
      // number.
      default:
        v.kind = Json::Kind::Number;
        return Number(v.text);
    }
  }

  bool Object(Json& v, int depth) {
    ++pos_;  // {
    Space();
    // The empty object is accepted only here, before the loop. After a comma a key must follow, so
    // {"a":1,} fails.
    if (At('}')) return ++pos_, true;
    for (;;) {
      Space();
      if (!At('"')) return Fail("a member without a string key");
      std::string key;
      if (!String(key)) return false;
      Space();
      if (!At(':')) return Fail("a key without ':'");
      ++pos_;
      Json member;
      if (!Value(member, depth + 1)) return false;
      // Both are pushed only once the value has been read, which keeps keys and items the same
      // length.
      v.keys.push_back(std::move(key));
      v.items.push_back(std::move(member));
      Space();
      if (At(',')) {
        ++pos_;
        continue;
      }
      if (At('}')) return ++pos_, true;
      return Fail("an object not closed");
    }
  }

  bool Array(Json& v, int depth) {
    ++pos_;  // [
    Space();
    if (At(']')) return ++pos_, true;
    for (;;) {
      Json item;
      // For [1,] this call meets the ']' and fails with "no value", which is how a trailing comma
      // is refused.
      if (!Value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      Space();
      if (At(',')) {
        ++pos_;
        continue;
      }
      if (At(']')) return ++pos_, true;
      return Fail("an array not closed");
    }
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which String ensures. For example
  // 0x20AC takes the three-byte branch and gives E2 82 AC.
  static void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Starts on the first digit and ends past the fourth: "00e9" gives 14 * 16 + 9 = 233.
  bool Hex4(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (pos_ >= s_.size()) return Fail("a cut \\u escape");
      const char c = s_[pos_];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return Fail("a bad \\u escape");
      out = out * 16 + static_cast<uint32_t>(d);
    }
    return true;
  }

  // One UTF-8 character, strictly: no overlong form, no surrogate.
  bool Utf8(std::string& out) {
    // The caller has checked that a byte of 0x80 or more stands here. C0 and C1 could only start
    // overlong forms, and F5 and up only values past 0x10FFFF, so neither is a valid start.
    const auto b0 = static_cast<uint8_t>(s_[pos_]);
    int extra;
    uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF)
      extra = 1, cp = b0 & 0x1Fu;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
      extra = 2, cp = b0 & 0x0Fu;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
      extra = 3, cp = b0 & 0x07u;
    else
      return Fail("a byte that starts no UTF-8 character");
    // The count left includes the lead byte, so it must exceed extra: E2 82 at the end has 2 left
    // with extra 2, and is cut.
    if (s_.size() - pos_ <= static_cast<std::size_t>(extra)) return Fail("a cut UTF-8 character");
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<uint8_t>(s_[pos_ + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return Fail("a bad UTF-8 continuation");
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // The smallest value that needs each length, indexed by extra. E0 80 AF decodes to 0x2F, below
    // 0x800, so it is overlong; ED A0 80 decodes to the surrogate 0xD800.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return Fail("an overlong or out-of-range UTF-8 character");
    out.append(s_.substr(pos_, 1 + static_cast<std::size_t>(extra)));
    pos_ += 1 + static_cast<std::size_t>(extra);
    return true;
  }

  bool String(std::string& out) {
    ++pos_;  // "
    for (;;) {
      if (pos_ >= s_.size()) return Fail("a string not closed");
      // Unsigned, so that bytes from 0x80 up don't compare as negative and get taken for control
      // characters.
      const auto c = static_cast<uint8_t>(s_[pos_]);
      if (c == '"') return ++pos_, true;
      if (c < 0x20) return Fail("a raw control character in a string");
      if (c >= 0x80) {
        if (!Utf8(out)) return false;
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      // Steps over the backslash, and the next line over the escape letter, so Hex4 begins right
      // at its digits.
      if (++pos_ >= s_.size()) return Fail("a cut escape");
      const char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo;
            if (s_.substr(pos_, 2) != "\\u") return Fail("a lone high surrogate");
            pos_ += 2;
            if (!Hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return Fail("a high surrogate without its low one");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          PutUtf8(out, cp);
          break;
        }
        default:
          return Fail("an unknown escape");
      }
    }
  }

  bool Digits() {
    const std::size_t from = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > from;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(std::string& out) {
    const std::size_t from = pos_;
    if (At('-')) ++pos_;
    // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is refused by
    // the caller.
    if (At('0')) {
      ++pos_;
    } else if (pos_ < s_.size() && s_[pos_] >= '1' && s_[pos_] <= '9') {
      Digits();
    } else {
      return Fail("no value");
    }
    if (At('.')) {
      ++pos_;
      if (!Digits()) return Fail("a fraction without digits");
    }
    if (At('e') || At('E')) {
      ++pos_;
      if (At('+') || At('-')) ++pos_;
      if (!Digits()) return Fail("an exponent without digits");
    }
    // The number stays as text, so nothing is rounded and no exponent is too large.
    out.assign(s_.substr(from, pos_ - from));
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string error_;
};

// RFC 4180 with CRLF row ends: every row ended by CRLF, a field quoted
// when it holds a comma, a quote, CR or LF, a quote inside doubled. The
// rows and their fields, unquoted; nothing and `error` set otherwise.
inline std::optional<std::vector<std::vector<std::string>>> ParseCsv(std::string_view s,
                                                                     std::string& error) {
  std::vector<std::vector<std::string>> rows;
  std::size_t i = 0;
  // Captures i by reference, so the message gives the position at the moment of failure.
  auto fail = [&](const std::string& what) {
    error = what + " at byte " + std::to_string(i);
    return std::nullopt;
  };
  // Empty input gives no rows, while a lone CRLF gives one row with one empty field.
  while (i < s.size()) {
    std::vector<std::string> row;
    for (;;) {
      std::string field;
      if (i < s.size() && s[i] == '"') {
        ++i;
        for (;;) {
          if (i >= s.size()) return fail("a quoted field not closed");
          // A doubled quote stands for one and the field goes on; a single quote closes it. Thus
          // "a""b" reads as a"b, and commas or line ends inside are plain data.
          if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += s[i++];
        }
      } else {
        // Also stops at a lone CR or LF, which then fails the CRLF test below.
        while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
          if (s[i] == '"') return fail("a quote in an unquoted field");
          field += s[i++];
        }
      }
      row.push_back(std::move(field));
      // A comma always promises another field, so "a," before CRLF gives two fields, the second
      // empty.
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (s.substr(i, 2) == "\r\n") {
        i += 2;
        break;
      }
      return fail(i >= s.size() ? std::string("a row without CRLF at the end")
                                : std::string("a field followed by neither ',' nor CRLF"));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// An ANSI bulletin: lines ended by CR LF; no control byte but the ESC of
// an SGR code (ESC '[' digits and ';' 'm') and the CR LF. The lines, with
// their SGR codes; nothing and `error` set otherwise.
inline std::optional<std::vector<std::string>> ParseAnsi(std::string_view s, std::string& error) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c == 0x1B) {
      std::size_t j = i + 1;
      if (j >= s.size() || s[j] != '[') {
        error = "an ESC that starts no SGR code at byte " + std::to_string(i);
        return std::nullopt;
      }
      // The parameters may be empty, so ESC[m passes; ESC[2J stops at the J and is refused.
      ++j;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
      if (j >= s.size() || s[j] != 'm') {
        error = "an escape sequence other than SGR at byte " + std::to_string(i);
        return std::nullopt;
      }
      line.append(s.substr(i, j + 1 - i));
      // Leaves i on the 'm'; the loop's own increment steps past it.
      i = j;
      continue;
    }
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified content, so it is emptied before the next line.
      line.clear();
      ++i;
      continue;
    }
    // A CR without LF and a lone LF or tab end up here. Bytes from 0x80 up pass as text.
    if (c < 0x20 || c == 0x7F) {
      error = "control byte " + std::to_string(c) + " at byte " + std::to_string(i);
      return std::nullopt;
    }
    line += static_cast<char>(c);
  }
  // Even a lone colour code after the last CR LF counts as an unfinished line. Empty input gives
  // no lines.
  if (!line.empty()) {
    error = "a last line without CR LF";
    return std::nullopt;
  }
  return lines;
}

}  // namespace fuzz
