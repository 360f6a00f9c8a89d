// Names that travel through the segment: fixed 40-byte NUL-terminated UTF-8.
#pragma once

#include <cstddef>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

// Copies `src` into `dst`, cut to at most 39 bytes and NUL-padded. The cut
// counts bytes, so it may fall inside a multi-byte character (a rename cut
// so is then refused as invalid text). A null `src` gives an empty name.
void cutName(const char* src, char (&dst)[kNameBytes]) noexcept;

// The same, cut at the last UTF-8 character boundary at or below 39 bytes,
// so valid text stays valid: the name an instance publishes.
void cutNameWhole(const char* src, char (&dst)[kNameBytes]) noexcept;

// True when the text ends with a NUL inside the 40 bytes, has no byte below
// 0x20 and no 0x7F, and every byte from 0x80 up belongs to a complete UTF-8
// sequence (lead 110xxxxx, 1110xxxx or 11110xxx followed by 1, 2 or 3
// continuation bytes 10xxxxxx) that lies before the NUL.
bool validName(const char (&text)[kNameBytes]) noexcept;

}  // namespace vuvir::shm
