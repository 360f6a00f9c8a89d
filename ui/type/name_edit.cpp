// The rename field's text operations on UTF-8 byte offsets (see name_edit.h).
#include "ui/type/name_edit.h"

#include <algorithm>
#include <cstdlib>

namespace duzo {
namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed character starting at p (n bytes available):
// 1 for a printable ASCII byte, 2..4 for a multi-byte sequence, 0 for a
// control byte, 0x7F, or anything malformed.
int charLength(const unsigned char* p, std::size_t n) {
  // Reads p[0] unchecked, so n must be at least 1; keepWellFormed calls it only while i < n.
  const unsigned char b = p[0];
  if (b < 0x80) return (b >= 0x20 && b != 0x7F) ? 1 : 0;
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // E0 9F BF would spell U+07FF, which fits in two bytes, so the second byte must start at A0.
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // continuation byte, C0/C1 (overlong) or F5..FF
  }
  // Must precede the reads of p[1] and beyond: E2 82 at the end of the input has a three-byte lead
  // but n = 2, and gives 0.
  if (n < static_cast<std::size_t>(len)) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (int i = 2; i < len; ++i) {
    if (!isContinuation(p[i])) return 0;
  }
  return len;
}

// The well-formed characters of s, in order, at most `limit` bytes (whole
// characters only).
std::string keepWellFormed(const char* s, std::size_t n, std::size_t limit) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  std::size_t i = 0;
  while (i < n) {
    const int len = charLength(p + i, n - i);
    if (len == 0) {
      // Steps over one byte only, so a good character right after a broken lead survives: E2 41
      // yields "A".
      ++i;
      continue;
    }
    // Stops at the first character that does not fit instead of trying later, shorter ones: "ab",
    // a three-byte character and "c" with limit 4 give "ab", not "abc".
    if (out.size() + static_cast<std::size_t>(len) > limit) break;
    out.append(s + i, static_cast<std::size_t>(len));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

int length(const NameEdit& e) { return static_cast<int>(e.text.size()); }

// Caret and anchor brought into 0..length and onto character boundaries, in
// case a caller set them directly.
void normalise(NameEdit& e) {
  const int n = length(e);
  auto fix = [&](std::int32_t& p) {
    // Clamping comes first; an offset inside a character then moves back to its lead byte, so 2 in
    // a lone three-byte character becomes 0.
    p = std::clamp<std::int32_t>(p, 0, n);
    if (!neIsBoundary(e.text, p)) p = nePrevBoundary(e.text, p);
  };
  fix(e.caret);
  fix(e.anchor);
}

// Removes the selection; caret and anchor at its start. False when there is none.
bool deleteSelection(NameEdit& e) {
  // Callers normalise first: the erase below needs offsets within the text and on character
  // boundaries.
  if (e.caret == e.anchor) return false;
  const int from = std::min(e.caret, e.anchor);
  const int to = std::max(e.caret, e.anchor);
  e.text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  e.caret = e.anchor = from;
  return true;
}

void moveCaret(NameEdit& e, int to, bool shift) {
  e.caret = to;
  if (!shift) e.anchor = to;
}

}  // namespace

bool neIsBoundary(const std::string& s, int p) {
  const int n = static_cast<int>(s.size());
  if (p == 0 || p == n) return true;
  if (p < 0 || p > n) return false;
  return !isContinuation(static_cast<unsigned char>(s[static_cast<std::size_t>(p)]));
}

int nePrevBoundary(const std::string& s, int p) {
  const int n = static_cast<int>(s.size());
  // Any p past the end becomes n + 1, so the search starts at n, itself a boundary, and returns
  // it.
  if (p > n + 1) p = n + 1;
  for (int q = p - 1; q > 0; --q) {
    if (neIsBoundary(s, q)) return q;
  }
  return 0;
}

