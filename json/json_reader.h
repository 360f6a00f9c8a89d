// Reading JSON text into a tree of values: RFC 8259 as written (no
// comments, no trailing commas, strings of valid escapes with surrogates
// paired, finite numbers), nesting bounded so that hostile text cannot
// exhaust the stack. The counterpart of json_writer.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace json {

// One parsed value; an object keeps its members in the text's order (and
// every member, a repeated name included).
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
};

// Deeper nesting is refused.
inline constexpr int kMaxDepth = 32;

// Parses the whole of `text` into `out`. False with a one-line reason and
// the byte it was found at in `error`.
bool parse(const std::string& text, Value& out, std::string& error);

}  // namespace json
