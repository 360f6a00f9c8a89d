// The inline text field that renames a track: its value (duzo::NameEdit) and
// the editing operations on it, all on UTF-8 byte offsets that always sit on
// character boundaries. Standard library only; no drawing, no window.
//
// Guarantees kept by every operation here, whatever the input:
// - the text is valid UTF-8 without bytes below 0x20 or 0x7F, so it can go
//   into a registry name as it is;
// - a character is inserted whole or not at all (no cut inside a character);
// - caret and anchor stay within 0..length and on character boundaries.
//
// How the editor uses it (while a rename is open):
//   text event         -> neInsert(field, event text, kNameEditLimit)
//   Backspace, Delete  -> neBackspace / neDelete
//   Left, Right        -> neLeft / neRight (shift held?)
//   Home, End          -> neHome / neEnd (shift held?)
//   Control+A          -> neSelectAll
//   opening on a name  -> neOpen (selects the whole name)
//   closing            -> neClear
// Return and Escape close the field; that is the editor's business.
#pragma once

#include <cstdint>
#include <string>

namespace duzo {

// The longest text in bytes: with its terminating NUL it fills a 40-byte
// registry name.
inline constexpr int kNameEditLimit = 39;

struct NameEdit {
  bool active = false;   // the field is open
  std::string text;      // UTF-8, at most kNameEditLimit bytes
  std::int32_t caret = 0;   // byte offset, on a character boundary
  std::int32_t anchor = 0;  // other end of the selection; none when equal to caret
};

// Opens the field on a name: active, the text is `name` made safe (see
// neSanitize) and cut to `limit` bytes at a character boundary, and the whole
// text is selected (caret at the end, anchor at 0), so typing replaces it.
void neOpen(NameEdit& e, const std::string& name, int limit = kNameEditLimit);

// Closes the field: inactive, empty, caret and anchor 0.
void neClear(NameEdit& e);

// Inserts typed or pasted text at the caret, replacing the selection. Bytes
// below 0x20 and 0x7F are dropped, and so is every byte that is not part of a
// complete, well-formed UTF-8 sequence; multi-byte characters go in whole.
// When the result would be longer than `limit` bytes nothing changes (a
// character that does not fit whole is refused). True when text was inserted;
// false for null or empty text, nothing left after filtering, or no room.
bool neInsert(NameEdit& e, const char* typed, int limit = kNameEditLimit);

// Editing keys. With a selection Backspace and Delete remove it; without one
// they remove the character before / after the caret. Left and Right without
// Shift collapse a selection to its start / end, else move one character;
// Home and End go to 0 / the length. With Shift the anchor stays, which
// extends the selection; without it the anchor follows the caret.
void neBackspace(NameEdit& e);
void neDelete(NameEdit& e);
void neLeft(NameEdit& e, bool shift);
void neRight(NameEdit& e, bool shift);
void neHome(NameEdit& e, bool shift);
void neEnd(NameEdit& e, bool shift);
void neSelectAll(NameEdit& e);

// Character boundaries: a byte offset that is 0, the length, or holds a byte
// that is not a continuation byte (10xxxxxx). The previous boundary of p is
// the largest boundary below p (0 when none); the next is the smallest above
// p (the length when none).
bool neIsBoundary(const std::string& s, int p);
int nePrevBoundary(const std::string& s, int p);
int neNextBoundary(const std::string& s, int p);

// The text without bytes below 0x20, 0x7F and malformed UTF-8 (lone or
// misplaced continuation bytes, truncated or overlong sequences, surrogates,
// code points above U+10FFFF), cut to at most `limit` bytes at a character
// boundary. A name read from another process may hold any of these.
std::string neSanitize(const std::string& s, int limit = kNameEditLimit);

// The text without the spaces and tabs at its start and end; only blanks
// gives the empty string. Line breaks, no-break spaces and everything else
// stay.
std::string neTrim(const std::string& s);

}  // namespace duzo

namespace liui {

// Whether a rename from `before` to `after` changes the name: both are
// trimmed (duzo::neTrim) and compared byte for byte, so surrounding blanks
// never count and letter case does.
bool renameChangesAnything(const std::string& before, const std::string& after);

}  // namespace liui
