// The saved state of an instance: what SerializeState writes (also with an
// analysis waiting for its commit), the tolerant reader over malformed, short
// and long chunks, the restored-once lock rule, and the track naming.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "iplug/vst3/utf16.h"
#include "plugin_fixture.h"
#include "plugin_vst3_driver.h"

using plugtest::ChunkBuilder;
using plugtest::chunkOf;
using plugtest::commitResult;
using plugtest::defaultParams;
using plugtest::handOver;
using plugtest::Instance;
using plugtest::kMarker;
using plugtest::StateRecord;
using plugtest::stored;
using vuvir::Mode;

namespace {

std::vector<double> paramsOf(LevelsInLine& p) {
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back(p.GetParam(i)->Value());
  return v;
}

StateRecord recordOf(LevelsInLine& p) {
  std::lock_guard<std::mutex> lock(p.stateMutex);
  StateRecord r;
  r.mode = p.modeSetting;
  r.current = p.current;
  r.previous = p.previous;
  r.hasPrevious = p.hasPrevious;
  std::memcpy(r.userName, p.userName, 40);
  r.isLocked = p.isLocked;
  return r;
}

bool sameResult(const levelsinline::StoredResult& a, const levelsinline::StoredResult& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

iplug::IByteChunk save(LevelsInLine& p) {
  iplug::IByteChunk c;
  EXPECT_TRUE(p.SerializeState(c));
  return c;
}

}  // namespace

TEST(PluginState, DefaultChunkLayout) {
  Instance p;
  const iplug::IByteChunk c = save(*p);
  ASSERT_EQ(c.Size(), 168);
  const uint8_t* d = c.GetData();
  auto u32 = [&](int at) { uint32_t v; std::memcpy(&v, d + at, 4); return v; };
  auto f64 = [&](int at) { double v; std::memcpy(&v, d + at, 8); return v; };
  EXPECT_EQ(d[0], 0x53);
  EXPECT_EQ(d[3], 0x4C);
  EXPECT_EQ(u32(0), kMarker);
  EXPECT_EQ(u32(4), 1u);
  const auto defaults = defaultParams();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f64(8 + 8 * i), defaults[i]);
  EXPECT_EQ(u32(48), kMarker);
  EXPECT_EQ(u32(52), 720u);
  EXPECT_EQ(u32(56), 440u);
  EXPECT_EQ(u32(60), 0x53545331u);
  EXPECT_EQ(u32(64), 100u);
  for (int i = 68; i < 168; ++i) EXPECT_EQ(d[i], 0) << i;
}

TEST(PluginState, SaveAndRestoreRoundTrip) {
  Instance a;
  commitResult(*a, -30, -6);
  commitResult(*a, -20, -4, Mode::Percussive);
  a->setMode(Mode::Sustained);
  a->setUserName(std::string(39, 'n'));
  a->setLocked(true);
  a->GetParam(kTrim)->Set(3.3);
  a->GetParam(kCaptureLength)->Set(7.5);
  a->editorWidth = 1000;
  a->editorHeight = 600;
  const iplug::IByteChunk c = save(*a);

  Instance b;
  EXPECT_EQ(b->UnserializeState(c, 0), 168);
  EXPECT_EQ(paramsOf(*b), paramsOf(*a));
  const StateRecord ra = recordOf(*a), rb = recordOf(*b);
  EXPECT_EQ(rb.mode, 2);
  EXPECT_EQ(b->audioMode.load(), 2);
  EXPECT_TRUE(sameResult(rb.current, ra.current));
  EXPECT_TRUE(sameResult(rb.previous, ra.previous));
  EXPECT_EQ(rb.hasPrevious, 1);
  EXPECT_EQ(std::string(rb.userName), std::string(39, 'n'));
  EXPECT_EQ(rb.isLocked, 1);  // a first restore takes the saved lock
  EXPECT_EQ(b->editorWidth.load(), 1000);
  EXPECT_EQ(b->GetEditorWidth(), 1000);
  EXPECT_EQ(b->resultBatch, 0u);
  EXPECT_FALSE(b->hostDirty.load());
  // The audio path re-stages the restored measurement.
  const auto s = b->snapshot();
  EXPECT_NEAR(20 * std::log10(b.settle(0.3)), s.gainDb + 3.3, 1e-6);
}

