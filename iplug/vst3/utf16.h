// UTF-8 <-> UTF-16 for the fixed-size string fields of the interface.
#pragma once

#include <string>
#include <string_view>

#include "base.h"

namespace vst3 {

// Converts up to `maxUnits` UTF-16 units (stopping at a NUL) to UTF-8. Broken
// surrogates become U+FFFD.
inline std::string toUtf8(const char16* s, std::size_t maxUnits) {
  std::string out;
  if (!s) return out;
  auto put = [&out](char32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < maxUnits && s[i]; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 < maxUnits && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c < 0xE000) {
      c = 0xFFFD;
    }
    put(c);
  }
  return out;
}

// Writes `s` as UTF-16 into `dst` of `units` entries, always NUL-terminated;
// text that does not fit is cut at a whole code point. Invalid UTF-8 bytes
// become U+FFFD.
inline void toUtf16(std::string_view s, char16* dst, std::size_t units) {
  if (!dst || units == 0) return;
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b >> 5) == 6 || (b >> 4) == 14 || (b >> 3) == 30) {
      len = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
      c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      bool ok = i + len <= s.size();
      for (std::size_t k = 1; ok && k < len; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t >> 6) != 2) ok = false;
        else c = (c << 6) | (t & 0x3F);
      }
      if (!ok) { c = 0xFFFD; len = 1; }
    }
    i += len;
    if (c >= 0x10000) {
      if (n + 2 >= units) break;
      c -= 0x10000;
      dst[n++] = char16(0xD800 + (c >> 10));
      dst[n++] = char16(0xDC00 + (c & 0x3FF));
    } else {
      if (n + 1 >= units) break;
      dst[n++] = char16(c);
    }
  }
  dst[n] = 0;
}

inline std::u16string toUtf16(std::string_view s) {
  std::u16string out(s.size() * 2 + 2, u'\0');
  toUtf16(s, out.data(), out.size());
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// Copies a C string into a fixed char array, always NUL-terminated.
template <std::size_t N>
inline void copyString(char (&dst)[N], std::string_view s) {
  std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

}  // namespace vst3
