// The built bundle's saved state through vst3host: the component state of a
// default instance byte by byte, round trips, the bypass word, and malformed
// or foreign chunks handed to the real setState.
#include <cmath>
#include <functional>
#include <limits>

#include "bundle_support.h"

using namespace bundletest;
using namespace vst3;

namespace {

// The fields of a saved component state, read back by offset.
struct Saved {
  // Plain values in the order Trim, Sustained, Percussive, Ceiling, Length.
  double params[5];
  int32_t width, height, mode, hasPrevious, locked;
  Result current, previous;
  std::string name;
  uint32_t bypass;
};

// Takes the 172-byte layout apart: values from offset 8, editor size at 52 and 56, the record from
// 68, the bypass word at 168. The size check is an EXPECT because gtest's ASSERT macros need a
// void function, so reading goes on after a failure.
Saved parse(const Bytes& b) {
  EXPECT_EQ(b.size(), 172u);
  Saved s{};
  for (int i = 0; i < 5; ++i) s.params[i] = readLE<double>(b, 8 + 8 * i);
  s.width = readLE<int32_t>(b, 52);
  s.height = readLE<int32_t>(b, 56);
  const Record r = recordAt(b);
  s.mode = r.mode;
  s.current = r.current;
  s.previous = r.previous;
  s.hasPrevious = r.hasPrevious;
  // The stored name field may be full with no NUL, so the length is bounded by the field.
  s.name.assign(r.name, strnlen(r.name, sizeof r.name));
  s.locked = r.locked;
  s.bypass = readLE<uint32_t>(b, 168);
  return s;
}

TEST(BundleState, DefaultInstanceStateByteByByte) {
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  Bytes b = l.state();
  ASSERT_EQ(b.size(), 172u) << "168-byte chunk + 4-byte bypass word";
  const unsigned char marker[4] = {0x53, 0x4C, 0x56, 0x4C};
  EXPECT_EQ(std::memcmp(b.data(), marker, 4), 0);
  EXPECT_EQ(readLE<int32_t>(b, 4), 1);
  const double params[5] = {0, -18, -25, -1, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(readLE<double>(b, 8 + 8 * i), params[i]) << i;
  // The marker appears a second time right after the values. There is no count of values in the
  // chunk, so this second marker is what ends them.
  EXPECT_EQ(std::memcmp(b.data() + 48, marker, 4), 0);
  EXPECT_EQ(readLE<int32_t>(b, 52), 720);
  EXPECT_EQ(readLE<int32_t>(b, 56), 440);
  const unsigned char sts1[4] = {0x31, 0x53, 0x54, 0x53};
  EXPECT_EQ(std::memcmp(b.data() + 60, sts1, 4), 0);
  // The length of the record: 68 + 100 = 168, exactly where the bypass word begins.
  EXPECT_EQ(readLE<uint32_t>(b, 64), 100u);
  // An all-zero record means mode 0, no current or previous result, an empty name and no lock.
  // ASSERT stops at the first wrong byte and spares up to a hundred failure lines.
  for (size_t i = 68; i < 168; ++i) ASSERT_EQ(b[i], 0) << "record byte " << i - 68;
  EXPECT_EQ(readLE<uint32_t>(b, 168), 0u);
}

// Fills all the record's fields and gives the values and editor size non-default settings within
// their limits. Nothing needs clamping, so what is saved afterwards can be compared byte for byte
// with what went in.
TEST(BundleState, RoundTripKeepsEveryField) {
  Record r;
  r.mode = 2;
  r.current = {1, 1, -23.5f, -4.25f, 0.75f, 9.5f};
  r.previous = {1, 2, -31.0f, -12.0f, 0.25f, 3.0f};
  r.hasPrevious = 1;
  // The name is 11 bytes: nine up to and including the second space, and two for the accented
  // letter. No terminator is copied.
  std::memcpy(r.name, "Lead vox \xC3\xA9", 11);
  r.locked = 1;
  Bytes in = componentState({2.5, -20, -30, -3, 6.5}, r, 800, 500);
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l.inst->setState(in), kResultOk);
  EXPECT_EQ(l.state(), in);
  // The controller follows the restored parameters.
  EXPECT_NEAR(l.inst->normalized(kTrim), norm(kTrim, 2.5), 1e-12);
  EXPECT_NEAR(l.inst->normalized(kLength), norm(kLength, 6.5), 1e-12);
}

TEST(BundleState, SetStateForcesBypassOff) {
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  // Bypassed by the host: the signal passes untouched and the state says so.
  vst3host::ParameterChanges ch;
  ch.add(kBypass, 0, 1.0);
  // Trim is raised by 6 dB in the same block, so an unchanged output shows that bypass wins over
  // the gain and not merely that there was no gain to apply.
  ch.add(kTrim, 0, norm(kTrim, 6));
  auto out = runConstant(*l.inst, 256, 0.25f, &ch);
  EXPECT_EQ(out.back(), 0.25f);
  EXPECT_EQ(readLE<uint32_t>(l.state(), 168), 1u);

  // The last argument writes a bypass word of 1 into the chunk. The restore must ignore it and
  // also clear the bypass that the host has just set.
  Bytes bypassed = componentState(kDefaults, sustainedResult(-30, -6), 720, 440, 1);
  ASSERT_EQ(l.inst->setState(bypassed), kResultOk);
  EXPECT_EQ(l.inst->normalized(kBypass), 0.0);
  EXPECT_EQ(readLE<uint32_t>(l.state(), 168), 0u);
  // Runs 40 * 256 = 10240 samples so that the gain has time to settle before the last sample is
  // judged.
  for (int i = 0; i < 40; ++i) out = runConstant(*l.inst, 256, 0.25f);
  // The 5 dB come from the lower of two limits. The level of -30 would need 12 dB to reach the -18
  // target, but the peak of -6 may rise only 5 dB to the -1 ceiling. Trim is back at 0, so 0.25
  // comes out near 0.4446.
  EXPECT_NEAR(out.back(), 0.25 * dbToGain(5), 1e-6) << "processing with the restored result";
}

// A state that differs from the defaults everywhere, to see what a malformed
// chunk changes.
Record priorRecord() {
  // What the instance holds before the chunk under test arrives. Mode 1, the name and the levels
  // differ from an empty record and from the one in the chunks, so a check can tell kept, reset
  // and restored apart.
  Record r;
  r.mode = 1;
  r.current = {1, 1, -28, -9, 0.5f, 7};
  std::memcpy(r.name, "Prior", 5);
  return r;
}
// Inside the ranges and different from the defaults 0, -18, -25, -1 and 4, so a kept value cannot
// be mistaken for a reset one.
const std::vector<double> kPrior = {2, -20, -30, -3, 6};

// Each row builds one chunk, says whether setState must accept it, and checks the state saved
// afterwards. Without at least one value the chunk is refused and nothing changes; beyond that,
// whatever can be read is taken.
TEST(BundleState, MalformedAndForeignChunks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Record full = sustainedResult(-30, -6);
  full.mode = 2;
  std::memcpy(full.name, "Restored", 8);

  struct Case {
    const char* name;
    std::function<Bytes()> chunk;
    bool accepted;
    // Gets the state both parsed and as raw bytes, together with the bytes saved before the chunk,
    // so that a row can test single fields or demand that nothing moved.
    std::function<void(const Saved& after, const Bytes& afterBytes, const Bytes& before)> check;
  };
  auto unchanged = [](const Saved&, const Bytes& after, const Bytes& before) { EXPECT_EQ(after, before); };
  // The record's stated length is a separate argument from its bytes, which lets a row claim a
  // length that does not match what follows. The writer is passed by value, so appending does not
  // touch the caller's copy.
  auto withRecord = [](Writer c, const Bytes& rec, uint32_t len) {
    c.u32(kMarker).i32(720).i32(440).u32(kStateTag).u32(len);
    c.raw(rec.data(), rec.size());
    c.u32(0);  // bypass word
    return c.bytes;
  };
  // Writes the header and as many values as it is given, with no count. The caller appends the
  // second marker that ends them, or leaves it out.
  auto paramsChunk = [](std::vector<double> p) {
    Writer c;
    c.u32(kMarker).i32(1);
    for (double v : p) c.f64(v);
    return c;
  };

  const Case cases[] = {
      {"empty stream", [] { return Bytes{}; }, false, unchanged},
      {"first word not the marker",
       [&] {
         Bytes b = componentState(kDefaults, full);
         // Flips all the bits of the first byte, so the rest of the chunk is still well formed and
         // only the marker check can refuse it.
         b[0] ^= 0xFF;
         return b;
       },
       false, unchanged},
      {"marker alone", [] { return Writer().u32(kMarker).bytes; }, false, unchanged},
      {"marker and version, no value", [] { return Writer().u32(kMarker).i32(1).bytes; }, false, unchanged},
      {"marker, version, then the marker again",
       [] { return Writer().u32(kMarker).i32(1).u32(kMarker).i32(720).i32(440).bytes; }, false, unchanged},
      {"three values then the marker",
       [&] { return withRecord(paramsChunk({5, -10, -15}), recordBytes(full), 100); }, true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         // The three values given replace the old ones. The other two stay at kPrior's -3 and 6
         // and do not fall back to the defaults -1 and 4.
         EXPECT_EQ(s.params[0], 5);
         EXPECT_EQ(s.params[1], -10);
         EXPECT_EQ(s.params[2], -15);
         EXPECT_EQ(s.params[3], -3) << "kept";
         EXPECT_EQ(s.params[4], 6) << "kept";
         EXPECT_EQ(s.mode, 2);
         EXPECT_EQ(s.name, "Restored");
       }},
      {"seven values: the last two are skipped",
       [&] { return withRecord(paramsChunk({1, -7, -11, -2, 9, 123, 456}), recordBytes(full), 100); }, true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         const double want[5] = {1, -7, -11, -2, 9};
         for (int i = 0; i < 5; ++i) EXPECT_EQ(s.params[i], want[i]) << i;
         // Mode and level come from the record behind the two surplus values, so the reader must
         // have stepped over them and still found the marker.
         EXPECT_EQ(s.mode, 2);
         EXPECT_EQ(s.current.rmsDb, -30);
       }},
      {"non-finite value keeps, out of range clamps",
       [&] {
         return withRecord(paramsChunk({std::numeric_limits<double>::quiet_NaN(), 10, -1000,
                                        std::numeric_limits<double>::infinity(), 3}),
                           recordBytes(full), 100);
       },
       true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         // Finite values outside the range go to the nearest limit: 10 becomes -6 and -1000
         // becomes -40. NaN and infinity are ignored, so infinity does not become the ceiling's
         // maximum of 0.
         EXPECT_EQ(s.params[0], 2) << "NaN leaves Trim as it was";
         EXPECT_EQ(s.params[1], -6) << "clamped to the maximum";
         EXPECT_EQ(s.params[2], -40) << "clamped to the minimum";
         EXPECT_EQ(s.params[3], -3) << "infinity leaves the ceiling as it was";
         EXPECT_EQ(s.params[4], 3);
       }},
      {"editor width outside 100..8000",
       [&] { return componentState(kDefaults, full, 50, 440); }, true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         // Only the width of 50 is out of range, yet the height of 440 is not taken either: the
         // size is accepted or left as a pair.
         EXPECT_EQ(s.width, 900) << "size unchanged";
         EXPECT_EQ(s.height, 600);
       }},
      {"editor height 9000", [&] { return componentState(kDefaults, full, 720, 9000); }, true,
       [](const Saved& s, const Bytes&, const Bytes&) { EXPECT_EQ(s.width, 900); }},
      {"editor size in range", [&] { return componentState(kDefaults, full, 1000, 700); }, true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         EXPECT_EQ(s.width, 1000);
         EXPECT_EQ(s.height, 700);
       }},
      {"mode 7 becomes Auto",
       [&] {
         Record r = full;
         // An unknown mode goes to 0, not to the prior instance's mode 1. The next row does the
         // same from below the range.
         r.mode = 7;
         return componentState(kDefaults, r);
       },
       true, [](const Saved& s, const Bytes&, const Bytes&) { EXPECT_EQ(s.mode, 0); }},
      {"mode -1 becomes Auto",
       [&] {
         Record r = full;
         r.mode = -1;
         return componentState(kDefaults, r);
       },
       true, [](const Saved& s, const Bytes&, const Bytes&) { EXPECT_EQ(s.mode, 0); }},
      {"56-byte record",
       [&] {
         Record r = full;
         r.hasPrevious = 1;
         r.previous = {1, 1, -20, -3, 0.1f, 2};
         r.locked = 1;
         // 56 bytes hold the mode (4), two results of 24 each and the hasPrevious word (4), so the
         // record ends just before the name. The missing name and lock are reset: the name is
         // empty afterwards, not "Prior".
         return withRecord(paramsChunk(kDefaults), recordBytes(r, 56), 56);
       },
       true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         EXPECT_EQ(s.mode, 2);
         EXPECT_EQ(s.current.rmsDb, -30);
         EXPECT_EQ(s.previous.rmsDb, -20);
         EXPECT_EQ(s.hasPrevious, 1);
         EXPECT_EQ(s.name, "");
         EXPECT_EQ(s.locked, 0);
       }},
      {"record longer than the chunk is not read",
       [&] {
         Bytes rec = recordBytes(full);
         // The record claims 200 bytes, but only its 100 and the bypass word follow. The values
         // before it are still taken, while the record is replaced by an empty one and the prior
         // record is not kept.
         return withRecord(paramsChunk({4, -19, -26, -2, 5}), rec, 200);
       },
       true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         EXPECT_EQ(s.params[0], 4);
         EXPECT_EQ(s.mode, 0) << "no record: defaults";
         EXPECT_EQ(s.current.valid, 0u);
         EXPECT_EQ(s.name, "");
       }},
      {"truncated inside the values",
       [&] {
         Bytes b = componentState({7, -8, -12, -4, 2}, full);
         // Keeps the marker and version (8 bytes), two whole values (16) and half of the third
         // (4). The half value must not be used, so the third parameter stays at its prior -30.
         b.resize(8 + 16 + 4);
         return b;
       },
       true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         EXPECT_EQ(s.params[0], 7);
         EXPECT_EQ(s.params[1], -8);
         EXPECT_EQ(s.params[2], -30) << "kept";
         EXPECT_EQ(s.width, 900) << "size unchanged";
         EXPECT_EQ(s.mode, 0);
         EXPECT_EQ(s.current.valid, 0u);
         EXPECT_EQ(s.name, "");
       }},
      {"other S records are skipped, the last STS1 counts",
       [&] {
         Writer c = paramsChunk(kDefaults);
         c.u32(kMarker).i32(720).i32(440);
         // A record with another tag: its stated 8 bytes are the two words that follow. The reader
         // has to skip by that length to land on the next tag.
         c.u32(0x53585858).u32(8).u32(1).u32(2);  // 'SXXX'
         Record first = full;
         // The first record carries mode 1 and the second mode 2, so a 2 afterwards shows that the
         // later one replaced it.
         first.mode = 1;
         Bytes a = recordBytes(first), b = recordBytes(full);
         c.u32(kStateTag).u32(100).raw(a.data(), a.size());
         c.u32(kStateTag).u32(100).raw(b.data(), b.size());
         c.u32(0);
         return c.bytes;
       },
       true,
       [](const Saved& s, const Bytes&, const Bytes&) {
         EXPECT_EQ(s.mode, 2);
         EXPECT_EQ(s.name, "Restored");
       }},
      {"non-finite stored level: kept, stages nothing",
       [&] {
         Record r = full;
         // The NaN sits in the record, not in the parameters. The result stays marked valid in the
         // saved state, and the finite output checked at the end of the loop shows that the level
         // never reaches the audio.
         r.current.rmsDb = nan;
         return componentState(kDefaults, r);
       },
       true, [](const Saved& s, const Bytes&, const Bytes&) { EXPECT_EQ(s.current.valid, 1u); }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Plugin l(bundlePath());
    ASSERT_TRUE(l.ok());
    // A new instance is first given the known prior state, so the chunk under test is always its
    // second restore. That is why a lock in the chunk would have no effect here; the lock has its
    // own test.
    ASSERT_EQ(l.inst->setState(componentState(kPrior, priorRecord(), 900, 600)), kResultOk);
    const Bytes before = l.state();
    const tresult r = l.inst->setState(c.chunk());
    EXPECT_EQ(r == kResultOk, c.accepted) << "setState returned " << r;
    const Bytes after = l.state();
    c.check(parse(after), after, before);
    // Whatever came in, the instance still processes and saves.
    l.prepare({kRate, 256, false, SpeakerArr::kStereo});
    auto out = runConstant(*l.inst, 256, 0.1f);
    EXPECT_TRUE(std::isfinite(out.back()));
  }
}