TEST(PluginState, PendingAnalysisIsSavedAsItsCommitWouldMakeIt) {
  Instance a;
  commitResult(*a, -30, -6);
  handOver(*a, -22, -10, Mode::Percussive);
  const iplug::IByteChunk c = save(*a);
  EXPECT_TRUE(a->pendingReady.load());  // the instance itself is unchanged
  EXPECT_EQ(a->snapshot().rmsDb, -30);

  Instance b;
  ASSERT_EQ(b->UnserializeState(c, 0), 168);
  const StateRecord r = recordOf(*b);
  EXPECT_EQ(r.current.valid, 1u);
  EXPECT_EQ(r.current.heard, 1);
  EXPECT_EQ(r.current.rmsDb, -22);
  EXPECT_EQ(r.current.peakDb, -10);
  EXPECT_EQ(r.previous.rmsDb, -30);
  EXPECT_EQ(r.hasPrevious, 1);

  // On a locked instance the pending analysis is not saved: it would be dropped.
  a->setLocked(true);
  Instance c2;
  ASSERT_EQ(c2->UnserializeState(save(*a), 0), 168);
  EXPECT_EQ(recordOf(*c2).current.rmsDb, -30);
}

TEST(PluginState, RestoreCancelsCaptureAndDropsPendingAnalysis) {
  Instance p;
  p->requestCapture();
  p.block(0.1);
  handOver(*p, -22, -10, Mode::Sustained);
  const iplug::IByteChunk c = save(*Instance());
  p->UnserializeState(c, 0);
  EXPECT_EQ(p->capturing.load(), 0);
  EXPECT_FALSE(p->pendingReady.load());
  p.block(0.1);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Idle);
}

TEST(PluginState, SavedLockTakesEffectOnlyOnTheFirstRestore) {
  StateRecord locked;
  locked.isLocked = 1;
  const iplug::IByteChunk lockedChunk = chunkOf(defaultParams(), locked).chunk();
  const iplug::IByteChunk openChunk = chunkOf(defaultParams(), StateRecord{}).chunk();

  Instance fresh;
  fresh->UnserializeState(lockedChunk, 0);
  EXPECT_TRUE(fresh->locked());
  fresh->UnserializeState(openChunk, 0);
  EXPECT_TRUE(fresh->locked());  // second restore: the lock stays as it was

  Instance restored;
  restored->UnserializeState(openChunk, 0);
  restored->UnserializeState(lockedChunk, 0);
  EXPECT_FALSE(restored->locked());
}