int neNextBoundary(const std::string& s, int p) {
  const int n = static_cast<int>(s.size());
  if (p < -1) p = -1;
  for (int q = p + 1; q < n; ++q) {
    if (neIsBoundary(s, q)) return q;
  }
  return n;
}

std::string neSanitize(const std::string& s, int limit) {
  // A negative limit becomes 0 here; cast directly, it would turn into a huge size_t and cut
  // nothing.
  return keepWellFormed(s.data(), s.size(), static_cast<std::size_t>(std::max(limit, 0)));
}

void neOpen(NameEdit& e, const std::string& name, int limit) {
  e.active = true;
  e.text = neSanitize(name, limit);
  e.caret = length(e);
  e.anchor = 0;
}

void neClear(NameEdit& e) {
  e.active = false;
  e.text.clear();
  e.caret = 0;
  e.anchor = 0;
}

bool neInsert(NameEdit& e, const char* typed, int limit) {
  if (!typed || typed[0] == 0) return false;
  std::string tail(typed);
  // Filtering uses the input's own size as the limit, so nothing is cut here; the room check below
  // then refuses the whole insertion instead of shortening it.
  const std::string kept = keepWellFormed(tail.data(), tail.size(), tail.size());
  if (kept.empty()) return false;
  normalise(e);
  const int selection = std::abs(e.caret - e.anchor);
  // The selected bytes count as free: 39 bytes with 5 selected take up to 5 new ones at limit 39.
  // Checking before deleteSelection keeps the selection when the insertion is refused.
  const long long result =
      static_cast<long long>(length(e)) - selection + static_cast<long long>(kept.size());
  if (result > std::max(limit, 0)) return false;
  deleteSelection(e);
  e.text.insert(static_cast<std::size_t>(e.caret), kept);
  e.caret += static_cast<std::int32_t>(kept.size());
  e.anchor = e.caret;
  return true;
}

void neBackspace(NameEdit& e) {
  normalise(e);
  if (deleteSelection(e) || e.caret == 0) return;
  // The character is one code point: after a letter with a separate combining mark, only the mark
  // goes.
  const int from = nePrevBoundary(e.text, e.caret);
  e.text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(e.caret - from));
  e.caret = e.anchor = from;
}

void neDelete(NameEdit& e) {
  normalise(e);
  if (deleteSelection(e) || e.caret == length(e)) return;
  const int to = neNextBoundary(e.text, e.caret);
  e.text.erase(static_cast<std::size_t>(e.caret), static_cast<std::size_t>(to - e.caret));
  e.anchor = e.caret;
}

void neLeft(NameEdit& e, bool shift) {
  normalise(e);
  // With caret 5 and anchor 2, plain Left lands on 2, without a further step.
  if (!shift && e.caret != e.anchor) {
    moveCaret(e, std::min(e.caret, e.anchor), false);
    return;
  }
  moveCaret(e, nePrevBoundary(e.text, e.caret), shift);
}

void neRight(NameEdit& e, bool shift) {
  normalise(e);
  if (!shift && e.caret != e.anchor) {
    moveCaret(e, std::max(e.caret, e.anchor), false);
    return;
  }
  moveCaret(e, neNextBoundary(e.text, e.caret), shift);
}

void neHome(NameEdit& e, bool shift) {
  normalise(e);
  moveCaret(e, 0, shift);
}

void neEnd(NameEdit& e, bool shift) {
  normalise(e);
  moveCaret(e, length(e), shift);
}

void neSelectAll(NameEdit& e) {
  e.anchor = 0;
  e.caret = length(e);
}

std::string neTrim(const std::string& s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  if (b == s.size()) return {};
  std::size_t e = s.size();
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace duzo

namespace liui {

bool renameChangesAnything(const std::string& before, const std::string& after) {
  // " Bass" and "Bass\t" both trim to "Bass", so the result is false.
  return duzo::neTrim(before) != duzo::neTrim(after);
}

}  // namespace liui