// The first restore settles the lock for the instance's lifetime, in either direction. A later
// chunk can neither set nor clear it, though the rest of its record is still applied.
TEST(BundleState, LockTakesEffectOnlyOnTheFirstRestore) {
  Record locked = sustainedResult(-30, -6);
  locked.locked = 1;
  {
    harness::Plugin fresh(bundlePath());
    ASSERT_TRUE(fresh.ok());
    ASSERT_EQ(fresh.inst->setState(componentState(kDefaults, locked)), kResultOk);
    EXPECT_EQ(parse(fresh.state()).locked, 1);
    // A later restore that says unlocked leaves it locked as well.
    ASSERT_EQ(fresh.inst->setState(componentState(kDefaults, sustainedResult(-30, -6))), kResultOk);
    EXPECT_EQ(parse(fresh.state()).locked, 1);
  }
  harness::Plugin restored(bundlePath());
  ASSERT_TRUE(restored.ok());
  // This unlocked restore uses up the first one. Its level of -20 also differs from the locked
  // record's -30, so the last check can see that the second record arrived.
  ASSERT_EQ(restored.inst->setState(componentState(kDefaults, sustainedResult(-20, -6))), kResultOk);
  ASSERT_EQ(restored.inst->setState(componentState(kDefaults, locked)), kResultOk);
  EXPECT_EQ(parse(restored.state()).locked, 0);
  EXPECT_EQ(parse(restored.state()).current.rmsDb, -30) << "the rest of the record is taken";
}