// The tolerant reader, case by case. Each chunk goes into an instance whose
// state differs from every default, so what was read and what was kept show.
TEST(PluginState, TolerantReaderTable) {
  StateRecord full;
  full.mode = 1;
  full.current = stored(-30, -6);
  full.previous = stored(-20, -3, 1);
  full.hasPrevious = 1;
  std::memcpy(full.userName, "Bass", 4);
  const std::vector<double> other = {6, -12, -30, -3, 8};

  struct Expect {
    int ret;                       // returned position (-1 = refused)
    std::vector<double> params;    // parameter values afterwards
    int mode;                      // -1: as before the call
    float currentRms;              // NaN: as before the call
    const char* name;              // nullptr: as before the call
    int width;                     // editor width afterwards
  };
  const std::vector<double> before = {1, -20, -22, -2, 5};
  const float keepRms = NAN;

  ChunkBuilder seven;
  seven.u32(kMarker).i32(1);
  for (double v : {6.0, -12.0, -30.0, -3.0, 8.0, 99.0, 98.0}) seven.f64(v);
  seven.u32(kMarker).i32(800).i32(500).u32(0x53545331).u32(100).raw(&full, 100);

  ChunkBuilder three;
  three.u32(kMarker).i32(1).f64(6).f64(-12).f64(-30);
  three.u32(kMarker).i32(800).i32(500).u32(0x53545331).u32(100).raw(&full, 100);

  StateRecord badMode = full;
  badMode.mode = 7;
  StateRecord negMode = full;
  negMode.mode = -1;
  StateRecord noNul = full;
  std::memset(noNul.userName, 'z', 40);

  ChunkBuilder shortRecord = chunkOf(other, full, 800, 500, 56);
  ChunkBuilder overlong = chunkOf(other, full, 800, 500, 100);
  overlong.bytes.resize(overlong.bytes.size() - 1);  // length 100, 99 bytes left
  ChunkBuilder unknownFirst;
  unknownFirst.u32(kMarker).i32(1);
  for (double v : other) unknownFirst.f64(v);
  unknownFirst.u32(kMarker).i32(800).i32(500).u32(0x53585858).u32(4).u32(0xFFFFFFFF);
  StateRecord second = full;
  second.mode = 2;
  unknownFirst.u32(0x53545331).u32(100).raw(&full, 100).u32(0x53545331).u32(100).raw(&second, 100);
  ChunkBuilder withBypass = chunkOf(other, full, 800, 500);
  withBypass.u32(1);
  ChunkBuilder nonFinite;
  nonFinite.u32(kMarker).i32(1).f64(NAN).f64(INFINITY).f64(-100).f64(5).f64(1e9);
  nonFinite.u32(kMarker).i32(800).i32(500).u32(0x53545331).u32(100).raw(&full, 100);
  ChunkBuilder cutInParams;
  cutInParams.u32(kMarker).i32(1).f64(6).f64(-12).u32(0x12345678);
  ChunkBuilder noSecondMarker;
  noSecondMarker.u32(kMarker).i32(1);
  for (double v : other) noSecondMarker.f64(v);
  noSecondMarker.u32(7).u32(8).u32(9);
  ChunkBuilder markerCut = chunkOf(other, full, 800, 500);
  markerCut.bytes.resize(48 + 8);  // marker and width only

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Expect e;
  } cases[] = {
      {"not ours", ChunkBuilder().u32(0x12345678).i32(1).f64(6).bytes, {-1, before, -1, keepRms, nullptr, 720}},
      {"marker only", ChunkBuilder().u32(kMarker).bytes, {-1, before, -1, keepRms, nullptr, 720}},
      {"no value", ChunkBuilder().u32(kMarker).i32(1).u32(kMarker).bytes, {-1, before, -1, keepRms, nullptr, 720}},
      {"empty", {}, {-1, before, -1, keepRms, nullptr, 720}},
      {"whole", chunkOf(other, full, 800, 500).bytes, {168, other, 1, -30, "Bass", 800}},
      {"three values", three.bytes, {152, {6, -12, -30, -2, 5}, 1, -30, "Bass", 800}},
      {"seven values", seven.bytes, {184, other, 1, -30, "Bass", 800}},
      {"mode 7", chunkOf(other, badMode, 800, 500).bytes, {168, other, 0, -30, "Bass", 800}},
      {"mode -1", chunkOf(other, negMode, 800, 500).bytes, {168, other, 0, -30, "Bass", 800}},
      {"width 50", chunkOf(other, full, 50, 500).bytes, {168, other, 1, -30, "Bass", 720}},
      {"height 9000", chunkOf(other, full, 800, 9000).bytes, {168, other, 1, -30, "Bass", 720}},
      {"56-byte record", shortRecord.bytes, {124, other, 1, -30, "", 800}},
      {"record past the end", overlong.bytes, {60, other, 0, 0, "", 800}},
      {"unknown record, two STS1", unknownFirst.bytes, {288, other, 2, -30, "Bass", 800}},
      {"bypass word after", withBypass.bytes, {168, other, 1, -30, "Bass", 800}},
      {"non-finite and out of range", nonFinite.bytes, {168, {1, -20, -40, 0, 10}, 1, -30, "Bass", 800}},
      {"cut in the values", cutInParams.bytes, {28, {6, -12, -22, -2, 5}, 0, 0, "", 720}},
      {"no second marker", noSecondMarker.bytes, {60, other, 0, 0, "", 720}},
      {"second marker cut", markerCut.bytes, {52, other, 0, 0, "", 720}},
      {"name without NUL", chunkOf(other, noNul, 800, 500).bytes, {168, other, 1, -30, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 800}},
  };

  for (const auto& c : cases) {
    Instance p;
    for (int i = 0; i < kNumParams; ++i) p->GetParam(i)->Set(before[i]);
    commitResult(*p, -40, -30);
    p->setMode(Mode::Sustained);
    p->setUserName("Before");
    iplug::IByteChunk chunk;
    if (!c.bytes.empty()) chunk.PutBytes(c.bytes.data(), int(c.bytes.size()));
    EXPECT_EQ(p->UnserializeState(chunk, 0), c.e.ret) << c.what;
    EXPECT_EQ(paramsOf(*p), c.e.params) << c.what;
    const StateRecord r = recordOf(*p);
    EXPECT_EQ(r.mode, c.e.mode < 0 ? 2 : c.e.mode) << c.what;
    EXPECT_EQ(r.current.rmsDb, std::isnan(c.e.currentRms) ? -40.0f : c.e.currentRms) << c.what;
    EXPECT_EQ(std::string(r.userName), c.e.name ? c.e.name : "Before") << c.what;
    EXPECT_EQ(p->editorWidth.load(), c.e.width) << c.what;
  }
}

