/*
 * Fills a panel state from JSON by matching member names against field names. Each top-level
 * member is tried as the row list, then as a field of this instance's own track, then as a
 * panel-wide field; list rows go through the same row setter. The type of the target field selects
 * the check and conversion. An error text left empty after a failed match means the key was
 * unknown, which lets the search go on, while a filled one stops the reading.
 */
#include "state_json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "json/json_reader.h"

namespace liui {

namespace {

using json::Value;

// Typed assignment of one member; false with a reason on a type mismatch.
struct Field {
  // Holds references only, so a Field must not outlive the key, value and error text it was built
  // from.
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
    // Checked before the cast, because converting a double beyond float's range is undefined.
    if (std::fabs(v.n) > std::numeric_limits<float>::max()) return bad("a number in float range");
    out = static_cast<float>(v.n);
    return true;
  }
  bool get(std::int32_t& out) {
    // Fractions fail the floor test and the range is checked before the cast: 3.0 is accepted, 3.5
    // and 2147483648 are not.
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
    // On failure the inner call has already written its integer message; this one replaces it,
    // since a name would have been accepted too.
    if (!get(i)) return bad("a control name or number");
    out = static_cast<PanelState::Ctrl>(i);
    return true;
  }
  template <typename T, std::size_t N>
  bool get(T (&out)[N]) {
    if (v.kind != Value::Array || v.items.size() > N) return bad("an array of at most 5 values");
    // A shorter array sets only the leading elements and leaves the others at their current
    // values.
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      Field item{key, v.items[i], err};
      if (!item.get(out[i])) return false;
    }
    return true;
  }
};

// Returns from the enclosing function when the key matches, so it needs locals called key and f
// there. Using the member's own name for the comparison keeps the JSON name and the field name the
// same.
#define LIUI_FIELD(obj, name) \
  if (key == #name) return f.get(obj.name)

// One field of a track (a list row, or this instance's own at the top
// level); false with err empty when `key` is not one.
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
  LIUI_FIELD(r, rmsDb);
  LIUI_FIELD(r, peakDb);
  LIUI_FIELD(r, targetDb);
  LIUI_FIELD(r, gainDb);
  LIUI_FIELD(r, trimDb);
  LIUI_FIELD(r, peakHeld);
  LIUI_FIELD(r, canRevert);
  LIUI_FIELD(r, closeCall);
  LIUI_FIELD(r, inGroup);
  LIUI_FIELD(r, groupApplied);
  LIUI_FIELD(r, locked);
  return false;
}

bool setRows(PanelState& s, const Value& v, std::string& err) {
  if (v.kind != Value::Array) {
    err = "'rows' must be an array of objects";
    return false;
  }
  // The given list replaces the rows already in the state; it is not appended to them.
  s.rows.clear();
  for (const Value& item : v.items) {
    if (item.kind != Value::Object) {
      err = "'rows' must be an array of objects";
      return false;
    }
    PanelState::Row r;
    for (const auto& [k, mv] : item.members) {
      if (setRowField(r, k, mv, err)) continue;
      // A type mismatch has filled err already, so only an unknown key gets this text.
      if (err.empty()) err = "unknown row field '" + k + "'";
      return false;
    }
    s.rows.push_back(std::move(r));
  }
  return true;
}

// err must be empty on entry, since its content tells a mismatch from an unknown key. A top-level
// "isThis" is kept away from the track's fields and so ends as an unknown field.
bool setField(PanelState& s, const std::string& key, const Value& v, std::string& err) {
  if (key == "rows") return setRows(s, v, err);
  // This instance's own track: its fields at the top level.
  if (key != "isThis" && (setRowField(s.self, key, v, err) || !err.empty())) return err.empty();
  Field f{key, v, err};
  LIUI_FIELD(s, knobNorm);
  LIUI_FIELD(s, knobText);
  LIUI_FIELD(s, groupStaged);
  LIUI_FIELD(s, groupRedo);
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
  // The scan relies on Resize being the last enumerator and on the values having no gaps; a
  // control added after it needs a new upper bound here.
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
  if (!json::parse(text, root, error)) return false;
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
