#include "state_json.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace liui {

namespace {

// A parsed JSON value; objects keep their members in order.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
};

class Parser {
 public:
  explicit Parser(const std::string& t) : t_(t) {}

  bool parse(Value& v, std::string& err) {
    if (!value(v, 0)) {
      err = err_ + " at byte " + std::to_string(pos_);
      return false;
    }
    ws();
    if (pos_ != t_.size()) {
      err = "trailing text at byte " + std::to_string(pos_);
      return false;
    }
    return true;
  }

 private:
  // Deep nesting is never a panel state; the limit keeps recursion bounded.
  static constexpr int kMaxDepth = 32;

  bool fail(const char* why) {
    err_ = why;
    return false;
  }
  void ws() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  bool lit(const char* word) {
    std::size_t n = std::char_traits<char>::length(word);
    if (t_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }

  bool value(Value& v, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    ws();
    if (pos_ >= t_.size()) return fail("unexpected end of text");
    char c = t_[pos_];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    if (c == '"') {
      v.kind = Value::String;
      return string(v.s);
    }
    if (lit("true")) { v.kind = Value::Bool; v.b = true; return true; }
    if (lit("false")) { v.kind = Value::Bool; v.b = false; return true; }
    if (lit("null")) { v.kind = Value::Null; return true; }
    return number(v);
  }

  bool number(Value& v) {
    std::size_t start = pos_;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    auto digits = [&] {
      std::size_t d = pos_;
      while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
      return pos_ > d;
    };
    if (!digits()) return fail("expected a value");
    if (pos_ < t_.size() && t_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("malformed number");
    }
    if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("malformed number");
    }
    std::string num = t_.substr(start, pos_ - start);
    v.kind = Value::Number;
    v.n = std::strtod(num.c_str(), nullptr);
    if (!std::isfinite(v.n)) return fail("number out of range");
    return true;
  }

  static void putUtf8(std::string& o, std::uint32_t cp) {
    if (cp < 0x80) {
      o += static_cast<char>(cp);
    } else if (cp < 0x800) {
      o += static_cast<char>(0xC0 | (cp >> 6));
      o += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      o += static_cast<char>(0xE0 | (cp >> 12));
      o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      o += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      o += static_cast<char>(0xF0 | (cp >> 18));
      o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      o += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > t_.size()) return fail("malformed \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = t_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("malformed \\u escape");
    }
    return true;
  }

  bool string(std::string& o) {
    ++pos_;  // opening quote
    o.clear();
    while (true) {
      if (pos_ >= t_.size()) return fail("unterminated string");
      char c = t_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      if (c != '\\') {
        o += c;
        continue;
      }
      if (pos_ >= t_.size()) return fail("unterminated string");
      char e = t_[pos_++];
      switch (e) {
        case '"': o += '"'; break;
        case '\\': o += '\\'; break;
        case '/': o += '/'; break;
        case 'b': o += '\b'; break;
        case 'f': o += '\f'; break;
        case 'n': o += '\n'; break;
        case 'r': o += '\r'; break;
        case 't': o += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            std::uint32_t lo = 0;
            if (!lit("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return fail("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return fail("unpaired surrogate");
          }
          putUtf8(o, cp);
          break;
        }
        default: return fail("unknown escape in string");
      }
    }
  }

  bool array(Value& v, int depth) {
    ++pos_;
    v.kind = Value::Array;
    ws();
    if (pos_ < t_.size() && t_[pos_] == ']') { ++pos_; return true; }
    while (true) {
      v.items.emplace_back();
      if (!value(v.items.back(), depth + 1)) return false;
      ws();
      if (pos_ < t_.size() && t_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < t_.size() && t_[pos_] == ']') { ++pos_; return true; }
      return fail("expected ',' or ']'");
    }
  }

  bool object(Value& v, int depth) {
    ++pos_;
    v.kind = Value::Object;
    ws();
    if (pos_ < t_.size() && t_[pos_] == '}') { ++pos_; return true; }
    while (true) {
      ws();
      if (pos_ >= t_.size() || t_[pos_] != '"') return fail("expected a member name");
      std::string key;
      if (!string(key)) return false;
      ws();
      if (pos_ >= t_.size() || t_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      v.members.emplace_back(std::move(key), Value{});
      if (!value(v.members.back().second, depth + 1)) return false;
      ws();
      if (pos_ < t_.size() && t_[pos_] == ',') { ++pos_; continue; }
      if (pos_ < t_.size() && t_[pos_] == '}') { ++pos_; return true; }
      return fail("expected ',' or '}'");
    }
  }

  const std::string& t_;
  std::size_t pos_ = 0;
  std::string err_;
};

// Typed assignment of one member; false with a reason on a type mismatch.
struct Field {
  const std::string& key;
  const Value& v;
  std::string& err;