TEST(BundleState, UserNameLimits) {
  struct Case {
    const char* name;
    std::string stored;  // up to 40 bytes, no NUL added
    std::string want;
  } cases[] = {
      {"39 bytes survive", std::string(39, 'n'), std::string(39, 'n')},
      {"40 bytes without NUL are cut to 39", std::string(40, 'm'), std::string(39, 'm')},
      {"UTF-8", "Bass \xE2\x80\x94 DI", "Bass \xE2\x80\x94 DI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    // Copies the bytes without a terminator. At 40 bytes the field is completely full, which is
    // the case the reader must cut.
    std::memcpy(r.name, c.stored.data(), c.stored.size());
    harness::Plugin l(bundlePath());
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l.inst->setState(componentState(kDefaults, r)), kResultOk);
    Bytes b = l.state();
    EXPECT_EQ(parse(b).name, c.want);
    // Byte 163 is the last of the 40-byte name field and stays zero, so at most 39 bytes of text
    // are saved.
    EXPECT_EQ(b[124 + 39], 0);
  }
}

TEST(BundleState, StateFromTheControllerSideDoesNotRestoreTheInstance) {
  // Hosts also hand the component state to the controller side; that must
  // not act as a second restore of the instance's results, name or lock.
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  Record r = sustainedResult(-30, -6);
  r.locked = 1;
  std::memcpy(r.name, "Other", 5);
  vst3host::MemoryStream s(componentState({3, -17, -24, -2, 5}, r));
  // The call must succeed, because hosts make it routinely, while result, lock and name stay as in
  // a new instance. Were it to act as a restore, it would also use up the first one and with it
  // the lock.
  ASSERT_EQ(l.inst->controller()->setComponentState(&s), kResultOk);
  Saved after = parse(l.state());
  EXPECT_EQ(after.current.valid, 0u);
  EXPECT_EQ(after.locked, 0);
  EXPECT_EQ(after.name, "");
}