TEST(PluginState, ChunkAtAnOffsetAndBadStarts) {
  StateRecord rec;
  rec.mode = 1;
  ChunkBuilder b;
  b.u32(0xDEADBEEF).raw("xy", 2);
  const auto body = chunkOf({1, -20, -30, -2, 3}, rec).bytes;
  b.raw(body.data(), body.size());
  const iplug::IByteChunk c = b.chunk();
  Instance p;
  EXPECT_EQ(p->UnserializeState(c, 6), 6 + 168);
  EXPECT_EQ(p->snapshot().mode, 1);
  EXPECT_EQ(p->UnserializeState(c, -1), -1);
  EXPECT_EQ(p->UnserializeState(c, c.Size()), -1);
  EXPECT_EQ(p->UnserializeState(c, c.Size() - 2), -1);
}

TEST(PluginState, EditorSizesOutsideTheRangeAreSavedAsZero) {
  for (int w : {50, 9000, 99, 8001}) {
    Instance p;
    p->editorWidth = w;
    const iplug::IByteChunk c = save(*p);
    int32_t saved = -1, h = -1;
    std::memcpy(&saved, c.GetData() + 52, 4);
    std::memcpy(&h, c.GetData() + 56, 4);
    EXPECT_EQ(saved, 0) << w;
    EXPECT_EQ(h, 440) << w;
  }
}

// ---- naming ----

namespace {

// The attributes a host passes with setChannelContextInfos.
class Attributes : public vst3::IAttributeList {
 public:
  std::map<std::string, std::u16string> strings;
  std::map<std::string, vst3::int64> ints;
  void name(const std::string& utf8) {
    strings["channel name"] = vst3::toUtf16(utf8);
    ints["channel name length"] = vst3::int64(strings["channel name"].size());
  }

  vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::tresult setInt(vst3::AttrID id, vst3::int64 v) override {
    ints[id] = v;
    return vst3::kResultOk;
  }
  vst3::tresult getInt(vst3::AttrID id, vst3::int64& v) override {
    auto it = ints.find(id);
    if (it == ints.end()) return vst3::kResultFalse;
    v = it->second;
    return vst3::kResultOk;
  }
  vst3::tresult setFloat(vst3::AttrID, double) override { return vst3::kResultFalse; }
  vst3::tresult getFloat(vst3::AttrID, double&) override { return vst3::kResultFalse; }
  vst3::tresult setString(vst3::AttrID id, const vst3::TChar* s) override {
    strings[id] = s;
    return vst3::kResultOk;
  }
  vst3::tresult getString(vst3::AttrID id, vst3::TChar* out, vst3::uint32 bytes) override {
    auto it = strings.find(id);
    if (it == strings.end() || bytes < 2) return vst3::kResultFalse;
    const size_t units = std::min<size_t>(it->second.size(), bytes / 2 - 1);
    std::memcpy(out, it->second.data(), units * 2);
    out[units] = 0;
    return vst3::kResultOk;
  }
  vst3::tresult setBinary(vst3::AttrID, const void*, vst3::uint32) override { return vst3::kResultFalse; }
  vst3::tresult getBinary(vst3::AttrID, const void*&, vst3::uint32&) override { return vst3::kResultFalse; }
};

void hostSays(LevelsInLine& p, const std::string& name) {
  Attributes a;
  a.name(name);
  p.hostDirty.store(false);
  p.setChannelContextInfos(&a);
  EXPECT_FALSE(p.hostDirty.load());
}

}  // namespace

