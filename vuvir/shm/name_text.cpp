#include "vuvir/shm/name_text.h"

#include <cstdint>
#include <cstring>

namespace vuvir::shm {

namespace {

// The character at p (n > 0 bytes available): its length in bytes with its
// code point in `cp`, or, when malformed, minus the length of the longest
// start of a well-formed sequence found there (at least 1), which is
// replaced as one.
int decode(const unsigned char* p, std::size_t n, uint32_t& cp) noexcept {
  const unsigned char b = p[0];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0Fu;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07u;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return -1;  // a continuation byte, C0/C1 (overlong) or F5..FF
  }
  for (int i = 1; i < len; ++i) {
    const unsigned char c = static_cast<std::size_t>(i) < n ? p[i] : 0;
    const bool fits = i == 1 ? (c >= lo && c <= hi) : (c & 0xC0) == 0x80;
    if (!fits) return -i;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  return len;
}

// The control characters a name never holds (see name_text.h).
bool controlCharacter(uint32_t cp) noexcept {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Feeds the cleaned text of src[0..n) (up to a NUL) to `put(bytes, len,
// divisible)` until it returns false: a run of printable ASCII at once
// (divisible: any start of it is whole characters), else one character.
template <typename Put>
void clean(const char* src, std::size_t n, Put put) {
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  std::size_t i = 0;
  while (i < n && p[i] != 0) {
    std::size_t run = i;
    while (run < n && p[run] >= 0x20 && p[run] < 0x7F) ++run;
    if (run > i) {
      if (!put(src + i, run - i, true)) return;
      i = run;
      continue;
    }
    uint32_t cp = 0;
    const int len = decode(p + i, n - i, cp);
    if (len < 0) {
      if (!put(kReplacement, std::size_t{3}, false)) return;
      i += static_cast<std::size_t>(-len);
      continue;
    }
    if (!controlCharacter(cp) && !put(src + i, static_cast<std::size_t>(len), false)) return;
    i += static_cast<std::size_t>(len);
  }
}

}  // namespace

void cutName(const char* src, char (&dst)[kNameBytes]) noexcept {
  std::memset(dst, 0, kNameBytes);
  if (!src) return;
  std::memcpy(dst, src, strnlen(src, kNameBytes - 1));
}

void cutNameWhole(const char* src, char (&dst)[kNameBytes]) noexcept {
  std::memset(dst, 0, kNameBytes);
  if (!src) return;
  std::size_t n = strnlen(src, kNameBytes - 1);
  // When the first byte left out continues a character, that whole character
  // is left out.
  while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dst, src, n);
}

bool validName(const char (&text)[kNameBytes]) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < kNameBytes) {
    if (p[i] == 0) return true;
    uint32_t cp = 0;
    const int len = decode(p + i, kNameBytes - i, cp);
    if (len < 0 || controlCharacter(cp)) return false;
    i += static_cast<std::size_t>(len);
  }
  return false;  // no NUL inside the 40 bytes
}

void cleanName(const char* src, std::size_t n, char (&dst)[kNameBytes]) noexcept {
  std::memset(dst, 0, kNameBytes);
  if (!src) return;
  std::size_t used = 0;
  clean(src, n, [&](const char* bytes, std::size_t len, bool divisible) {
    const std::size_t room = kNameBytes - 1 - used;
    const std::size_t take = len <= room ? len : (divisible ? room : 0);
    std::memcpy(dst + used, bytes, take);
    used += take;
    return take == len;
  });
}

std::string cleanName(std::string_view src) {
  std::string out;
  out.reserve(src.size());
  clean(src.data(), src.size(), [&](const char* bytes, std::size_t len, bool) {
    out.append(bytes, len);
    return true;
  });
  return out;
}

}  // namespace vuvir::shm
