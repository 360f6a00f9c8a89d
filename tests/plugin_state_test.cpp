// The saved state of an instance: what SerializeState writes (also with an
// analysis waiting for its commit), the tolerant reader over malformed, short
// and long chunks, the restored-once lock rule, and the track naming.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "plugin_fixture.h"
#include "vst3host/attribute_list.h"
#include "vuvir/shm/client.h"

using harness::chunkOf;
using plugtest::Instance;
using harness::kMarker;
using plugtest::paramsOf;
using plugtest::recordOf;
using plugtest::restoreResult;
using plugtest::stored;
using vuvir::Mode;

namespace {

bool sameResult(const harness::Result& a, const harness::Result& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

iplug::IByteChunk save(LevelsInLine& p) {
  iplug::IByteChunk c;
  EXPECT_TRUE(p.SerializeState(c));
  return c;
}

double sineRmsDb(double amp) { return 20 * std::log10(amp / std::sqrt(2.0)); }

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
  const auto defaults = harness::kDefaults;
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
  const auto first = stored(-30, -6), second = stored(-20, -4, 1);
  ASSERT_TRUE(restoreResult(*a, second, 0, &first));
  a->setMode(Mode::Sustained);
  a->setUserName(std::string(39, 'n'));
  a->setLocked(true);
  a->GetParam(kTrim)->Set(3.3);
  a->GetParam(kCaptureLength)->Set(7.5);
  a->storeEditorSize(1000, 600);
  const iplug::IByteChunk c = save(*a);

  Instance b;
  EXPECT_EQ(b->UnserializeState(c, 0), 168);
  EXPECT_EQ(paramsOf(*b), paramsOf(*a));
  const harness::Record ra = recordOf(*a), rb = recordOf(*b);
  EXPECT_EQ(rb.mode, 2);
  EXPECT_EQ(b->snapshot().mode, 2);
  EXPECT_EQ(b->snapshot().stagedAs, 2);  // forced: the audio path stages it so too
  EXPECT_TRUE(sameResult(rb.current, ra.current));
  EXPECT_TRUE(sameResult(rb.previous, ra.previous));
  EXPECT_EQ(rb.hasPrevious, 1);
  EXPECT_EQ(std::string(rb.name), std::string(39, 'n'));
  EXPECT_EQ(rb.locked, 1);  // a first restore takes the saved lock
  EXPECT_EQ(b->storedEditorWidth(), 1000);
  EXPECT_EQ(b->GetEditorWidth(), 1000);
  EXPECT_FALSE(b->snapshot().inGroup);
  EXPECT_FALSE(b.idleTellsHost());  // a restore is not a change to save
  // The audio path re-stages the restored measurement.
  const auto s = b->snapshot();
  EXPECT_NEAR(20 * std::log10(b.settle(0.3)), s.gainDb + 3.3, 1e-6);
}

TEST(PluginState, PendingAnalysisIsSavedAsItsCommitWouldMakeIt) {
  Instance a;
  ASSERT_TRUE(restoreResult(*a, stored(-30, -6)));
  ASSERT_TRUE(a.captureSine(0.1));  // handed over, not yet committed
  const iplug::IByteChunk c = save(*a);
  EXPECT_EQ(a->snapshot().rmsDb, -30);  // the instance itself is unchanged

  Instance b;
  ASSERT_EQ(b->UnserializeState(c, 0), 168);
  const harness::Record r = recordOf(*b);
  EXPECT_EQ(r.current.valid, 1u);
  EXPECT_EQ(r.current.heard, 2);
  EXPECT_NEAR(r.current.rmsDb, sineRmsDb(0.1), 0.01);
  EXPECT_NEAR(r.current.peakDb, -20, 0.01);
  EXPECT_EQ(r.previous.rmsDb, -30);
  EXPECT_EQ(r.hasPrevious, 1);
  a.idle();  // and it is still there to commit
  EXPECT_NEAR(a->snapshot().rmsDb, sineRmsDb(0.1), 0.01);

  // On a locked instance the pending analysis is not saved: it would be dropped.
  Instance l;
  ASSERT_TRUE(restoreResult(*l, stored(-30, -6)));
  ASSERT_TRUE(l.captureSine(0.1));
  l->setLocked(true);
  Instance c2;
  ASSERT_EQ(c2->UnserializeState(save(*l), 0), 168);
  EXPECT_EQ(recordOf(*c2).current.rmsDb, -30);
}

TEST(PluginState, RestoreCancelsCaptureAndDropsPendingAnalysis) {
  Instance p;
  ASSERT_TRUE(p.captureSine(0.1));  // pending
  p->requestCapture();               // and another one listening
  p.block(0.1);
  ASSERT_EQ(p->snapshot().capture, 1);
  Instance fresh;
  p->UnserializeState(save(*fresh), 0);
  EXPECT_EQ(p->snapshot().capture, 0);
  p.block(0.1);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);
}

