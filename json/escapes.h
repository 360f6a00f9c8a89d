// The two-character escapes of JSON strings, for the writer and the reader
// alike: the character, and the letter that follows the backslash. (The
// reader also takes "\/" for '/', which the writer never needs.)
#pragma once

namespace json {

struct ShortEscape {
  char c;
  char letter;
};

inline constexpr ShortEscape kShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'},
                                                {'\t', 't'}, {'\b', 'b'},  {'\f', 'f'}};

}  // namespace json
