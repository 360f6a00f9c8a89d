// The hand-written VST 3 declarations against the published numbers: every
// interface ID, the byte order of IDs, record layouts and the UTF-16 helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "iplug/vst3/layout_checks.h"
#include "iplug/vst3/vst3.h"

using namespace vst3;

namespace {

// Formats the sixteen bytes in storage order as four groups of eight upper-case hex digits, so a
// failed comparison prints both IDs in readable form. Nothing is swapped on the way: stored bytes
// 42 04 3F 99 come out as "42043F99", so the table test also depends on byte order.
std::string words(const Uid& u) {
  std::string s;
  char buf[4];
  for (int i = 0; i < 16; ++i) {
    // The separator goes in before bytes 4, 8 and 12 only. A leading or trailing space would break
    // the exact string comparison.
    if (i && i % 4 == 0) s += ' ';
    // The cast matters where the byte type is a signed char: E8 would otherwise widen to a
    // negative int, print as FFFFFFE8 and be cut to "FFF" by the four-char buffer.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(u.bytes[i]));
    s += buf;
  }
  return s;
}

// One row of the ID table. `expected` must use exactly the spacing and upper case that words()
// produces, since the two are compared as text.
struct IidCase {
  const char* name;
  Uid iid;
  const char* expected;
};

}  // namespace