  bool bad(const char* want) {
    err = "'" + key + "' must be " + want;
    return false;
  }
  bool get(bool& out) {
    if (v.kind != Value::Bool) return bad("true or false");
    out = v.b;
    return true;
  }
  bool get(float& out) {
    if (v.kind != Value::Number) return bad("a number");
    if (std::fabs(v.n) > std::numeric_limits<float>::max()) return bad("a number in float range");
    out = static_cast<float>(v.n);
    return true;
  }
  bool get(std::int32_t& out) {
    if (v.kind != Value::Number || v.n != std::floor(v.n) || v.n < -2147483648.0 || v.n > 2147483647.0)
      return bad("a 32-bit integer");
    out = static_cast<std::int32_t>(v.n);
    return true;
  }
  bool get(std::string& out) {
    if (v.kind != Value::String) return bad("a string");
    out = v.s;
    return true;
  }
  bool get(PanelState::Ctrl& out) {
    if (v.kind == Value::String) {
      if (!ctrlFromName(v.s, out)) return bad("a control name such as \"Capture\"");
      return true;
    }
    std::int32_t i = 0;
    if (!get(i)) return bad("a control name or number");
    out = static_cast<PanelState::Ctrl>(i);
    return true;
  }
  template <typename T, std::size_t N>
  bool get(T (&out)[N]) {
    if (v.kind != Value::Array || v.items.size() > N) return bad("an array of at most 5 values");
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      Field item{key, v.items[i], err};
      if (!item.get(out[i])) return false;
    }
    return true;
  }
};

#define LIUI_FIELD(obj, name) \
  if (key == #name) return f.get(obj.name)

bool setRowField(PanelState::Row& r, const std::string& key, const Value& v, std::string& err) {
  Field f{key, v, err};
  LIUI_FIELD(r, name);
  LIUI_FIELD(r, isThis);
  LIUI_FIELD(r, mode);
  LIUI_FIELD(r, capture);
  LIUI_FIELD(r, progress);
  LIUI_FIELD(r, hasResult);
  LIUI_FIELD(r, heard);
  LIUI_FIELD(r, stagedAs);
  LIUI_FIELD(r, gainDb);
  LIUI_FIELD(r, trimDb);
  LIUI_FIELD(r, peakHeld);
  LIUI_FIELD(r, closeCall);
  LIUI_FIELD(r, inGroup);
  LIUI_FIELD(r, groupApplied);
  LIUI_FIELD(r, locked);
  err = "unknown row field '" + key + "'";
  return false;
}

bool setRows(PanelState& s, const Value& v, std::string& err) {
  if (v.kind != Value::Array) {
    err = "'rows' must be an array of objects";
    return false;
  }
  s.rows.clear();
  for (const Value& item : v.items) {
    if (item.kind != Value::Object) {
      err = "'rows' must be an array of objects";
      return false;
    }
    PanelState::Row r;
    for (const auto& [k, mv] : item.members) {
      if (!setRowField(r, k, mv, err)) return false;
    }
    s.rows.push_back(std::move(r));
  }
  return true;
}

bool setField(PanelState& s, const std::string& key, const Value& v, std::string& err) {
  if (key == "rows") return setRows(s, v, err);
  Field f{key, v, err};
  LIUI_FIELD(s, name);
  LIUI_FIELD(s, mode);
  LIUI_FIELD(s, capture);
  LIUI_FIELD(s, progress);
  LIUI_FIELD(s, hasResult);
  LIUI_FIELD(s, heard);
  LIUI_FIELD(s, stagedAs);
  LIUI_FIELD(s, rmsDb);
  LIUI_FIELD(s, peakDb);
  LIUI_FIELD(s, targetDb);
  LIUI_FIELD(s, gainDb);
  LIUI_FIELD(s, trimDb);
  LIUI_FIELD(s, peakHeld);
  LIUI_FIELD(s, canRevert);
  LIUI_FIELD(s, closeCall);
  LIUI_FIELD(s, knobNorm);
  LIUI_FIELD(s, knobText);
  LIUI_FIELD(s, groupStaged);
  LIUI_FIELD(s, groupRedo);
  LIUI_FIELD(s, locked);
  LIUI_FIELD(s, anyUnlocked);
  LIUI_FIELD(s, editRow);
  LIUI_FIELD(s, editText);
  LIUI_FIELD(s, editCaret);
  LIUI_FIELD(s, editSelFrom);
  LIUI_FIELD(s, editSelTo);
  LIUI_FIELD(s, caretOn);
  LIUI_FIELD(s, listTop);
  LIUI_FIELD(s, shared);
  LIUI_FIELD(s, product);
  LIUI_FIELD(s, info);
  LIUI_FIELD(s, hoverCtrl);
  LIUI_FIELD(s, hoverIndex);
  err = "unknown field '" + key + "'";
  return false;
}

#undef LIUI_FIELD

}  // namespace

bool ctrlFromName(const std::string& name, PanelState::Ctrl& out) {
  for (std::int32_t i = 0; i <= static_cast<std::int32_t>(PanelState::Ctrl::Resize); ++i) {
    auto c = static_cast<PanelState::Ctrl>(i);
    if (name == ctrlName(c)) {
      out = c;
      return true;
    }
  }
  return false;
}

bool readStateJson(const std::string& text, PanelState& out, std::string& error) {
  Value root;
  Parser p(text);
  if (!p.parse(root, error)) return false;
  if (root.kind != Value::Object) {
    error = "the state must be a JSON object";
    return false;
  }
  for (const auto& [k, v] : root.members) {
    if (!setField(out, k, v, error)) return false;
  }
  return true;
}

}  // namespace liui
