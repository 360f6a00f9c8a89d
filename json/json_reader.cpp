/*
 * Turns JSON text into a tree of Value nodes by recursive descent. The parse function builds a
 * Parser whose value method picks a routine from the next character, and arrays and objects call
 * value again for their children. The routines share one cursor, pos_, and leave it just past what
 * they consumed. On failure they store a reason in err_ and return false up the chain, so the
 * cursor still marks where reading stopped. The output tree may then be partly filled.
 */
#include "json_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "json/escapes.h"

namespace json {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& t) : t_(t) {}

  bool parse(Value& v, std::string& err) {
    if (!value(v, 0)) {
      // The position is where the cursor stopped: "[1 2]" reports byte 3, where a comma or bracket
      // was expected.
      err = err_ + " at byte " + std::to_string(pos_);
      return false;
    }
    ws();
    if (pos_ != t_.size()) {
      err = "trailing text at byte " + std::to_string(pos_);
      return false;
    }
    return true;
  }

 private:
  bool fail(const char* why) {
    err_ = why;
    return false;
  }
  void ws() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  bool lit(const char* word) {
    std::size_t n = std::char_traits<char>::length(word);
    // compare clamps to the end of the text, so a cut-off word simply fails to match. It throws if
    // pos_ lies beyond the size, so callers must keep pos_ within it. The cursor moves only on a
    // full match.
    if (t_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }

  bool value(Value& v, int depth) {
    // The root has depth 0, and scalars count as well: 33 nested arrays pass if the innermost is
    // empty, but a number inside it would be at depth 33 and is refused.
    if (depth > kMaxDepth) return fail("nesting too deep");
    ws();
    if (pos_ >= t_.size()) return fail("unexpected end of text");
    char c = t_[pos_];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    if (c == '"') {
      v.kind = Value::String;
      return string(v.s);
    }
    if (lit("true")) { v.kind = Value::Bool; v.b = true; return true; }
    if (lit("false")) { v.kind = Value::Bool; v.b = false; return true; }
    if (lit("null")) { v.kind = Value::Null; return true; }
    // Whatever matched nothing above ends up here, so a stray letter is reported as "expected a
    // value".
    return number(v);
  }

  bool number(Value& v) {
    std::size_t start = pos_;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    auto digits = [&] {
      std::size_t d = pos_;
      while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
      // True only if at least one digit was consumed, which is how "1." and "1e+" are rejected.
      return pos_ > d;
    };
    if (!digits()) return fail("expected a value");
    if (pos_ < t_.size() && t_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("malformed number");
    }
    if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("malformed number");
    }
    // Only the scanned characters reach strtod, which by itself would also accept forms such as
    // "inf" or hexadecimal.
    std::string num = t_.substr(start, pos_ - start);
    v.kind = Value::Number;
    v.n = std::strtod(num.c_str(), nullptr);
    // An overflow such as 1e999 becomes infinity and is refused; a tiny number that underflows
    // stays finite and passes.
    if (!std::isfinite(v.n)) return fail("number out of range");
    return true;
  }

  // Appends one code point as one to four bytes: U+20AC becomes E2 82 AC. It has no surrogate
  // check, because string rejects lone ones and combines pairs first.
  static void putUtf8(std::string& o, std::uint32_t cp) {
    if (cp < 0x80) {
      o += static_cast<char>(cp);
    } else if (cp < 0x800) {
      o += static_cast<char>(0xC0 | (cp >> 6));
      o += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      o += static_cast<char>(0xE0 | (cp >> 12));
      o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      o += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      o += static_cast<char>(0xF0 | (cp >> 18));
      o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      o += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(std::uint32_t& out) {
    // Checking all four digits up front lets the loop read without further bounds tests.
    if (pos_ + 4 > t_.size()) return fail("malformed \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = t_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("malformed \\u escape");
    }
    return true;
  }

  bool string(std::string& o) {
    ++pos_;  // opening quote
    o.clear();
    while (true) {
      if (pos_ >= t_.size()) return fail("unterminated string");
      char c = t_[pos_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and non-ASCII
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      if (c != '\\') {
        o += c;
        continue;
      }
      if (pos_ >= t_.size()) return fail("unterminated string");
      char e = t_[pos_++];
      if (e == '/') {
        o += '/';
        continue;
      }
      bool known = false;
      for (const ShortEscape& se : kShortEscapes) {
        if (e == se.letter) {
          o += se.c;
          known = true;
        }
      }
      if (known) continue;
      if (e != 'u') return fail("unknown escape in string");
      std::uint32_t cp = 0;
      if (!hex4(cp)) return false;
      if (cp >= 0xD800 && cp < 0xDC00) {
        std::uint32_t lo = 0;
        // The tests run left to right, so lo is compared only after four digits were read. Any
        // failure here, even a bad digit, is reported as an unpaired surrogate.
        if (!lit("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return fail("unpaired surrogate");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      } else if (cp >= 0xDC00 && cp < 0xE000) {
        return fail("unpaired surrogate");
      }
      putUtf8(o, cp);
    }
  }

  bool array(Value& v, int depth) {
    ++pos_;
    v.kind = Value::Array;
    ws();
    // The empty array is accepted only here, before the loop; after a comma a value is required,
    // so "[1,]" fails.
    if (pos_ < t_.size() && t_[pos_] == ']') { ++pos_; return true; }
    while (true) {
      // The child is filled in place. The reference from back() stays valid because the nested
      // call grows the child's own vectors, not this one.
      v.items.emplace_back();
      if (!value(v.items.back(), depth + 1)) return false;
      ws();
      if (pos_ < t_.size() && t_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < t_.size() && t_[pos_] == ']') { ++pos_; return true; }
      return fail("expected ',' or ']'");
    }
  }

  bool object(Value& v, int depth) {
    ++pos_;
    v.kind = Value::Object;
    ws();
    if (pos_ < t_.size() && t_[pos_] == '}') { ++pos_; return true; }
    while (true) {
      ws();
      if (pos_ >= t_.size() || t_[pos_] != '"') return fail("expected a member name");
      std::string key;
      if (!string(key)) return false;
      ws();
      if (pos_ >= t_.size() || t_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      // Appends without looking for an equal name, so duplicates remain in order and a lookup has
      // to choose between them.
      v.members.emplace_back(std::move(key), Value{});
      if (!value(v.members.back().second, depth + 1)) return false;
      ws();
      if (pos_ < t_.size() && t_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < t_.size() && t_[pos_] == '}') { ++pos_; return true; }
      return fail("expected ',' or '}'");
    }
  }

  // A reference, not a copy: the text must outlive the parser, which holds here because the parser
  // is local to parse.
  const std::string& t_;
  std::size_t pos_ = 0;
  std::string err_;
};

}  // namespace

bool parse(const std::string& text, Value& out, std::string& error) {
  Parser p(text);
  return p.parse(out, error);
}

}  // namespace json