TEST(Vst3Declarations, EveryInterfaceIdMatchesTheTable) {
  const IidCase cases[] = {
      {"FUnknown", FUnknown::iid, "00000000 00000000 C0000000 00000046"},
      {"IPluginBase", IPluginBase::iid, "22888DDB 156E45AE 8358B348 08190625"},
      {"IPluginFactory", IPluginFactory::iid, "7A4D811C 52114A1F AED9D2EE 0B43BF9F"},
      {"IPluginFactory2", IPluginFactory2::iid, "0007B650 F24B4C0B A464EDB9 F00B2ABB"},
      {"IPluginFactory3", IPluginFactory3::iid, "4555A2AB C1234E57 9B122910 36878931"},
      {"IComponent", IComponent::iid, "E831FF31 F2D54301 928EBBEE 25697802"},
      {"IAudioProcessor", IAudioProcessor::iid, "42043F99 B7DA453C A569E79D 9AAEC33D"},
      {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303 EF764E3D 95B5FE83 730EF6D0"},
      {"IEditController", IEditController::iid, "DCD7BBE3 7742448D A874AACC 979C759E"},
      {"IEditController2", IEditController2::iid, "7F4EFE59 F3204967 AC27A3AE AFB63038"},
      {"IComponentHandler", IComponentHandler::iid, "93A0BEA3 0BD045DB 8E890B0C C1E46AC6"},
      {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3 A36045EC ABCDC045 B4D5A2CC"},
      {"IConnectionPoint", IConnectionPoint::iid, "70A4156F 6E6E4026 989148BF AA60D8D1"},
      {"IMessage", IMessage::iid, "936F033B C6C047DB BB0882F8 13C1E613"},
      {"IAttributeList", IAttributeList::iid, "1E5F0AEB CC7F4533 A2544011 38AD5EE4"},
      {"IHostApplication", IHostApplication::iid, "58E595CC DB2D4969 8B6AAF8C 36A664E5"},
      {"IBStream", IBStream::iid, "C3BF6EA2 30994752 9B6BF990 1EE33E9B"},
      {"IParameterChanges", IParameterChanges::iid, "A4779663 0BB64A56 B44384A8 466FEB9D"},
      {"IParamValueQueue", IParamValueQueue::iid, "01263A18 ED074F6F 98C9D356 4686F9BA"},
      {"IPlugView", IPlugView::iid, "5BC32507 D06049EA A6151B52 2B755B29"},
      {"IPlugFrame", IPlugFrame::iid, "367FAF01 AFA94693 8D4DA2A0 ED0882A3"},
      {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED9690 8AC44525 8AADEF7A 72EA703F"},
      {"IRunLoop", Linux::IRunLoop::iid, "18C35366 97764F1A 9C5B8385 7A871389"},
      {"ITimerHandler", Linux::ITimerHandler::iid, "10BDD94F 41424774 821FAD8F ECA72CA9"},
      {"IEventHandler", Linux::IEventHandler::iid, "561E65C9 13A0496F 813A2C35 654D7983"},
      {"IInfoListener", IInfoListener::iid, "0F194781 8D984ADA BBA0C1EF C011D8D0"},
      {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid, "4FB58B9E 9EAA4E0F AB361C1C CCB56FEA"},
      {"IUnitInfo", kIUnitInfoIid, "3D4BD6B5 913A4FD2 A886E768 A5EB92C1"},
      {"IMidiMapping", kIMidiMappingIid, "DF0FF9F7 49B74669 B63AB732 7ADBF5E5"},
      {"IEventList", kIEventListIid, "3A2C4214 346349FE B2C4F397 B9695A44"},
      {"IComponentHandler3", kIComponentHandler3Iid, "69F11617 D26B400D A4B6B964 7B6EBBAB"},
  };
  // A non-fatal check, so one run reports every wrong ID, each labelled with its interface name.
  for (const auto& c : cases) EXPECT_EQ(words(c.iid), c.expected) << c.name;
}

// Compares raw memory, without words() in between. The word 42043F99 must start with byte 42;
// stored as a little-endian integer it would start with 99.
TEST(Vst3Declarations, IdsAreStoredMostSignificantByteFirst) {
  const unsigned char proc[16] = {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C,
                                  0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D};
  EXPECT_EQ(0, std::memcmp(IAudioProcessor::iid.bytes, proc, 16));
  EXPECT_TRUE(sameUid(IAudioProcessor::iid.data(), IAudioProcessor::iid));
  // A null ID must compare as different instead of being read.
  EXPECT_FALSE(sameUid(nullptr, FUnknown::iid));
  // The first character lands in the top byte: 'O' is 4F and the last 'o' is 6F.
  EXPECT_EQ(fourCC('O', 'r', 'v', 'o'), 0x4F72766Fu);
}

// Success is zero and kResultFalse is 1, so a result tested as a plain bool reads backwards.
TEST(Vst3Declarations, ResultCodesAndConstants) {
  EXPECT_EQ(kNoInterface, -1);
  EXPECT_EQ(kResultOk, 0);
  EXPECT_EQ(kResultFalse, 1);
  EXPECT_EQ(kInvalidArgument, 2);
  EXPECT_EQ(kNotImplemented, 3);
  EXPECT_EQ(kInternalError, 4);
  EXPECT_EQ(kNotInitialized, 5);
  EXPECT_EQ(kOutOfMemory, 6);
  // An arrangement is a bit mask, not a count: mono is the single bit 19, and channelCount() must
  // still give 1 for it.
  EXPECT_EQ(SpeakerArr::kMono, 1u << 19);
  EXPECT_EQ(SpeakerArr::channelCount(SpeakerArr::kStereo), 2);
  EXPECT_EQ(SpeakerArr::channelCount(SpeakerArr::kMono), 1);
  EXPECT_EQ(int(ParameterInfo::kIsBypass), 1 << 16);
}

// Slot order: a call through a base pointer must land in the right method.
// Offsets of vtable entries are checked by calling through the raw table.
namespace {
// Each override records the slot it should occupy: 0 to 2 for the FUnknown methods, 3 to 10 for
// the processor's. The slots come from the order in the base declarations, so reordering the
// overrides here changes nothing, while reordering the interface does.
struct SlotProbe : IAudioProcessor {
  int last = -1;
  tresult queryInterface(const TUID, void**) override { last = 0; return 0; }
  uint32 addRef() override { last = 1; return 0; }
  uint32 release() override { last = 2; return 0; }
  tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { last = 3; return 0; }
  tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { last = 4; return 0; }
  tresult canProcessSampleSize(int32) override { last = 5; return 0; }
  uint32 getLatencySamples() override { last = 6; return 0; }
  tresult setupProcessing(ProcessSetup&) override { last = 7; return 0; }
  tresult setProcessing(TBool) override { last = 8; return 0; }
  tresult process(ProcessData&) override { last = 9; return 0; }
  uint32 getTailSamples() override { last = 10; return 0; }
};
}  // namespace

// Calls through the raw table as a host would, with the object as the first argument. A virtual
// destructor added to an interface would take up table entries and shift the methods after it.
TEST(Vst3Declarations, VtableSlotsFollowDeclarationOrder) {
  SlotProbe p;
  using Fn = long (*)(void*, long, long, long, long);
  // Relies on the table pointer being the first word of the object.
  void** vtable = *reinterpret_cast<void***>(&p);
  // Slot 10 is getTailSamples, slot 6 getLatencySamples: argument-free, safe
  // to call through the raw table.
  reinterpret_cast<Fn>(vtable[10])(&p, 0, 0, 0, 0);
  EXPECT_EQ(p.last, 10);
  reinterpret_cast<Fn>(vtable[6])(&p, 0, 0, 0, 0);
  // `last` still held 10 before this call, so a stale value cannot pass.
  EXPECT_EQ(p.last, 6);
}

TEST(Vst3Declarations, Utf16RoundTripAndTruncation) {
  String128 buf;
  // The accented letter takes one UTF-16 unit and the emoji two, D83C DFB8, so this text fills
  // nine units plus the terminator.
  toUtf16("Bass \xC3\xA9 \xF0\x9F\x8E\xB8", buf, 128);
  EXPECT_EQ(toUtf8(buf, 128), "Bass \xC3\xA9 \xF0\x9F\x8E\xB8");
  char16 small[4];
  // The size counts units including the terminator: four units hold three letters and the zero.
  toUtf16("abcdef", small, 4);
  EXPECT_EQ(toUtf8(small, 4), "abc");
  // A surrogate pair is never split.
  char16 pair[3];
  // After 'a' and the terminator one unit is left, but the emoji needs two, so it is dropped
  // whole.
  toUtf16("a\xF0\x9F\x8E\xB8", pair, 3);
  EXPECT_EQ(toUtf8(pair, 3), "a");
  // A lone surrogate becomes U+FFFD.
  const char16 lone[] = {0xD800, u'x', 0};
  // The 'x' after the lone surrogate must survive: only the bad unit is replaced, by the three
  // bytes EF BF BD.
  EXPECT_EQ(toUtf8(lone, 3), "\xEF\xBF\xBDx");
  // Unterminated input stops at the limit.
  const char16 unterminated[] = {u'a', u'b', u'c'};
  // The limit of 2 is below the array's length, so 'c' must stay out of the result even though no
  // zero was met.
  EXPECT_EQ(toUtf8(unterminated, 2), "ab");
}
