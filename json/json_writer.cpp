#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "json/escapes.h"

namespace json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendEscaped(std::string& out, unsigned char c) {
  for (const ShortEscape& e : kShortEscapes) {
    if (c == static_cast<unsigned char>(e.c)) {
      out += '\\';
      out += e.letter;
      return;
    }
  }
  if (c < 0x20 || c == 0x7F) {  // DEL is legal JSON, but no use on a terminal
    char b[8];
    std::snprintf(b, sizeof b, "\\u%04x", c);
    out += b;
  } else {
    out += static_cast<char>(c);
  }
}

// Length of the well-formed UTF-8 sequence that lead byte `c` starts, and the
// range its second byte must lie in (which excludes overlong forms,
// surrogates and code points above U+10FFFF); 0 when `c` starts none.
int sequenceLength(unsigned char c, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c == 0xE0) {
    lo = 0xA0;
    return 3;
  }
  if (c == 0xED) {
    hi = 0x9F;
    return 3;
  }
  if (c >= 0xE1 && c <= 0xEF) return 3;
  if (c == 0xF0) {
    lo = 0x90;
    return 4;
  }
  if (c == 0xF4) {
    hi = 0x8F;
    return 4;
  }
  if (c >= 0xF1 && c <= 0xF3) return 4;
  return 0;
}

template <typename F>
void appendFloating(std::string& out, F v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      appendEscaped(out, c);
      ++i;
      continue;
    }
    unsigned char lo, hi;
    const int len = sequenceLength(c, lo, hi);
    // One U+FFFD for a bad lead byte, or for the longest start of a sequence
    // that breaks off (a name cut inside a character, a stray byte).
    std::size_t j = 1;
    for (; len > 0 && j < static_cast<std::size_t>(len) && i + j < s.size(); ++j) {
      const auto b = static_cast<unsigned char>(s[i + j]);
      if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) break;
    }
    if (len > 0 && j == static_cast<std::size_t>(len)) {
      out.append(s.substr(i, j));
    } else {
      out += kReplacement;
    }
    i += j;
  }
  out += '"';
}

void appendNumber(std::string& out, double v) { appendFloating(out, v); }
void appendNumber(std::string& out, float v) { appendFloating(out, v); }

void Writer::newline(std::size_t depth) {
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& l = levels_.back();
  if (!l.empty) out_ += l.lines ? "," : ", ";
  if (l.lines) newline(levels_.size());
  l.empty = false;
}

void Writer::open(char bracket, Wrap wrap) {
  beforeValue();
  out_ += bracket;
  levels_.push_back({wrap == Wrap::Lines, true});
}

void Writer::close(char bracket) {
  if (levels_.empty()) return;
  const Level l = levels_.back();
  levels_.pop_back();
  if (l.lines && !l.empty) newline(levels_.size());
  out_ += bracket;
}

void Writer::key(std::string_view name) {
  beforeValue();
  appendString(out_, name);
  out_ += ": ";
  afterKey_ = true;
}

void Writer::string(std::string_view s) {
  beforeValue();
  appendString(out_, s);
}

void Writer::number(double v) {
  beforeValue();
  appendNumber(out_, v);
}

void Writer::number(float v) {
  beforeValue();
  appendNumber(out_, v);
}

void Writer::integer(long long v) {
  beforeValue();
  out_ += std::to_string(v);
}

void Writer::unsignedInteger(unsigned long long v) {
  beforeValue();
  out_ += std::to_string(v);
}

void Writer::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

}  // namespace json
