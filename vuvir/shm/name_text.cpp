#include "vuvir/shm/name_text.h"

#include <cstring>

namespace vuvir::shm {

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
  std::size_t i = 0;
  while (i < kNameBytes) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return true;
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
    } else {
      return false;  // a stray continuation byte or an invalid lead
    }
    if (i + extra >= kNameBytes) return false;
    for (std::size_t j = 1; j <= extra; ++j) {
      if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return false;  // no NUL inside the 40 bytes
}

}  // namespace vuvir::shm