// What hosts' streams legitimately do when the plug-in reads a state: hand
// out fewer bytes than asked (the last read, or every read), a few bytes per
// call, and, in some hosts, answer a short read with kResultFalse. Our
// reader keeps reading until a read gives nothing, so every shape restores.
TEST(BundleState, RestoresFromEveryShapeOfHostStream) {
  Record r = sustainedResult(-28, -7);
  std::memcpy(r.name, "Streamed", 8);
  const Bytes state = componentState({4, -20, -30, -3, 6}, r);
  struct Shape {
    const char* name;
    vst3::int32 perRead;  // 0: as many as asked
    bool shortFails;
  } shapes[] = {
      {"short last read", 0, false},
      {"seven bytes per read", 7, false},
      {"one byte per read", 1, false},
      {"short reads answered kResultFalse", 0, true},
      {"three bytes per read, kResultFalse", 3, true},
  };
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(sh.name);
    harness::Plugin l(bundlePath());
    ASSERT_TRUE(l.ok());
    vst3host::MemoryStream s(state);
    // Zero leaves the stream unlimited. With a limit of 7, the 172 bytes come as 24 full reads and
    // one of 4, so numbers are split across reads and have to be put together again.
    if (sh.perRead) s.limitReadSize(sh.perRead);
    s.failShortReads(sh.shortFails);
    // Goes to the component directly with the prepared stream, since the helper used elsewhere
    // takes plain bytes and could not carry these read settings.
    ASSERT_EQ(l.inst->component()->setState(&s), kResultOk);
    // Comparing all the bytes shows that nothing was lost where a read came back short. With three
    // bytes per read and kResultFalse, a reader that believed the result and dropped the bytes
    // would fail here.
    EXPECT_EQ(l.state(), state);
  }
}

}  // namespace