TEST(PluginNaming, TypedNamesTable) {
  struct Case {
    const char* typed;
    const char* shown;
    bool dirty;
  } cases[] = {
      {"  Bass  ", "Bass", true},
      {"\tLead\t", "Lead", true},
      {" \t \t", "Host track", true},            // clears the override
      {"Host track", "Host track", true},         // the host's own name clears it too
      {"\nKeys\n", "\nKeys\n", true},             // line breaks are not trimmed
      {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789", true},
      {"1234567890123456789012345678901234567890", "Before", false},  // 40 bytes: ignored
      {"   1234567890123456789012345678901234567890  ", "Before", false},
  };
  for (const auto& c : cases) {
    Instance p;
    hostSays(*p, "Host track");
    p->setUserName("Before");
    p->hostDirty.store(false);
    p->setUserName(c.typed);
    EXPECT_EQ(p->displayName(), c.shown) << c.typed;
    EXPECT_EQ(p->hostDirty.load(), c.dirty) << c.typed;
  }
}

TEST(PluginNaming, HostNameFollowsAndDefaults) {
  Instance p;
  const int slot = p->client.slot.load();
  const std::string numbered = slot >= 0 ? "Instance " + std::to_string(slot + 1) : "This instance";
  EXPECT_EQ(p->displayName(), numbered);

  hostSays(*p, "Drums");
  EXPECT_EQ(p->displayName(), "Drums");
  hostSays(*p, "");  // an empty name keeps the one before
  EXPECT_EQ(p->displayName(), "Drums");

  p->setUserName("Drums");  // typing the host's name is no override
  hostSays(*p, "Kit");
  EXPECT_EQ(p->displayName(), "Kit");

  p->setUserName("Mine");
  hostSays(*p, "Kit 2");
  EXPECT_EQ(p->displayName(), "Mine");

  // UTF-16 from the host arrives as UTF-8.
  Instance q;
  hostSays(*q, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA");
  EXPECT_EQ(q->displayName(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA");

  // Without a slot the instance calls itself "This instance".
  Instance r;
  r->client.close();
  EXPECT_EQ(r->displayName(), "This instance");
}

// The component state through the framework: chunk then bypass word; a
// restore never leaves the instance bypassed.
TEST(PluginState, ComponentStateRoundTripAndRestoreClearsBypass) {
  plugtest::Vst3Driver a(64, true);
  commitResult(*a.plug, -30, -6);
  a.plug->SetBypassed(true);
  a.plug->setParamNormalized(iplug::kBypassParamId, 1.0);
  const std::vector<uint8_t> saved = a.getState();
  ASSERT_EQ(saved.size(), 172u);
  uint32_t bypassWord = 0;
  std::memcpy(&bypassWord, saved.data() + 168, 4);
  EXPECT_EQ(bypassWord, 1u);

  plugtest::Vst3Driver b(64, true);
  b.plug->SetBypassed(true);
  EXPECT_EQ(b.setState(saved), vst3::kResultOk);
  EXPECT_FALSE(b.plug->GetBypassed());
  EXPECT_EQ(b.plug->getParamNormalized(iplug::kBypassParamId), 0.0);
  EXPECT_EQ(recordOf(*b.plug).current.rmsDb, -30);
}
