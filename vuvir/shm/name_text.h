// Names that travel through the segment: fixed 40-byte NUL-terminated UTF-8.
//
// One rule for the text of a name, applied wherever a name enters an
// instance or a tool: a rename, a host's track name, a restored state, and a
// row read from another instance's slot. A name is
// - well-formed UTF-8 (no overlong forms, no surrogates U+D800-U+DFFF,
//   nothing above U+10FFFF, no lead bytes C0, C1 or F5-FF, no stray or
//   missing continuation bytes): a font renderer stops at anything else;
// - free of these control characters, so that it stays one line of plain
//   text in the panel and in a terminal: C0 U+0000-U+001F, DEL U+007F,
//   C1 U+0080-U+009F (U+009B is a terminal's CSI), the line and paragraph
//   separators U+2028-U+2029, and the bidirectional embeddings, overrides
//   and isolates U+202A-U+202E and U+2066-U+2069 (which would reorder what
//   is shown after the name).
// validName tells whether a text keeps the rule (a rename that breaks it is
// refused); cleanName makes any bytes keep it: a control character is
// dropped, as the rename field drops it, and each malformed sequence becomes
// U+FFFD, so damage shows instead of vanishing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

// Copies `src` into `dst`, cut to at most 39 bytes and NUL-padded. The cut
// counts bytes, so it may fall inside a multi-byte character (a rename cut
// so is then refused as invalid text). A null `src` gives an empty name.
void cutName(const char* src, char (&dst)[kNameBytes]) noexcept;

// The same, cut at the last UTF-8 character boundary at or below 39 bytes,
// so valid text stays valid: the name an instance publishes.
void cutNameWhole(const char* src, char (&dst)[kNameBytes]) noexcept;

// True when the text ends with a NUL inside the 40 bytes and keeps the rule
// above up to it (a character cut by the NUL is malformed).
bool validName(const char (&text)[kNameBytes]) noexcept;

// The first `n` bytes of `src` (up to a NUL among them) made to keep the
// rule, cut to at most 39 bytes at a character boundary, NUL-padded.
void cleanName(const char* src, std::size_t n, char (&dst)[kNameBytes]) noexcept;

// The same without a length limit, for a host's track name.
std::string cleanName(std::string_view src);

}  // namespace vuvir::shm