TEST(PluginState, SavedLockTakesEffectOnlyOnTheFirstRestore) {
  harness::Record locked;
  locked.locked = 1;
  const iplug::IByteChunk lockedChunk = plugtest::chunk(chunkOf(harness::kDefaults, locked).bytes);
  const iplug::IByteChunk openChunk = plugtest::chunk(chunkOf(harness::kDefaults, harness::Record{}).bytes);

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
  harness::Record full;
  full.mode = 1;
  full.current = stored(-30, -6);
  full.previous = stored(-20, -3, 1);
  full.hasPrevious = 1;
  std::memcpy(full.name, "Bass", 4);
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

  harness::Writer seven;
  seven.u32(kMarker).i32(1);
  for (double v : {6.0, -12.0, -30.0, -3.0, 8.0, 99.0, 98.0}) seven.f64(v);
  seven.u32(kMarker).i32(800).i32(500).u32(0x53545331).u32(100).raw(&full, 100);

  harness::Writer three;
  three.u32(kMarker).i32(1).f64(6).f64(-12).f64(-30);
  three.u32(kMarker).i32(800).i32(500).u32(0x53545331).u32(100).raw(&full, 100);

  harness::Record badMode = full;
  badMode.mode = 7;
  harness::Record negMode = full;
  negMode.mode = -1;
  harness::Record noNul = full;
  std::memset(noNul.name, 'z', 40);
  harness::Record hostile = full;
  std::memcpy(hostile.name, "\xC0\xAF" "Bass\x1B[2J\xC2\x9B\xE2\x80\xAE\xED\xA0\x80", 18);

  harness::Writer shortRecord = chunkOf(other, full, 800, 500, 56);
  harness::Writer overlong = chunkOf(other, full, 800, 500, 100);
  overlong.bytes.resize(overlong.bytes.size() - 1);  // length 100, 99 bytes left
  harness::Writer unknownFirst;
  unknownFirst.u32(kMarker).i32(1);
  for (double v : other) unknownFirst.f64(v);
  unknownFirst.u32(kMarker).i32(800).i32(500).u32(0x53585858).u32(4).u32(0xFFFFFFFF);
  harness::Record second = full;
  second.mode = 2;
  unknownFirst.u32(0x53545331).u32(100).raw(&full, 100).u32(0x53545331).u32(100).raw(&second, 100);
  harness::Writer withBypass = chunkOf(other, full, 800, 500);
  withBypass.u32(1);
  harness::Writer nonFinite;
  nonFinite.u32(kMarker).i32(1).f64(NAN).f64(INFINITY).f64(-100).f64(5).f64(1e9);
  nonFinite.u32(kMarker).i32(800).i32(500).u32(0x53545331).u32(100).raw(&full, 100);
  harness::Writer cutInParams;
  cutInParams.u32(kMarker).i32(1).f64(6).f64(-12).u32(0x12345678);
  harness::Writer noSecondMarker;
  noSecondMarker.u32(kMarker).i32(1);
  for (double v : other) noSecondMarker.f64(v);
  noSecondMarker.u32(7).u32(8).u32(9);
  harness::Writer markerCut = chunkOf(other, full, 800, 500);
  markerCut.bytes.resize(48 + 8);  // marker and width only

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Expect e;
  } cases[] = {
      {"not ours", harness::Writer().u32(0x12345678).i32(1).f64(6).bytes, {-1, before, -1, keepRms, nullptr, 720}},
      {"marker only", harness::Writer().u32(kMarker).bytes, {-1, before, -1, keepRms, nullptr, 720}},
      {"no value", harness::Writer().u32(kMarker).i32(1).u32(kMarker).bytes, {-1, before, -1, keepRms, nullptr, 720}},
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
      // Malformed bytes become U+FFFD, control characters go (name_text.h).
      {"name with malformed and control bytes", chunkOf(other, hostile, 800, 500).bytes,
       {168, other, 1, -30, "\xEF\xBF\xBD\xEF\xBF\xBD" "Bass[2J\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 800}},
  };

  for (const auto& c : cases) {
    Instance p;
    for (int i = 0; i < kNumParams; ++i) p->GetParam(i)->Set(before[i]);
    ASSERT_TRUE(restoreResult(*p, stored(-40, -30), 2));
    p->setUserName("Before");
    iplug::IByteChunk chunk;
    if (!c.bytes.empty()) chunk.PutBytes(c.bytes.data(), int(c.bytes.size()));
    EXPECT_EQ(p->UnserializeState(chunk, 0), c.e.ret) << c.what;
    EXPECT_EQ(paramsOf(*p), c.e.params) << c.what;
    const harness::Record r = recordOf(*p);
    EXPECT_EQ(r.mode, c.e.mode < 0 ? 2 : c.e.mode) << c.what;
    EXPECT_EQ(r.current.rmsDb, std::isnan(c.e.currentRms) ? -40.0f : c.e.currentRms) << c.what;
    EXPECT_EQ(std::string(r.name), c.e.name ? c.e.name : "Before") << c.what;
    EXPECT_EQ(p->storedEditorWidth(), c.e.width) << c.what;
  }
}

TEST(PluginState, ChunkAtAnOffsetAndBadStarts) {
  harness::Record rec;
  rec.mode = 1;
  harness::Writer b;
  b.u32(0xDEADBEEF).raw("xy", 2);
  const auto body = chunkOf({1, -20, -30, -2, 3}, rec).bytes;
  b.raw(body.data(), body.size());
  const iplug::IByteChunk c = plugtest::chunk(b.bytes);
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
    p->storeEditorSize(w, 440);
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

// What a host passes with setChannelContextInfos; the host is never told of
// the change (only a user's rename is saved with the project).
void hostSays(Instance& p, const std::string& name) {
  auto a = vst3host::AttributeList::make();
  a->setText("channel name", name);
  a->setInt("channel name length", vst3::int64(vst3::toUtf16(name).size()));
  p.idleTellsHost();
  p->setChannelContextInfos(a.get());
  EXPECT_FALSE(p.idleTellsHost());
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
      {"\nKeys\n", "Keys", true},                  // control characters are dropped (name_text.h)
      {"\x1B[31mBass\x07\xC2\x9B\xE2\x80\xAE", "[31mBass", true},
      {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789", true},
      {"1234567890123456789012345678901234567890", "Before", false},  // 40 bytes: ignored
      {"   1234567890123456789012345678901234567890  ", "Before", false},
  };
  for (const auto& c : cases) {
    Instance p;
    hostSays(p, "Host track");
    p->setUserName("Before");
    p.idleTellsHost();
    p->setUserName(c.typed);
    EXPECT_EQ(p->displayName(), c.shown) << c.typed;
    EXPECT_EQ(p.idleTellsHost(), c.dirty) << c.typed;
  }
}

TEST(PluginNaming, HostNameFollowsAndDefaults) {
  Instance p;  // the first instance on this test's own segment takes slot 0
  EXPECT_EQ(p->displayName(), "Instance 1");

  hostSays(p, "Drums");
  EXPECT_EQ(p->displayName(), "Drums");
  hostSays(p, "");  // an empty name keeps the one before
  EXPECT_EQ(p->displayName(), "Drums");

  p->setUserName("Drums");  // typing the host's name is no override
  hostSays(p, "Kit");
  EXPECT_EQ(p->displayName(), "Kit");

  p->setUserName("Mine");
  hostSays(p, "Kit 2");
  EXPECT_EQ(p->displayName(), "Mine");

  // A host's name is cleaned as a typed one: control characters dropped; one
  // of nothing else keeps the name before.
  hostSays(p, "\x1B]0;x\x07Kit\xE2\x80\xAE 3\xC2\x85");
  p->setUserName("");
  EXPECT_EQ(p->displayName(), "]0;xKit 3");
  hostSays(p, "\x1B\x07");
  EXPECT_EQ(p->displayName(), "]0;xKit 3");

  // UTF-16 from the host arrives as UTF-8.
  Instance q;
  EXPECT_EQ(q->displayName(), "Instance 2");
  hostSays(q, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA");
  EXPECT_EQ(q->displayName(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA");

  // With every slot of the machine taken the instance holds none and calls
  // itself "This instance".
  const long long now = plugtest::TestClock::read();
  std::vector<std::unique_ptr<vuvir::shm::Client>> others;
  for (int i = 0; i < vuvir::shm::kSlotCount - 2; ++i) {
    others.push_back(std::make_unique<vuvir::shm::Client>(harness::processSegment()));
    ASSERT_TRUE(others.back()->open(now)) << i;
  }
  Instance r;
  EXPECT_EQ(r->displayName(), "This instance");
}

// The component state through the framework: chunk then bypass word; a
// restore never leaves the instance bypassed.
TEST(PluginState, ComponentStateRoundTripAndRestoreClearsBypass) {
  plugtest::Instance a(64, true);
  ASSERT_TRUE(restoreResult(*a.plug, stored(-30, -6)));
  a.plug->SetBypassed(true);
  a.plug->setParamNormalized(iplug::kBypassParamId, 1.0);
  const std::vector<unsigned char> saved = a.getState();
  ASSERT_EQ(saved.size(), 172u);
  uint32_t bypassWord = 0;
  std::memcpy(&bypassWord, saved.data() + 168, 4);
  EXPECT_EQ(bypassWord, 1u);

  plugtest::Instance b(64, true);
  b.plug->SetBypassed(true);
  EXPECT_EQ(b.setState(saved), vst3::kResultOk);
  EXPECT_FALSE(b.plug->GetBypassed());
  EXPECT_EQ(b.plug->getParamNormalized(iplug::kBypassParamId), 0.0);
  EXPECT_EQ(recordOf(*b.plug).current.rmsDb, -30);
}
