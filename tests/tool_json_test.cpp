// The JSON writer shared by the tools and the moduleinfo generator: whatever
// bytes a value holds, the text is valid JSON.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <string>

#include "json/json_writer.h"

namespace {

// Independent check of the output: glibc's UTF-8 decoder (which refuses
// overlong forms and surrogates) must accept every byte, no code point may
// lie above U+10FFFF, and no raw control character may appear.
bool validUtf8WithoutControls(const std::string& s) {
  std::mbstate_t st{};
  std::size_t i = 0;
  while (i < s.size()) {
    wchar_t wc;
    const std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return false;
    if (n == 0) return false;  // a raw NUL
    if (wc < 0x20 || wc == 0x7F || static_cast<unsigned long>(wc) > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

const std::string kFFFD = "\xEF\xBF\xBD";

}  // namespace

TEST(ToolJson, StringsAreValidWhateverTheBytes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"Kick", "\"Kick\""},
      {"Vox \xC3\xA9", "\"Vox \xC3\xA9\""},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "\"\xF0\x9F\x98\x80 \xE2\x82\xAC\""},
      // A 39-byte cut inside a character, at the end and inside the text.
      {"Bass \xC3", "\"Bass " + kFFFD + "\""},
      {"Bass \xE2\x82", "\"Bass " + kFFFD + "\""},
      {"\xE2\x82x", "\"" + kFFFD + "x\""},
      {"\xF0\x9F\x98", "\"" + kFFFD + "\""},
      // Stray continuation bytes, bytes that never start a character.
      {"\x80\xBF", "\"" + kFFFD + kFFFD + "\""},
      {"\xFF\xFE", "\"" + kFFFD + kFFFD + "\""},
      // Overlong forms, surrogates, beyond U+10FFFF.
      {"\xC0\xAF", "\"" + kFFFD + kFFFD + "\""},
      {"\xE0\x80\xAF", "\"" + kFFFD + kFFFD + kFFFD + "\""},
      {"\xED\xA0\x80", "\"" + kFFFD + kFFFD + kFFFD + "\""},
      {"\xF4\x90\x80\x80", "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},
      {"\xED\x9F\xBF", "\"\xED\x9F\xBF\""},          // U+D7FF
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},  // U+10FFFF
      // Quotes, backslashes and control characters.
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("a\0b\x01\x1F\x7F", 6), "\"a\\u0000b\\u0001\\u001f\\u007f\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json::quoted(c.in), c.want) << c.in;

  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 12, '\0');
    for (char& ch : s) {
      // Mostly bytes from 0x80 up, where UTF-8 goes wrong.
      const unsigned r = rng();
      ch = static_cast<char>(r % 4 == 0 ? r % 0x80 : 0x80 + (r >> 8) % 0x80);
    }
    const std::string q = json::quoted(s);
    ASSERT_TRUE(validUtf8WithoutControls(q)) << round;
  }
}

TEST(ToolJson, NumbersReadBackExactlyAndNonFiniteIsNull) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    const char* want;
  } doubles[] = {{3, "3"},        {-0.5, "-0.5"},   {0.1, "0.1"},  {1e30, "1e+30"},
                 {-24.0000001, "-24.0000001"}, {NAN, "null"}, {inf, "null"}, {-inf, "null"}};
  for (const auto& d : doubles) {
    std::string s;
    json::appendNumber(s, d.v);
    EXPECT_EQ(s, d.want);
  }
  std::string f;
  json::appendNumber(f, 0.404f);  // the float's own shortest text, not 0.40400001...
  EXPECT_EQ(f, "0.404");
  f.clear();
  json::appendNumber(f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(f, "null");
}

TEST(ToolJson, WriterPlacesSeparatorsInlineAndOnLines) {
  json::Writer w;
  w.beginObject();
  w.member("name", "Kick");
  w.member("gain", 3.5);
  w.member("on", true);
  w.member("slot", 4);
  w.key("empty");
  w.beginArray();
  w.endArray();
  w.key("list");
  w.beginArray();
  w.integer(1);
  w.null();
  w.endArray();
  w.endObject();
  EXPECT_EQ(w.text(), "{\"name\": \"Kick\", \"gain\": 3.5, \"on\": true, \"slot\": 4, \"empty\": [], "
                      "\"list\": [1, null]}");

  json::Writer lines;
  lines.beginArray(json::Writer::Wrap::Lines);
  lines.beginObject();
  lines.member("a", 1u);
  lines.endObject();
  lines.beginObject(json::Writer::Wrap::Lines);
  lines.member("b", "x");
  lines.key("c");
  lines.beginArray();
  lines.string("p");
  lines.string("q");
  lines.endArray();
  lines.endObject();
  lines.beginObject(json::Writer::Wrap::Lines);
  lines.endObject();
  lines.endArray();
  EXPECT_EQ(lines.text(), "[\n  {\"a\": 1},\n  {\n    \"b\": \"x\",\n    \"c\": [\"p\", \"q\"]\n  },\n  {}\n]");
}
