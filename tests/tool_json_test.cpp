// The JSON writer shared by the tools and the moduleinfo generator: whatever
// bytes a value holds, the text is valid JSON. The reader takes back what the
// writer writes and refuses, with the byte, text that is not JSON.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <string>

#include "json/json_reader.h"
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

TEST(ToolJson, ReaderTakesBackWhatTheWriterWrites) {
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e \"\\\t\x01 \xF0\x9F\x8E\xB8";
  json::Writer w;
  w.beginObject(json::Writer::Wrap::Lines);
  w.member("name", name);
  w.member("n", -1.25e-7);
  w.member("big", 12345678901234LL);
  w.member("on", true);
  w.key("rows");
  w.beginArray();
  w.beginObject();
  w.endObject();
  w.null();
  w.endArray();
  w.endObject();
  json::Value v;
  std::string err;
  ASSERT_TRUE(json::parse(w.text(), v, err)) << err << "\n" << w.text();
  ASSERT_EQ(v.kind, json::Value::Object);
  ASSERT_EQ(v.members.size(), 5u);
  EXPECT_EQ(v.members[0].first, "name");
  EXPECT_EQ(v.members[0].second.s, name);
  EXPECT_EQ(v.members[1].second.n, -1.25e-7);
  EXPECT_EQ(v.members[2].second.n, 12345678901234.0);
  EXPECT_TRUE(v.members[3].second.b);
  ASSERT_EQ(v.members[4].second.items.size(), 2u);
  EXPECT_EQ(v.members[4].second.items[0].kind, json::Value::Object);
  EXPECT_EQ(v.members[4].second.items[1].kind, json::Value::Null);
  // Every escape, the solidus the writer never needs included.
  ASSERT_TRUE(json::parse("\"\\/\\b\\f\\n\\r\\t\\\"\\\\\\u00e9\\ud83c\\udfb8\"", v, err)) << err;
  EXPECT_EQ(v.s, "/\b\f\n\r\t\"\\\xC3\xA9\xF0\x9F\x8E\xB8");
}

TEST(ToolJson, ReaderRefusesWhatIsNotJson) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "unexpected end of text at byte 0"},
      {"{\"a\": 1,}", "expected a member name at byte 8"},
      {"[1 2]", "expected ',' or ']' at byte 3"},
      {"{\"a\" 1}", "expected ':' at byte 5"},
      {"\"tab\there\"", "control character in string"},
      {"\"\\ud800\"", "unpaired surrogate"},
      {"\"\\q\"", "unknown escape"},
      {"1e999", "number out of range"},
      {"-", "expected a value"},
      {"1.", "malformed number"},
      {"true false", "trailing text at byte 5"},
      {"// c\n{}", "expected a value"},
      {std::string(json::kMaxDepth + 2, '['), "nesting too deep"},
  };
  for (const auto& c : cases) {
    json::Value v;
    std::string err;
    EXPECT_FALSE(json::parse(c.text, v, err)) << c.text;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.text << ": " << err;
  }
  json::Value v;
  std::string err;
  EXPECT_TRUE(json::parse(std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']'), v, err)) << err;
}
