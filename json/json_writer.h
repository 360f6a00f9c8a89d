// Writing JSON text that is always valid, whatever bytes the values hold:
// strings are checked as UTF-8 (each ill-formed part becomes U+FFFD), control
// characters are escaped, and numbers that are not finite are written as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Appends `s` as a quoted JSON string.
void appendString(std::string& out, std::string_view s);
// Appends the shortest text that reads back as exactly `v`; null when `v` is
// not finite.
void appendNumber(std::string& out, double v);
void appendNumber(std::string& out, float v);

inline std::string quoted(std::string_view s) {
  std::string o;
  appendString(o, s);
  return o;
}

// Builds one JSON document value by value; the writer places the commas and
// colons. Objects and arrays stay on one line ("a, b" and "k: v") unless
// opened with Wrap::Lines, which puts each item on a line of its own,
// indented by two spaces per level.
class Writer {
 public:
  enum class Wrap { Inline, Lines };

  void beginObject(Wrap wrap = Wrap::Inline) { open('{', wrap); }
  void endObject() { close('}'); }
  void beginArray(Wrap wrap = Wrap::Inline) { open('[', wrap); }
  void endArray() { close(']'); }
  // The name of the next member of the open object.
  void key(std::string_view name);

  void string(std::string_view s);
  void number(double v);
  void number(float v);
  void integer(long long v);
  void unsignedInteger(unsigned long long v);
  void boolean(bool b);
  void null();

  // Member shorthands: key, then value.
  template <typename T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  // The text so far: a whole document once every container is closed.
  const std::string& text() const { return out_; }

 private:
  struct Level {
    bool lines;
    bool empty;
  };

  void value(std::string_view s) { string(s); }
  void value(const std::string& s) { string(s); }
  void value(const char* s) { string(s ? std::string_view(s) : std::string_view()); }
  void value(double v) { number(v); }
  void value(float v) { number(v); }
  void value(bool b) { boolean(b); }
  void value(int v) { integer(v); }
  void value(long v) { integer(v); }
  void value(long long v) { integer(v); }
  void value(unsigned v) { unsignedInteger(v); }
  void value(unsigned long v) { unsignedInteger(v); }
  void value(unsigned long long v) { unsignedInteger(v); }

  void open(char bracket, Wrap wrap);
  void close(char bracket);
  void beforeValue();
  void newline(std::size_t depth);

  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace json
