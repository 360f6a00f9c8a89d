// The editor's window-free input rules: the rename field's text editing, the
// double-click rule, knob and grip drags with the host gesture they open,
// hit finding and the wheel, and the commands to this and other instances,
// posted into a real registry segment under a test name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "shm_support.h"
#include "ui/editor/input_router.h"
#include "ui/type/name_edit.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/owner_side.h"

using namespace levelsinline;
using Ctrl = liui::PanelState::Ctrl;
using vuvir::shm::Cmd;

namespace {

// ---------------------------------------------------------------------------
// The rename field's text

enum class Op { Left, ShiftLeft, Right, ShiftRight, Home, ShiftHome, End, ShiftEnd, Back, Del, SelAll };

void apply(duzo::NameEdit& e, Op op) {
  switch (op) {
    case Op::Left: duzo::neLeft(e, false); break;
    case Op::ShiftLeft: duzo::neLeft(e, true); break;
    case Op::Right: duzo::neRight(e, false); break;
    case Op::ShiftRight: duzo::neRight(e, true); break;
    case Op::Home: duzo::neHome(e, false); break;
    case Op::ShiftHome: duzo::neHome(e, true); break;
    case Op::End: duzo::neEnd(e, false); break;
    case Op::ShiftEnd: duzo::neEnd(e, true); break;
    case Op::Back: duzo::neBackspace(e); break;
    case Op::Del: duzo::neDelete(e); break;
    case Op::SelAll: duzo::neSelectAll(e); break;
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool validUtf8(const std::string& s) { return duzo::neSanitize(s, 1 << 20) == s; }

const std::string kE = "\xC3\xA9";              // é, 2 bytes
const std::string kEuro = "\xE2\x82\xAC";       // €, 3 bytes
const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes

}  // namespace

TEST(NameEdit, EditingKeysMoveAndDeleteWholeCharacters) {
  struct Case {
    const char* what;
    std::string text;
    int caret, anchor;
    std::vector<Op> ops;
    std::string wantText;
    int wantCaret, wantAnchor;
  };
  const std::string aE = "a" + kE;  // 3 bytes
  const Case cases[] = {
      {"Left over a 2-byte char", aE, 3, 3, {Op::Left}, aE, 1, 1},
      {"Backspace a 2-byte char", aE, 3, 3, {Op::Back}, "a", 1, 1},
      {"Delete a 2-byte char", aE, 1, 1, {Op::Del}, "a", 1, 1},
      {"Shift+Left twice", "abc", 3, 3, {Op::ShiftLeft, Op::ShiftLeft}, "abc", 1, 3},
      {"Left collapses to start", "abc", 1, 3, {Op::Left}, "abc", 1, 1},
      {"Right collapses to end", "abc", 1, 3, {Op::Right}, "abc", 3, 3},
      {"Shift+Right extends", "abc", 1, 3, {Op::ShiftRight}, "abc", 2, 3},
      {"Left at 0 stays", "abc", 0, 0, {Op::Left}, "abc", 0, 0},
      {"Right at end stays", "abc", 3, 3, {Op::Right}, "abc", 3, 3},
      {"Backspace at 0", "abc", 0, 0, {Op::Back}, "abc", 0, 0},
      {"Delete at end", "abc", 3, 3, {Op::Del}, "abc", 3, 3},
      {"Backspace selection", "abcd", 3, 1, {Op::Back}, "ad", 1, 1},
      {"Delete selection", "abcd", 1, 3, {Op::Del}, "ad", 1, 1},
      {"Home", "abc", 2, 2, {Op::Home}, "abc", 0, 0},
      {"Shift+Home", "abc", 2, 2, {Op::ShiftHome}, "abc", 0, 2},
      {"End", "abc", 1, 0, {Op::End}, "abc", 3, 3},
      {"Shift+End", "abc", 1, 1, {Op::ShiftEnd}, "abc", 3, 1},
      {"select all", "abc", 1, 1, {Op::SelAll}, "abc", 3, 0},
      {"Right over 4 bytes", "a" + kSmile + "b", 1, 1, {Op::Right}, "a" + kSmile + "b", 5, 5},
      {"Left over 4 bytes", "a" + kSmile + "b", 5, 5, {Op::Left}, "a" + kSmile + "b", 1, 1},
      {"Backspace 3 bytes", kEuro + kEuro, 6, 6, {Op::Back}, kEuro, 3, 3},
      {"Delete 4 bytes", kSmile + "x", 0, 0, {Op::Del}, "x", 0, 0},
      {"caret beyond the end", "abc", 99, -5, {Op::Left}, "abc", 0, 0},
      {"caret inside a char", kE + "x", 1, 1, {Op::Del}, "x", 0, 0},
  };
  for (const Case& c : cases) {
    duzo::NameEdit e{true, c.text, c.caret, c.anchor};
    for (Op op : c.ops) apply(e, op);
    EXPECT_EQ(e.text, c.wantText) << c.what;
    EXPECT_EQ(e.caret, c.wantCaret) << c.what;
    EXPECT_EQ(e.anchor, c.wantAnchor) << c.what;
    EXPECT_TRUE(validUtf8(e.text)) << c.what;
  }
}

TEST(NameEdit, InsertReplacesTheSelectionAndRefusesWhatDoesNotFitWhole) {
  duzo::NameEdit e;
  duzo::neOpen(e, "Bass");
  EXPECT_EQ(e.caret, 4);
  EXPECT_EQ(e.anchor, 0);
  EXPECT_TRUE(duzo::neInsert(e, "K"));
  EXPECT_EQ(e.text, "K");
  EXPECT_EQ(e.caret, 1);
  EXPECT_EQ(e.anchor, 1);

  // 38 bytes: a 2-byte character would make 40 and is refused whole, a
  // 1-byte one fits, then nothing more does until something is deleted.
  duzo::NameEdit f{true, std::string(38, 'x'), 38, 38};
  EXPECT_FALSE(duzo::neInsert(f, kE.c_str(), 39));
  EXPECT_EQ(f.text.size(), 38u);
  EXPECT_TRUE(duzo::neInsert(f, "y", 39));
  EXPECT_FALSE(duzo::neInsert(f, "z", 39));
  EXPECT_FALSE(duzo::neInsert(f, kE.c_str(), 39));
  EXPECT_EQ(f.text, std::string(38, 'x') + "y");
  duzo::neBackspace(f);
  EXPECT_TRUE(duzo::neInsert(f, "z", 39));

  // A full field whose text is selected takes a replacement.
  duzo::neSelectAll(f);
  EXPECT_TRUE(duzo::neInsert(f, kE.c_str(), 39));
  EXPECT_EQ(f.text, kE);

  // A paste longer than the limit is refused whole.
  duzo::NameEdit g;
  duzo::neOpen(g, "");
  EXPECT_FALSE(duzo::neInsert(g, std::string(40, 'p').c_str(), 39));
  EXPECT_EQ(g.text, "");
  EXPECT_FALSE(duzo::neInsert(g, nullptr, 39));
  EXPECT_FALSE(duzo::neInsert(g, "", 39));
}

TEST(NameEdit, TypedBytesThatAreControlsOrMalformedNeverReachTheText) {
  struct Case {
    const char* what;
    std::string typed;
    std::string want;  // the text after typing into an empty field
  };
  const Case cases[] = {
      {"tab, SOH, DEL, newline", "a\tb\x01" "c\x7F\nd", "abcd"},
      {"only controls", "\t\r\x1B", ""},
      {"lone lead byte", "x\xC3", "x"},
      {"lone continuation", "\x80y", "y"},
      {"truncated 3-byte", "\xE2\x82" "A", "A"},
      {"overlong slash", "\xC0\xAF" "b", "b"},
      {"overlong 3-byte", "\xE0\x80\xAF" "b", "b"},
      {"surrogate", "\xED\xA0\x80" "c", "c"},
      {"above U+10FFFF", "\xF4\x90\x80\x80" "d", "d"},
      {"F5 lead", "\xF5\x80\x80\x80" "e", "e"},
      {"valid multibyte kept", kE + kEuro + kSmile, kE + kEuro + kSmile},
  };
  for (const Case& c : cases) {
    duzo::NameEdit e;
    duzo::neOpen(e, "");
    EXPECT_EQ(duzo::neInsert(e, c.typed.c_str()), !c.want.empty()) << c.what;
    EXPECT_EQ(e.text, c.want) << c.what;
    EXPECT_TRUE(validUtf8(e.text)) << c.what;
    EXPECT_EQ(e.caret, static_cast<int>(c.want.size())) << c.what;
  }
}

TEST(NameEdit, OpeningMakesAForeignOrLongNameSafe) {
  struct Case {
    const char* what;
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"cut inside a character by the publisher", "Gtr " + std::string("\xC3"), "Gtr "},
      {"control byte inside", "Dr\x01ums", "Drums"},
      {"long host name cut at a boundary", repeat(kE, 25), repeat(kE, 19)},
      {"plain", "Bass", "Bass"},
  };
  for (const Case& c : cases) {
    duzo::NameEdit e;
    duzo::neOpen(e, c.name);
    EXPECT_TRUE(e.active);
    EXPECT_EQ(e.text, c.want) << c.what;
    EXPECT_LE(e.text.size(), 39u) << c.what;
    EXPECT_EQ(e.caret, static_cast<int>(c.want.size())) << c.what;
    EXPECT_EQ(e.anchor, 0) << c.what;
  }
}

TEST(NameEdit, TrimAndChangeTest) {
  const std::pair<std::string, std::string> trims[] = {
      {"  Lead Vox  ", "Lead Vox"}, {"\t \t", ""}, {"", ""}, {" a b ", "a b"},
      {"a\n ", "a\n"}, {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, {"\tx", "x"},
  };
  for (const auto& [in, want] : trims) EXPECT_EQ(duzo::neTrim(in), want) << "[" << in << "]";

  struct Change {
    std::string before, after;
    bool changes;
  };
  const Change changes[] = {
      {"Lead Vox", "  Lead Vox  ", false}, {"Bass", "bass", true}, {"", " \t", false},
      {"a", "", true}, {" Keys", "Keys\t", false}, {"Keys", "Key", true},
  };
  for (const Change& c : changes) {
    EXPECT_EQ(liui::renameChangesAnything(c.before, c.after), c.changes) << c.before << " -> " << c.after;
  }
}

// ---------------------------------------------------------------------------
// The editor's rules with a recording stand-in for the instance

namespace {

struct FakeOps : EditorOps {
  std::vector<std::string> log;
  double params[5] = {0.25, 0.5, 0.5, 0.9, 0.2};
  double defaults[5] = {0.5, 0.6, 0.4, 0.95, 0.1};
  int nParams = 5;
  bool isLocked = false;
  double scaleFactor = 1;
  long long clock = 1'700'000'000;
  // The registry: a real client's segment when set; otherwise rows the test
  // lists in a registry of its own (in plain memory), if any.
  vuvir::shm::Client* client = nullptr;
  std::unique_ptr<vuvir::shm::Registry> listing;
  // This instance's own row, name and slot.
  vuvir::shm::ShownRow own;
  std::string ownName = "Self";
  int32_t ownSlot = -1;

  void requestCapture() override { log.push_back("requestCapture"); }
  void requestCancel() override { log.push_back("requestCancel"); }
  void revert() override { log.push_back("revert"); }
  void setMode(vuvir::Mode m) override { log.push_back("setMode " + std::to_string(int(m))); }
  void setLocked(bool v) override {
    isLocked = v;
    log.push_back(std::string("setLocked ") + (v ? "1" : "0"));
  }
  bool locked() const override { return isLocked; }
  void setUserName(const std::string& n) override { log.push_back("setUserName [" + n + "]"); }
  void ownRow(vuvir::shm::ShownRow& row, std::string& name) override {
    row = own;
    std::snprintf(row.name, sizeof row.name, "%s", ownName.c_str());
    name = ownName;
  }
  int paramCount() const override { return nParams; }
  bool paramNormalized(int p, double& out) const override {
    if (p < 0 || p >= nParams) return false;
    out = params[p];
    return true;
  }
  bool paramDefaultNormalized(int p, double& out) const override {
    if (p < 0 || p >= nParams) return false;
    out = defaults[p];
    return true;
  }
  void paramText(int p, std::string& out) const override { out = "p" + std::to_string(p); }
  void BeginInformHostOfParamChange(int p) override { log.push_back("begin " + std::to_string(p)); }
  void SendParameterValueFromUI(int p, double v) override {
    params[p] = v;
    char buf[64];
    std::snprintf(buf, sizeof buf, "send %d %.4f", p, v);
    log.push_back(buf);
  }
  void EndInformHostOfParamChange(int p) override { log.push_back("end " + std::to_string(p)); }
  void storedEditorSize(int& w, int& h) const override {
    w = 720;
    h = 440;
  }
  bool requestEditorResize(int w, int h) override {
    log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    return true;
  }
  void askHostForStoredSize(int, int) override { log.push_back("askHostForStoredSize"); }
  void adoptEditorSize(int, int) override { log.push_back("adoptEditorSize"); }
  double viewScaleFactor() const override { return scaleFactor; }
  vuvir::shm::Registry* registry() override {
    return client ? vuvir::shm::usableSegment(*client) : listing.get();
  }
  bool registryOpen() const override { return client ? client->opened : listing != nullptr; }
  int32_t registrySlot() const override { return client ? client->slot.load() : ownSlot; }
  bool sendRename(int slot, uint64_t owner, const char* name) override {
    return client && client->sendRename(slot, owner, name, clock);
  }
  long long now() const override { return clock; }

  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

// A hit map like the panel's: knobs, this instance's buttons, the group
// buttons, the list and its rows' controls, the grip.
void panelHits(liui::HitMap& m, int rows) {
  m.clear();
  for (int i = 0; i < 5; ++i) m.addKnob({float(20 + 100 * i), 40, 60, 60}, i);
  m.add(Ctrl::Capture, {20, 160, 80, 24}, -1);
  for (int k = 0; k < 3; ++k) m.add(Ctrl::Mode, {float(120 + 30 * k), 160, 30, 24}, k);
  m.add(Ctrl::Revert, {240, 160, 60, 24}, -1);
  m.add(Ctrl::Lock, {310, 160, 60, 24}, -1);
  m.add(Ctrl::Readout, {400, 120, 200, 60}, -1);
  m.add(Ctrl::CancelAll, {616, 224, 92, 22}, -1);
  m.add(Ctrl::RevertAll, {516, 224, 92, 22}, -1);
  m.add(Ctrl::CaptureAll, {416, 224, 92, 22}, -1);
  m.add(Ctrl::LockAll, {316, 224, 92, 22}, -1);
  m.add(Ctrl::List, {12, 266, 696, 144}, -1);
  for (int n = 0; n < rows && n < 6; ++n) {
    const float y = 266.0f + 24.0f * n;
    m.add(Ctrl::RowName, {86, y, 176, 24}, n);
    m.add(Ctrl::RowLock, {14, y + 3, 66, 18}, n);
    for (int k = 0; k < 3; ++k) m.add(Ctrl::RowMode, {274.0f + 26.0f * k, y + 3, 26, 18}, 3 * n + k);
    m.add(Ctrl::RowCapture, {634, y + 3, 74, 18}, n);
  }
  m.add(Ctrl::Resize, {704, 426, 16, 14}, -1);
}

// Centres of those regions at scale 1, no offset.
struct P {
  float x, y;
};
P knobAt(int i) { return {50.0f + 100 * i, 70}; }
P rowName(int n) { return {150, 278.0f + 24 * n}; }
P rowLock(int n) { return {40, 278.0f + 24 * n}; }
P rowMode(int n, int k) { return {287.0f + 26 * k, 278.0f + 24 * n}; }
P rowCapture(int n) { return {670, 278.0f + 24 * n}; }
const P kCapture{60, 172}, kRevert{270, 172}, kLock{340, 172}, kReadout{500, 150};
const P kCaptureAll{460, 235}, kCancelAll{660, 235}, kRevertAll{560, 235}, kLockAll{360, 235};
const P kGrip{710, 430}, kNowhere{5, 430};

// An editor's input with the panel at scale 1 and `rows` listed rows.
struct Panel {
  FakeOps ops;
  EditorInput in;
  double t = 10.0;  // event clock, seconds

  explicit Panel(std::vector<RowRef> refs = {}) {
    in.rowRefs = std::move(refs);
    panelHits(in.hitMap, int(in.rowRefs.size()));
  }
  // A single press (far enough in time from the last one) and its release.
  Reaction click(P p) {
    t += 1.0;
    Reaction r = in.buttonPress(&ops, 0, t, p.x, p.y);
    in.buttonRelease(&ops, 0);
    return r;
  }
  Reaction doubleClick(P p) {
    click(p);
    t += 0.1;
    Reaction r = in.buttonPress(&ops, 0, t, p.x, p.y);
    in.buttonRelease(&ops, 0);
    return r;
  }
};

RowRef thisRow(int slot = -1, uint64_t owner = 0) { return RowRef{slot, owner, true, 0, false}; }
RowRef otherRow(int slot, uint64_t owner, int capture = 0, bool locked = false) {
  return RowRef{slot, owner, false, capture, locked};
}

}  // namespace

TEST(EditorInput, DoubleClickTable) {
  struct Press {
    uint32_t t;
    float x, y;
    bool want;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
  };
  const Case cases[] = {
      {"399 ms and 5 px apart", {{1000, 10, 10, false}, {1399, 15, 15, true}}},
      {"400 ms apart", {{1000, 10, 10, false}, {1400, 10, 10, false}}},
      {"6 px apart in x", {{1000, 10, 10, false}, {1100, 16, 10, false}}},
      {"6 px apart in y", {{1000, 10, 10, false}, {1100, 10, 4, false}}},
      {"third quick press starts a new pair",
       {{1000, 10, 10, false}, {1100, 10, 10, true}, {1200, 10, 10, false}, {1300, 10, 10, true}}},
      {"first press near the start values", {{1, -1e9f, -1e9f, false}}},
      {"across the 32-bit wrap", {{0xFFFFFF00u, 10, 10, false}, {0x10u, 10, 10, true}}},
      {"clock going backwards", {{5000, 10, 10, false}, {4990, 10, 10, false}}},
      {"a press at time 0 pairs with nothing", {{0, 10, 10, false}, {100, 10, 10, false}}},
  };
  for (const Case& c : cases) {
    ClickTracker clicks;
    int i = 0;
    for (const Press& p : c.presses) {
      EXPECT_EQ(clicks.lastClickWasRecent(p.t, p.x, p.y), p.want) << c.what << ", press " << i;
      ++i;
    }
  }

  // Pugl's event time is the server's milliseconds divided by 1000; every
  // one comes back whole (1001 / 1000.0 is just below 1.001).
  for (std::uint32_t ms : {1u, 601u, 1001u, 86400001u, 4294967295u})
    EXPECT_EQ(eventTimeMs(ms / 1000.0), ms) << ms;
  for (std::uint32_t ms = 0; ms < 200000; ++ms) ASSERT_EQ(eventTimeMs(ms / 1000.0), ms);
  EXPECT_EQ(eventTimeMs(4294967.297), 1u);  // 2^32 ms + 1 wraps to 1
  EXPECT_EQ(eventTimeMs(-3), 0u);
  EXPECT_EQ(eventTimeMs(std::nan("")), 0u);
  EXPECT_EQ(eventTimeMs(std::numeric_limits<double>::infinity()), 0u);
}

TEST(EditorInput, KnobDragArithmetic) {
  struct Case {
    float scale;
    bool shift;
    float travelPx;  // pointer y travel, pixels (negative: upward)
    float start;
    float want;
  };
  const Case cases[] = {
      {1, false, -80, 0.25f, 0.75f},  {1, true, -80, 0.25f, 0.35f},   {1, false, -200, 0.5f, 1.0f},
      {1, false, 80, 0.25f, 0.0f},    {1, true, 80, 0.25f, 0.15f},    {2, false, -320, 0.0f, 1.0f},
      {2, false, -160, 0.0f, 0.5f},   {2, true, -160, 0.0f, 0.1f},    {2, true, -320, 0.5f, 0.7f},
      {0.05f, false, -8, 0.0f, 0.5f},  // the scale floor of 0.1
      {0, false, -8, 0.0f, 0.5f},      {std::nanf(""), false, -8, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(knobDragValue(100 + c.travelPx, 100, c.start, c.scale, c.shift), c.want, 1e-6)
        << "scale " << c.scale << " shift " << c.shift << " travel " << c.travelPx;
  }
  EXPECT_FLOAT_EQ(knobDragValue(std::nanf(""), 100, 0.3f, 1, false), 0.3f);

  // Through the editor: Shift changes the travel so far by its factor.
  Panel ed;
  ed.in.panelScale = 2;
  panelHits(ed.in.hitMap, 0);
  const P k = knobAt(0);
  ed.in.buttonPress(&ed.ops, 0, 1.0, k.x * 2, k.y * 2);
  ed.in.motion(&ed.ops, k.x * 2, k.y * 2 - 160, false);
  EXPECT_NEAR(ed.ops.params[0], 0.75, 1e-6);
  ed.in.motion(&ed.ops, k.x * 2, k.y * 2 - 160, true);
  EXPECT_NEAR(ed.ops.params[0], 0.35, 1e-6);
  ed.in.buttonRelease(&ed.ops, 0);
  EXPECT_EQ(ed.ops.log, (std::vector<std::string>{"begin 0", "send 0 0.7500", "send 0 0.3500", "end 0"}));
}

TEST(EditorInput, HostSeesOneBeginAndOneEndPerDragAndPerReset) {
  Panel ed;
  const P k = knobAt(2);
  // Drag, then the second press of a double click resets to the default.
  ed.in.buttonPress(&ed.ops, 0, 1.0, k.x, k.y);
  ed.in.motion(&ed.ops, k.x, k.y - 16, false);
  ed.in.buttonPress(&ed.ops, 0, 1.05, k.x, k.y);  // ignored while dragging
  ed.in.buttonPress(&ed.ops, 1, 1.06, k.x, k.y);  // right button: ignored
  ed.in.buttonRelease(&ed.ops, 1);                // not the primary: the drag goes on
  ed.in.motion(&ed.ops, k.x, k.y - 32, false);
  ed.in.buttonRelease(&ed.ops, 0);
  ed.in.buttonPress(&ed.ops, 0, 1.2, k.x, k.y);
  ed.in.motion(&ed.ops, k.x, k.y - 50, false);  // no drag after a reset
  ed.in.buttonRelease(&ed.ops, 0);
  EXPECT_EQ(ed.ops.log, (std::vector<std::string>{"begin 2", "send 2 0.6000", "send 2 0.7000", "end 2",
                                                   "begin 2", "send 2 0.4000", "end 2"}));

  // A drag cut short by the editor closing ends its gesture once.
  Panel ed2;
  ed2.in.buttonPress(&ed2.ops, 0, 1.0, k.x, k.y);
  ed2.in.close(&ed2.ops);
  ed2.in.buttonRelease(&ed2.ops, 0);
  ed2.in.close(&ed2.ops);
  EXPECT_EQ(ed2.ops.log, (std::vector<std::string>{"begin 2", "end 2"}));

  // A knob whose parameter does not exist starts nothing; a Knob region
  // without the knob flag does nothing.
  Panel ed3;
  ed3.ops.nParams = 2;
  ed3.click(knobAt(3));
  ed3.in.hitMap.add(Ctrl::Knob, {0, 0, 10, 10}, 0);
  ed3.click({5, 5});
  EXPECT_TRUE(ed3.ops.log.empty());
  EXPECT_FALSE(ed3.in.knob.dragging);

  // Without an instance nothing happens and nothing is left open.
  Panel ed4;
  ed4.in.buttonPress(nullptr, 0, 1.0, k.x, k.y);
  ed4.in.motion(nullptr, k.x, k.y - 20, false);
  ed4.in.buttonRelease(nullptr, 0);
  EXPECT_FALSE(ed4.in.dragActive());
}

TEST(EditorInput, ThisInstancesControls) {
  Panel ed({thisRow()});
  // The right and middle buttons do nothing anywhere.
  for (uint32_t button : {1u, 2u, 3u}) {
    for (P p : {kCapture, kLock, kGrip, knobAt(0), rowCapture(0)}) {
      EXPECT_FALSE(ed.in.buttonPress(&ed.ops, button, 1.0, p.x, p.y).redraw);
      ed.in.buttonRelease(&ed.ops, button);
    }
  }
  EXPECT_TRUE(ed.ops.log.empty());
  EXPECT_FALSE(ed.in.dragActive());
  ed.click(kCapture);
  ed.click(kRevert);
  ed.click(kLock);
  ed.click(kLock);
  ed.click(kReadout);
  ed.click(kNowhere);
  for (int k = 0; k < 3; ++k) ed.click({135.0f + 30 * k, 172});
  ed.in.hitMap.add(Ctrl::Mode, {0, 0, 10, 10}, 7);  // out of range: limited to Sustained
  ed.click({5, 5});
  EXPECT_EQ(ed.ops.log, (std::vector<std::string>{"requestCapture", "revert", "setLocked 1", "setLocked 0",
                                                   "setMode 0", "setMode 1", "setMode 2", "setMode 2"}));
}

TEST(EditorInput, ModeIndexArithmetic) {
  struct Case {
    int index, row, mode;
  };
  const Case cases[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {7, 2, 1}, {17, 5, 2}, {-1, -1, 0}, {-3, -1, 0}};
  for (const Case& c : cases) {
    const RowModeIndex m = splitRowMode(c.index);
    EXPECT_EQ(m.row, c.row) << c.index;
    if (c.row >= 0) {
      EXPECT_EQ(m.mode, c.mode) << c.index;
    }
  }
  EXPECT_EQ(modeOfIndex(-5), vuvir::Mode::Auto);
  EXPECT_EQ(modeOfIndex(1), vuvir::Mode::Percussive);
  EXPECT_EQ(modeOfIndex(9), vuvir::Mode::Sustained);

  // Index 7 sets row 2 (this instance here) to Percussive; a negative index
  // reaches no row (it would truncate to row 0).
  Panel ed({otherRow(3, 0), otherRow(4, 0), thisRow(5, 77)});
  ed.click(rowMode(2, 1));
  ed.in.hitMap.add(Ctrl::RowMode, {0, 0, 10, 10}, -1);
  ed.click({5, 5});
  EXPECT_EQ(ed.ops.log, (std::vector<std::string>{"setMode 1"}));
}

TEST(EditorInput, HitFindingAndWheel) {
  liui::HitMap m;
  EXPECT_EQ(controlAt(m, 1, 0, 0, 10, 10).ctrl, Ctrl::None);
  EXPECT_EQ(controlAt(m, 1, 0, 0, 10, 10).index, -1);
  m.add(Ctrl::List, {10, 20, 100, 50}, -1);
  m.add(Ctrl::RowName, {10, 20, 50, 10}, 4);
  struct Case {
    float scale, offX, offY, x, y;
    Ctrl want;
  };
  const Case cases[] = {
      {1, 0, 0, 10, 20, Ctrl::RowName},  // left and top edges inside; later registration wins
      {1, 0, 0, 60, 20, Ctrl::List},     // right edge of the row name is outside it
      {1, 0, 0, 110, 30, Ctrl::None},    // right edge of the list
      {1, 0, 0, 50, 70, Ctrl::None},     // bottom edge
      {2, 0, 0, 20, 40, Ctrl::RowName},  // pixels to design units
      {2, 100, 30, 120, 70, Ctrl::RowName},
      {2, 100, 30, 20, 40, Ctrl::None},
      {0, 0, 0, 10, 20, Ctrl::None},
      {std::nanf(""), 0, 0, 10, 20, Ctrl::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controlAt(m, c.scale, c.offX, c.offY, c.x, c.y).ctrl, c.want)
        << c.scale << " " << c.offX << " " << c.x << "," << c.y;
  }

  Panel ed({thisRow(), otherRow(1, 9)});
  ed.in.listScroll = 3;
  EXPECT_TRUE(ed.in.scroll(rowName(0).x, rowName(0).y, 1.0).redraw);
  EXPECT_EQ(ed.in.listScroll, 2);
  ed.in.scroll(rowCapture(1).x, rowCapture(1).y, -2.5);
  ed.in.scroll(600, 400, -1);  // the list area below the rows
  EXPECT_EQ(ed.in.listScroll, 4);
  EXPECT_FALSE(ed.in.scroll(rowName(0).x, rowName(0).y, 0).redraw);
  ed.in.scroll(rowName(0).x, rowName(0).y, std::nan(""));
  ed.in.scroll(knobAt(0).x, knobAt(0).y, 1);
  ed.in.scroll(kCaptureAll.x, kCaptureAll.y, 1);
  ed.in.scroll(kNowhere.x, kNowhere.y, 1);
  EXPECT_EQ(ed.in.listScroll, 4);
  ed.in.listScroll = std::numeric_limits<int32_t>::max();
  ed.in.scroll(rowName(0).x, rowName(0).y, -1);
  EXPECT_EQ(ed.in.listScroll, std::numeric_limits<int32_t>::max());
}

TEST(EditorInput, HoverFollowsThePointerButNotDuringADrag) {
  Panel ed({thisRow()});
  EXPECT_TRUE(ed.in.motion(&ed.ops, rowLock(0).x, rowLock(0).y, false).redraw);
  EXPECT_EQ(ed.in.hoverCtrl, Ctrl::RowLock);
  EXPECT_EQ(ed.in.hoverIndex, 0);
  EXPECT_FALSE(ed.in.motion(&ed.ops, rowLock(0).x + 1, rowLock(0).y, false).redraw);
  ed.in.motion(&ed.ops, kNowhere.x, kNowhere.y, false);
  EXPECT_EQ(ed.in.hoverCtrl, Ctrl::None);
  EXPECT_EQ(ed.in.hoverIndex, -1);
  ed.in.motion(&ed.ops, knobAt(1).x, knobAt(1).y, false);
  ed.in.buttonPress(&ed.ops, 0, 1.0, knobAt(1).x, knobAt(1).y);
  ed.in.motion(&ed.ops, kCapture.x, kCapture.y, false);
  EXPECT_EQ(ed.in.hoverCtrl, Ctrl::Knob);
  EXPECT_EQ(ed.in.hoverIndex, 1);
}

TEST(EditorInput, GripDragSizes) {
  struct Case {
    float travel, startScale;
    double factor;
    int pw, ph, ptw, pth;
  };
  const Case cases[] = {
      {-2000, 1, 1, 504, 308, 504, 308},     // zoom floor 0.7
      {-2000, 1, 2, 504, 308, 252, 154},     // the host clamps this request, not the drag
      {5000, 1, 2, 2304, 1408, 1152, 704},   // zoom ceiling 3.2
      {72, 1, 1, 792, 484, 792, 484},
      {100, 1.5f, 1, 1180, 721, 1180, 721},  // 440 * 1180 / 720 = 721.1
      {0, 1, 0, 720, 440, 720, 440},          // unknown factor: 1
      {0, 1, -1, 720, 440, 720, 440},
      {0, 1, 1e-300, 720, 440, 1 << 20, 1 << 20},  // absurd factor: still a defined size
      {0, 1, 1e300, 720, 440, 1, 1},
  };
  for (const Case& c : cases) {
    GripSize s;
    ASSERT_TRUE(gripSizeFor(100 + c.travel, 100, c.startScale, c.factor, s));
    EXPECT_EQ(s.pixelWidth, c.pw) << c.travel << " " << c.factor;
    EXPECT_EQ(s.pixelHeight, c.ph) << c.travel << " " << c.factor;
    EXPECT_EQ(s.pointWidth, c.ptw) << c.travel << " " << c.factor;
    EXPECT_EQ(s.pointHeight, c.pth) << c.travel << " " << c.factor;
  }
  GripSize s;
  EXPECT_FALSE(gripSizeFor(std::nanf(""), 100, 1, 1, s));
  EXPECT_FALSE(gripSizeFor(100, 100, std::numeric_limits<float>::infinity(), 1, s));

  // Through the editor: a wobble of 3 pixels asks for nothing; then each
  // request needs more than 5 pixels of change; the release ends the drag.
  Panel ed;
  EXPECT_FALSE(ed.in.buttonPress(&ed.ops, 0, 1.0, kGrip.x, kGrip.y).grabFocus);
  EXPECT_TRUE(ed.in.grip.resizing);
  ed.in.motion(&ed.ops, kGrip.x + 3, kGrip.y, false);
  ed.in.motion(&ed.ops, kGrip.x + 72, kGrip.y, false);
  ed.in.motion(&ed.ops, kGrip.x + 76, kGrip.y, false);
  ed.in.buttonPress(&ed.ops, 0, 1.5, kCapture.x, kCapture.y);  // ignored while resizing
  ed.in.motion(&ed.ops, kGrip.x - 2000, kGrip.y, false);
  ed.in.buttonRelease(&ed.ops, 0);
  ed.in.motion(&ed.ops, kGrip.x + 300, kGrip.y, false);
  EXPECT_EQ(ed.ops.log, (std::vector<std::string>{"resize 792x484", "resize 504x308"}));
  EXPECT_FALSE(ed.in.grip.resizing);

}

// ---------------------------------------------------------------------------
// Commands to other instances through a real segment

namespace {

const long long kT0 = 1'700'000'000;

// This editor's instance and one other instance on a test segment, listed
// as rows [this, other].
struct TwoInstances {
  harness::Segment name{"editor"};
  vuvir::shm::Client self{name.name()};
  vuvir::shm::Client other{name.name()};
  Panel ed;

  TwoInstances() {
    EXPECT_TRUE(self.open(kT0));
    EXPECT_TRUE(other.open(kT0));
    vuvir::shm::TrackInfo drums;
    std::snprintf(drums.name, sizeof drums.name, "Drums");
    EXPECT_TRUE(vuvir::shm::publishInfo(other, drums));
    ed.ops.client = &self;
    ed.ops.clock = kT0;
    ed.in.rowRefs = {thisRow(self.slot, self.token), otherRow(other.slot, other.token)};
    panelHits(ed.in.hitMap, 2);
  }
  vuvir::shm::Slot& otherSlot() { return self.seg->slots[other.slot]; }
};

}  // namespace

TEST(EditorCommands, RowCommandsGoDirectlyToThisInstanceAndIntoTheOthersWord) {
  TwoInstances t;
  const uint64_t cmd0 = t.otherSlot().cmd;
  t.ed.click(rowCapture(1));  // shows idle: Capture
  EXPECT_EQ(vuvir::shm::commandSeq(t.otherSlot().cmd), vuvir::shm::commandSeq(cmd0) + 1);
  EXPECT_EQ(vuvir::shm::commandCode(t.otherSlot().cmd), Cmd::Capture);
  t.ed.in.rowRefs[1].capture = 1;  // shows listening: Cancel
  t.ed.click(rowCapture(1));
  EXPECT_EQ(vuvir::shm::commandSeq(t.otherSlot().cmd), vuvir::shm::commandSeq(cmd0) + 2);
  EXPECT_EQ(vuvir::shm::commandCode(t.otherSlot().cmd), Cmd::Cancel);
  // A receiver that polls only now acts once, on the later command.
  Cmd code = Cmd::None;
  uint8_t arg = 0;
  EXPECT_TRUE(vuvir::shm::takeCommand(t.other, code, arg));
  EXPECT_EQ(code, Cmd::Cancel);
  EXPECT_FALSE(vuvir::shm::takeCommand(t.other, code, arg));

  t.ed.click(rowMode(1, 2));
  EXPECT_TRUE(vuvir::shm::takeCommand(t.other, code, arg));
  EXPECT_EQ(code, Cmd::SetMode);
  EXPECT_EQ(arg, 2);
  t.ed.click(rowLock(1));  // shows unlocked: lock it
  EXPECT_EQ(vuvir::shm::commandSeq(t.otherSlot().lockCmd), t.other.seenLockCmd + 1);
  EXPECT_TRUE(vuvir::shm::takeLockCommand(t.other, code, arg));
  EXPECT_EQ(code, Cmd::Lock);
  EXPECT_EQ(arg, 1);

  // This instance's row: directly, nothing in its own slot's words.
  const uint64_t selfCmd = t.self.seg->slots[t.self.slot].cmd;
  const uint64_t selfLockCmd = t.self.seg->slots[t.self.slot].lockCmd;
  t.ed.click(rowCapture(0));
  t.ed.click(rowMode(0, 1));
  t.ed.click(rowLock(0));
  t.ed.in.rowRefs[0] = RowRef{t.self.slot, t.self.token, true, 1, true};
  t.ed.click(rowCapture(0));
  t.ed.click(rowLock(0));
  EXPECT_EQ(t.ed.ops.log, (std::vector<std::string>{"requestCapture", "setMode 1", "setLocked 1",
                                                     "requestCancel", "setLocked 0"}));
  EXPECT_EQ(t.self.seg->slots[t.self.slot].cmd, selfCmd);
  EXPECT_EQ(t.self.seg->slots[t.self.slot].lockCmd, selfLockCmd);

  // Revert has no button of its own on a row but goes the same ways.
  EXPECT_TRUE(rowCommand(&t.ed.ops, t.ed.in.rowRefs, 0, Cmd::Revert, 0));
  EXPECT_TRUE(rowCommand(&t.ed.ops, t.ed.in.rowRefs, 1, Cmd::Revert, 0));
  EXPECT_TRUE(vuvir::shm::takeCommand(t.other, code, arg));
  EXPECT_EQ(code, Cmd::Revert);
  EXPECT_EQ(t.ed.ops.log.back(), "revert");
  // Rows that are not there, and no instance, do nothing.
  EXPECT_FALSE(rowCommand(&t.ed.ops, t.ed.in.rowRefs, 2, Cmd::Capture, 0));
  EXPECT_FALSE(rowCommand(&t.ed.ops, t.ed.in.rowRefs, -1, Cmd::Capture, 0));
  EXPECT_FALSE(rowCommand(nullptr, t.ed.in.rowRefs, 1, Cmd::Capture, 0));
  EXPECT_FALSE(vuvir::shm::takeCommand(t.other, code, arg));
}

TEST(EditorCommands, ASlotThatChangedHandsIsNeverAddressed) {
  TwoInstances t;
  const int k = t.other.slot;
  const uint64_t oldOwner = t.other.token;
  t.other.close();
  vuvir::shm::Client newcomer(t.name.name());
  ASSERT_TRUE(newcomer.open(kT0 + 1));
  ASSERT_EQ(newcomer.slot.load(), k) << "the freed slot is taken again";
  ASSERT_NE(newcomer.token, oldOwner);
  const uint64_t cmd = t.otherSlot().cmd, lockCmd = t.otherSlot().lockCmd;

  // The list still shows the old owner's row (a frame built before it left).
  t.ed.click(rowCapture(1));
  t.ed.click(rowMode(1, 1));
  t.ed.click(rowLock(1));
  t.ed.click(kLockAll);
  EXPECT_EQ(t.otherSlot().cmd, cmd);
  EXPECT_EQ(t.otherSlot().lockCmd, lockCmd);
  Cmd code = Cmd::None;
  uint8_t arg = 0;
  EXPECT_FALSE(vuvir::shm::takeCommand(newcomer, code, arg));
  EXPECT_FALSE(vuvir::shm::takeLockCommand(newcomer, code, arg));
  EXPECT_EQ(t.ed.ops.log, (std::vector<std::string>{"setLocked 1"})) << "Lock all still locks this one";
}

TEST(EditorCommands, LockAllAndTheGroupButtons) {
  TwoInstances t;
  vuvir::shm::Registry& reg = *t.self.seg;
  Cmd code = Cmd::None;
  uint8_t arg = 0;

  // One row unlocked: everything gets locked.
  t.ed.in.rowRefs[0].locked = true;
  t.ed.click(kLockAll);
  EXPECT_EQ(t.ed.ops.log, (std::vector<std::string>{"setLocked 1"}));
  EXPECT_TRUE(vuvir::shm::takeLockCommand(t.other, code, arg));
  EXPECT_EQ(arg, 1);
  // All locked: everything gets unlocked.
  t.ed.in.rowRefs[1].locked = true;
  t.ed.click(kLockAll);
  EXPECT_EQ(t.ed.ops.log.back(), "setLocked 0");
  EXPECT_TRUE(vuvir::shm::takeLockCommand(t.other, code, arg));
  EXPECT_EQ(arg, 0);
  EXPECT_FALSE(anyUnlockedNow({}));

  t.ed.ops.clock = kT0 + 42;
  const uint64_t capGen = reg.captureAllGen, cancelGen = reg.cancelAllGen, revGen = reg.revertAllGen;
  t.ed.click(kCaptureAll);
  EXPECT_EQ(reg.captureAllGen, capGen + 1);
  EXPECT_EQ(reg.captureAllTime, kT0 + 42);
  t.ed.click(kCancelAll);
  EXPECT_EQ(reg.cancelAllGen, cancelGen + 1);

  // Revert all or Redo all as the rows are now (the other instance's row in
  // the group, holding the captured gain or not); the rows of the drawn
  // frame stay what the hit map refers to.
  const std::vector<RowRef> shown = t.ed.in.rowRefs;
  for (bool redo : {true, false}) {
    vuvir::shm::TrackInfo other;
    other.inGroup = 1;
    other.groupApplied = redo ? 0 : 1;
    ASSERT_TRUE(vuvir::shm::publishInfo(t.other, other));
    t.other.heartbeat(t.ed.ops.clock);
    t.ed.click(kRevertAll);
    EXPECT_EQ(reg.revertAllApplied, redo ? 1u : 0u);
    EXPECT_EQ(reg.revertAllBatch, reg.captureAllGen);
    EXPECT_EQ(t.ed.in.rowRefs, shown);
  }
  EXPECT_EQ(reg.revertAllGen, revGen + 2);
}

TEST(EditorCommands, NothingGoesOutWhileTheRegistryIsUnreachable) {
  TwoInstances t;
  vuvir::shm::Registry& reg = *t.other.seg;  // still mapped by the other instance
  const uint64_t capGen = reg.captureAllGen, cancelGen = reg.cancelAllGen, revGen = reg.revertAllGen;
  const uint64_t otherCmd = reg.slots[t.other.slot].cmd, otherLockCmd = reg.slots[t.other.slot].lockCmd;
  t.self.close();
  for (vuvir::shm::Client* c : {&t.self, static_cast<vuvir::shm::Client*>(nullptr)}) {
    t.ed.ops.client = c;
    t.ed.click(kCaptureAll);
    t.ed.click(kCancelAll);
    t.ed.click(kRevertAll);
    t.ed.click(kLockAll);
    t.ed.click(rowCapture(1));
    t.ed.click(rowCapture(0));  // this instance still acts on its own row
  }
  EXPECT_EQ(reg.captureAllGen, capGen);
  EXPECT_EQ(reg.cancelAllGen, cancelGen);
  EXPECT_EQ(reg.revertAllGen, revGen);
  EXPECT_EQ(reg.slots[t.other.slot].cmd, otherCmd);
  EXPECT_EQ(reg.slots[t.other.slot].lockCmd, otherLockCmd);
  EXPECT_EQ(t.ed.ops.log, (std::vector<std::string>{"requestCapture", "requestCapture"}));
}

// ---------------------------------------------------------------------------
// Renaming

namespace {

// Lists rows in the panel's registry as a frame would find them now: this
// instance's row under `name`, every other at its slot, with its owner and
// name; and makes them the drawn frame's rows.
void listRows(Panel& ed, std::vector<RowRef> refs, std::vector<std::string> names) {
  ed.ops.listing = std::make_unique<vuvir::shm::Registry>();
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (refs[i].isThis) {
      ed.ops.ownName = names[i];
      ed.ops.ownSlot = refs[i].slot;
      continue;
    }
    vuvir::shm::Slot& slot = ed.ops.listing->slots[refs[i].slot];
    slot.owner = refs[i].owner;
    slot.beat = ed.ops.clock;
    vuvir::shm::TrackInfo t;
    std::snprintf(t.name, sizeof t.name, "%s", names[i].c_str());
    slot.info.write(t);
  }
  ed.in.rowRefs = refs;
  panelHits(ed.in.hitMap, int(refs.size()));
}

void type(Panel& ed, const char* text) { ed.in.text(text); }
void key(Panel& ed, EditKey k, bool shift = false, bool control = false) {
  ed.in.keyPress(&ed.ops, k, shift, control);
}

}  // namespace

TEST(EditorRename, ThisInstancesRowDeliversThroughSetUserName) {
  Panel ed;
  listRows(ed, {thisRow()}, {"Bass"});
  ed.click(rowName(0));
  EXPECT_FALSE(ed.in.rename.renaming) << "a single press does not open the field";
  const Reaction r = ed.doubleClick(rowName(0));
  EXPECT_TRUE(r.grabFocus);
  ASSERT_TRUE(ed.in.rename.renaming);
  EXPECT_EQ(ed.in.rename.nameEdit.text, "Bass");
  EXPECT_EQ(ed.in.rename.nameEdit.caret, 4);
  EXPECT_EQ(ed.in.rename.nameEdit.anchor, 0);
  type(ed, "K");
  EXPECT_EQ(ed.in.rename.nameEdit.text, "K");
  EXPECT_EQ(ed.in.rename.nameEdit.caret, 1);
  key(ed, EditKey::Return);
  EXPECT_FALSE(ed.in.rename.renaming);
  EXPECT_FALSE(ed.in.rename.nameEdit.active);
  EXPECT_EQ(ed.in.rename.nameEdit.text, "");
  EXPECT_EQ(ed.ops.log, (std::vector<std::string>{"setUserName [K]"}));

  struct Case {
    const char* what;
    std::string shown;
    std::function<void(Panel&)> edit;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"blanks around the same name", "Lead Vox",
       [](Panel& e) { type(e, "  Lead Vox  "); key(e, EditKey::Return); }, {}},
      {"blanks around a new name", "Lead",
       [](Panel& e) { type(e, "  Lead Vox  "); key(e, EditKey::Return); }, {"setUserName [Lead Vox]"}},
      {"cleared: the host's name comes back", "Keys",
       [](Panel& e) { key(e, EditKey::Backspace); key(e, EditKey::Return); }, {"setUserName []"}},
      {"Escape after typing", "Keys", [](Panel& e) { type(e, "Pad"); key(e, EditKey::Escape); }, {}},
      {"Return on the name unchanged", "Keys", [](Panel& e) { key(e, EditKey::Return); }, {}},
      {"Control+A then typing replaces all", "Keys",
       [](Panel& e) {
         key(e, EditKey::End);
         key(e, EditKey::A, false, true);
         type(e, "Pad");
         key(e, EditKey::Return);
       },
       {"setUserName [Pad]"}},
      {"A without Control is not select-all", "Keys",
       [](Panel& e) {
         key(e, EditKey::End);
         key(e, EditKey::A);
         type(e, "s");
         key(e, EditKey::Return);
       },
       {"setUserName [Keyss]"}},
      {"a control first byte is ignored, a tab dropped", "Keys",
       [](Panel& e) {
         type(e, "\x01Z");
         type(e, "\t");
         type(e, "A\tB");
         key(e, EditKey::Return);
       },
       {"setUserName [AB]"}},
      {"a name cut inside a character by its publisher", "Gtr\xC3",
       [](Panel& e) { key(e, EditKey::Return); }, {}},
      {"the typed name is kept by a press elsewhere, which then acts", "Keys",
       [](Panel& e) { type(e, "Pad"); e.click(kCapture); }, {"setUserName [Pad]", "requestCapture"}},
      {"a press on the field moves the caret to the end", "Keys",
       [](Panel& e) {
         e.click({150, 278});  // the field registers NameField where the name was
         type(e, "s");
         key(e, EditKey::Return);
       },
       {"setUserName [Keyss]"}},
      {"closing the editor drops the edit", "Keys",
       [](Panel& e) { type(e, "Pad"); e.in.close(&e.ops); }, {}},
  };
  for (const Case& c : cases) {
    Panel e;
    listRows(e, {thisRow()}, {c.shown});
    e.doubleClick(rowName(0));
    ASSERT_TRUE(e.in.rename.renaming) << c.what;
    e.in.hitMap.add(Ctrl::NameField, {82, 268, 180, 20}, 0);
    c.edit(e);
    EXPECT_EQ(e.ops.log, c.want) << c.what;
    EXPECT_FALSE(e.in.rename.renaming) << c.what;
  }

  // Keys and text while no field is open do nothing.
  Panel idle;
  EXPECT_FALSE(idle.in.keyPress(&idle.ops, EditKey::Return, false, false).redraw);
  EXPECT_FALSE(idle.in.text("x").redraw);
  EXPECT_TRUE(idle.ops.log.empty());
}

TEST(EditorRename, AnotherInstancesRowDeliversThroughTheRegistry) {
  TwoInstances t;
  t.ed.doubleClick(rowName(1));
  ASSERT_TRUE(t.ed.in.rename.renaming);
  type(t.ed, "Kit");
  key(t.ed, EditKey::Return);
  char got[vuvir::shm::kNameBytes] = {};
  ASSERT_TRUE(t.other.takeRename(got));
  EXPECT_STREQ(got, "Kit");

  // Cleared: an empty name travels, so the receiver falls back to its host's.
  t.ed.doubleClick(rowName(1));
  key(t.ed, EditKey::Delete);
  key(t.ed, EditKey::Return);
  ASSERT_TRUE(t.other.takeRename(got));
  EXPECT_STREQ(got, "");
  EXPECT_TRUE(t.ed.ops.log.empty());

  // Its slot changes hands while the field is open: the name is refused and
  // the newcomer receives nothing.
  t.ed.doubleClick(rowName(1));
  type(t.ed, "Late");
  const int k = t.other.slot;
  t.other.close();
  vuvir::shm::Client newcomer(t.name.name());
  ASSERT_TRUE(newcomer.open(kT0 + 1));
  ASSERT_EQ(newcomer.slot.load(), k);
  key(t.ed, EditKey::Return);
  EXPECT_FALSE(newcomer.takeRename(got));
}

TEST(EditorRename, TheFieldOpensOnThePressedInstanceOrNotAtAll) {
  const RowRef a = otherRow(2, 200), b = otherRow(5, 500), c = otherRow(1, 100);
  // The list changed between the drawn frame and the double click: a new
  // instance now comes first. The field opens on the instance pressed.
  Panel ed;
  listRows(ed, {a, b}, {"A", "B"});
  ed.click(rowName(1));
  listRows(ed, {c, a, b}, {"C", "A", "B"});
  ed.in.rowRefs = {a, b};  // the drawn frame's
  ed.t += 0.1;
  ed.in.buttonPress(&ed.ops, 0, ed.t, rowName(1).x, rowName(1).y);
  ASSERT_TRUE(ed.in.rename.renaming);
  EXPECT_EQ(ed.in.rename.nameEdit.text, "B");
  EXPECT_EQ(ed.in.rename.renameTarget.slot, 5);
  EXPECT_EQ(ed.in.rename.renameTarget.owner, 500u);
  EXPECT_EQ(ed.in.rowRefs.size(), 2u) << "the drawn frame's rows stay until the next frame";
  EXPECT_EQ(findRow({c, a, b}, ed.in.rename.renameTarget), 2);

  // The pressed instance went away (or its slot changed owner): no field.
  Panel gone;
  listRows(gone, {a, b}, {"A", "B"});
  gone.click(rowName(1));
  listRows(gone, {a, otherRow(5, 501)}, {"A", "B"});
  gone.in.rowRefs = {a, b};  // the drawn frame's
  gone.t += 0.1;
  const Reaction r = gone.in.buttonPress(&gone.ops, 0, gone.t, rowName(1).x, rowName(1).y);
  EXPECT_FALSE(r.grabFocus);
  EXPECT_FALSE(gone.in.rename.renaming);

  // This instance's row is found wherever it now stands.
  EXPECT_EQ(findRow({a, thisRow(7, 9), b}, thisRow()), 1);
  EXPECT_EQ(findRow({a, b}, thisRow()), -1);
  EXPECT_EQ(findRow({a, b}, otherRow(5, 499)), -1);

  // A double click on another name while editing keeps the first edit, then
  // opens the second.
  Panel two;
  listRows(two, {thisRow(), b}, {"Me", "B"});
  two.doubleClick(rowName(0));
  type(two, "Lead");
  two.doubleClick(rowName(1));
  EXPECT_EQ(two.ops.log, (std::vector<std::string>{"setUserName [Lead]"}));
  ASSERT_TRUE(two.in.rename.renaming);
  EXPECT_EQ(two.in.rename.renameTarget.slot, 5);
}

// Keys a host passes to the view instead of giving the window the focus:
// while the field is open, the keys it uses are answered "handled" and act as
// the window's own key and text events would; the host keeps every other
// key, and every key while no field is open.
TEST(EditorRename, KeysFromTheHostEditTheFieldAndAreAnsweredOnlyWhenUsed) {
  constexpr int kShift = kHostModShift, kCtrl = kHostModCommand;
  struct Key {
    char16_t ch;
    int code;
    int mods;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;     // after the field opened on "Keys", all selected
    std::vector<bool> handled;  // the answer for each key
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"typed characters, then Return", {{u'P', 0, kShift}, {u'\u00e4', 0, 0}, {0, kHostKeyReturn, 0}},
       {true, true, true}, {"setUserName [P\xC3\xA4]"}},
      {"Enter of the keypad, and a space by key code", {{u'a', 0, 0}, {0, kHostKeySpace, 0}, {u'b', 0, 0},
       {0, kHostKeyEnter, 0}}, {true, true, true, true}, {"setUserName [a b]"}},
      {"editing keys by code", {{0, kHostKeyEnd, 0}, {0, kHostKeyBack, 0}, {0, kHostKeyHome, 0},
       {0, kHostKeyDelete, 0}, {0, kHostKeyRight, kShift}, {u'X', 0, kShift}, {0, kHostKeyLeft, 0},
       {0, kHostKeyReturn, 0}}, {true, true, true, true, true, true, true, true}, {"setUserName [Xy]"}},
      {"editing keys by character (no key code)", {{u'\b', 0, 0}, {u'Z', 0, 0}, {u'\r', 0, 0}},
       {true, true, true}, {"setUserName [Z]"}},
      {"Escape by code drops the edit", {{u'Q', 0, 0}, {0, kHostKeyEscape, 0}}, {true, true}, {}},
      {"Escape by character", {{u'Q', 0, 0}, {27, 0, 0}}, {true, true}, {}},
      {"Control+A then typing replaces all", {{0, kHostKeyEnd, 0}, {u'a', 0, kCtrl}, {u'R', 0, 0},
       {0, kHostKeyReturn, 0}}, {true, true, true, true}, {"setUserName [R]"}},
      {"the host keeps shortcuts, Tab, arrows up and down and function keys",
       {{0, kHostKeyEnd, 0}, {u's', 0, kCtrl}, {u'x', 0, kHostModAlt}, {u'\t', 2, 0}, {0, 12, 0}, {0, 14, 0},
        {0, 40, 0}, {u'\t', 0, 0}, {0xD83D, 0, 0}, {0, kHostKeyLeft, 0}, {0x7F, 0, 0}, {0, kHostKeyReturn, 0}},
       {true, false, false, false, false, false, false, false, false, true, true, true}, {"setUserName [Key]"}},
  };
  for (const Case& c : cases) {
    Panel e;
    listRows(e, {thisRow()}, {"Keys"});
    e.doubleClick(rowName(0));
    ASSERT_TRUE(e.in.rename.renaming) << c.what;
    ASSERT_EQ(c.keys.size(), c.handled.size()) << c.what;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const Key& k = c.keys[i];
      const bool open = e.in.rename.renaming;
      EXPECT_EQ(e.in.hostKey(&e.ops, true, k.ch, k.code, k.mods), c.handled[i]) << c.what << " key " << i;
      // The release of a key the field took is the field's too, while it is open.
      if (open && e.in.rename.renaming) {
        EXPECT_EQ(e.in.hostKey(&e.ops, false, k.ch, k.code, k.mods), c.handled[i]) << c.what << " up " << i;
      }
    }
    EXPECT_EQ(e.ops.log, c.want) << c.what;
    EXPECT_FALSE(e.in.rename.renaming) << c.what;
  }

  // A character the full field has no room for is still the field's.
  Panel full;
  listRows(full, {thisRow()}, {std::string(39, 'n')});
  full.doubleClick(rowName(0));
  ASSERT_TRUE(full.in.rename.renaming);
  EXPECT_TRUE(full.in.hostKey(&full.ops, true, 0, kHostKeyEnd, 0));
  EXPECT_TRUE(full.in.hostKey(&full.ops, true, u'\u00e9', 0, 0));
  EXPECT_EQ(full.in.rename.nameEdit.text, std::string(39, 'n'));

  // No field open: the host keeps every key.
  Panel idle;
  for (const Key k : {Key{u'a', 0, 0}, Key{0, kHostKeyReturn, 0}, Key{0, kHostKeyEscape, 0}, Key{u'a', 0, kCtrl}}) {
    EXPECT_FALSE(idle.in.hostKey(&idle.ops, true, k.ch, k.code, k.mods));
    EXPECT_FALSE(idle.in.hostKey(&idle.ops, false, k.ch, k.code, k.mods));
  }
  EXPECT_TRUE(idle.ops.log.empty());
}
