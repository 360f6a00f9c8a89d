// The built bundle as a host's scanner sees it, through vst3host: module entry
// points, factory and class information, interfaces, parameters and their
// strings, and the registry segment an instance joins.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bundle_support.h"
#include "plugin/RegistrySlot.h"
#include "vuvir/shm/listing.h"
#include "vuvir/shm/segment_view.h"

using namespace bundletest;
using namespace vst3;

namespace {

// Stops at the first NUL or at the array's full length, whichever comes first. A fixed-size info
// field that is filled to its last byte has no terminator, and a plain std::string constructor
// would run past it.
template <std::size_t N>
std::string str(const char (&a)[N]) {
  return std::string(a, strnlen(a, N));
}

// Asks for the one class through three generations of the factory interface. A host may use
// whichever it knows, so ID, name, version and categories must agree wherever a struct carries
// them. A change to the plug-in's class data therefore has to be repeated in this test.
TEST(BundleModule, FactoryAndClassInfo) {
  std::string error;
  auto m = vst3host::Module::load(bundlePath(), error);
  ASSERT_TRUE(m) << error;
  PFactoryInfo fi{};
  ASSERT_EQ(m->factory()->getFactoryInfo(&fi), kResultOk);
  EXPECT_EQ(str(fi.vendor), "OrvoAudio");
  EXPECT_EQ(str(fi.url), "");
  EXPECT_EQ(str(fi.email), "");
  EXPECT_EQ(fi.flags, 16);
  ASSERT_EQ(m->factory()->countClasses(), 1);

  // One array serves the three memcmp calls below, so a byte that differs in only one of the info
  // structs shows up. Hosts find a class by this ID, which is why it is pinned as raw bytes.
  const unsigned char kCid[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                  'O',  'r',  'v',  'o',  'L',  'n',  'u',  'p'};
  PClassInfo ci{};
  ASSERT_EQ(m->factory()->getClassInfo(0, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, kCid, 16), 0);
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(str(ci.category), "Audio Module Class");
  EXPECT_EQ(str(ci.name), "LevelsInLine");
  // The factory has one class, so index 1 is the first one past the end and must be refused.
  EXPECT_NE(m->factory()->getClassInfo(1, &ci), kResultOk);

  auto f2 = m->factory2();
  ASSERT_TRUE(f2);
  PClassInfo2 c2{};
  ASSERT_EQ(f2->getClassInfo2(0, &c2), kResultOk);
  EXPECT_EQ(std::memcmp(c2.cid, kCid, 16), 0);
  EXPECT_EQ(c2.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(str(c2.category), "Audio Module Class");
  EXPECT_EQ(str(c2.name), "LevelsInLine");
  EXPECT_EQ(c2.classFlags, 2u);
  EXPECT_EQ(str(c2.subCategories), "Fx|Tools");
  // The class leaves its own vendor field empty; the vendor name stands only in the factory info
  // checked above.
  EXPECT_EQ(str(c2.vendor), "");
  EXPECT_EQ(str(c2.version), "1.0.0");
  EXPECT_EQ(str(c2.sdkVersion), "VST 3.8.1");

  auto f3 = m->factory3();
  ASSERT_TRUE(f3);
  PClassInfoW cw{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(std::memcmp(cw.cid, kCid, 16), 0);
  // Name, version and SDK version are 16-bit strings here and need converting. The subcategories
  // stay plain chars in this struct, so they still go through str().
  EXPECT_EQ(toUtf8(cw.name, 64), "LevelsInLine");
  EXPECT_EQ(toUtf8(cw.version, 64), "1.0.0");
  EXPECT_EQ(toUtf8(cw.sdkVersion, 64), "VST 3.8.1");
  EXPECT_EQ(str(cw.subCategories), "Fx|Tools");
  EXPECT_EQ(cw.classFlags, 2u);

  // An unknown class ID creates nothing.
  void* obj = reinterpret_cast<void*>(1);
  const Uid other = makeUid(1, 2, 3, 4);
  EXPECT_NE(m->factory()->createInstance(other.data(), IComponent::iid.data(), &obj), kResultOk);
  // obj started as a non-null dummy, so a null here proves that the factory wrote the out pointer
  // itself. A host that looks at the pointer and not at the result must not find a stale value.
  EXPECT_EQ(obj, nullptr);
}

// Calls the exported factory function once more after the loader has already used it. The module
// must hand out the same object again, with one more reference, and not build a second factory.
TEST(BundleModule, SameFactoryOnEveryCall) {
  std::string error;
  auto m = vst3host::Module::load(bundlePath(), error);
  ASSERT_TRUE(m) << error;
  IPluginFactory* again = m->getFactoryProc()();
  EXPECT_EQ(again, m->factory());
  // The second call added a reference: one addRef/release pair shows the count.
  const uint32 withBoth = again->addRef();
  // The first release undoes the addRef above, the second gives back the reference that the extra
  // factory call handed out. After both, only the references from before this test's call remain.
  // If the module holds one, withBoth reads 3 and withOne reads 2.
  again->release();
  again->release();
  const uint32 withOne = m->factory()->addRef();
  m->factory()->release();
  EXPECT_EQ(withBoth, withOne + 1);
}

// Loads the bundle with the module entry call left out, then takes an instance through setup,
// start and one block. Anything the plug-in needs at run time must therefore not depend on that
// entry call having been made.
TEST(BundleModule, WorksWithoutModuleEntry) {
  std::string error;
  vst3host::LoadOptions o;
  o.callModuleEntry = false;
  auto m = vst3host::Module::load(bundlePath(), error, o);
  ASSERT_TRUE(m) << error;
  auto host = vst3host::HostContext::make();
  auto inst = vst3host::Instance::create(*m, *host.get(), error);
  ASSERT_TRUE(inst) << error;
  ASSERT_EQ(inst->setupProcessing(kRate, 256, false), kResultOk);
  ASSERT_TRUE(inst->start());
  auto out = runConstant(*inst, 256, 0.5f);
  // Exact equality is meant: Trim defaults to 0 dB and a new instance has no stored result, so the
  // constant has to come out unchanged.
  EXPECT_EQ(out.back(), 0.5f);
}

TEST(BundleModule, ScannerSequence) {
  // What Ardour's scanner does: the component only, switched off without
  // ever being switched on, terminated, and released before its processor.
  std::string error;
  auto host = vst3host::HostContext::make();
  auto m = vst3host::Module::load(bundlePath(), error);
  ASSERT_TRUE(m) << error;
  // Three rounds on the same loaded module, so that anything one round leaves behind has a chance
  // to upset the next.
  for (int round = 0; round < 3; ++round) {
    PClassInfo ci{};
    ASSERT_EQ(m->factory()->getClassInfo(0, &ci), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(m->factory()->createInstance(ci.cid, IComponent::iid.data(), &obj), kResultOk);
    // createInstance hands over a reference of its own, so the pointer adopts it and does not
    // count it again. Its reset below then gives back exactly that one.
    auto comp = Ptr<IComponent>::adopt(static_cast<IComponent*>(obj));
    ASSERT_EQ(comp->initialize(host->unknown()), kResultOk);
    auto proc = vst3::queryInterface<IAudioProcessor>(comp.get());
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(proc->canProcessSampleSize(kSample64), kResultOk);
    BusInfo b{};
    EXPECT_EQ(comp->getBusInfo(kAudio, kInput, 0, b), kResultOk);
    EXPECT_EQ(comp->getBusInfo(kAudio, kOutput, 0, b), kResultOk);
    // The results of these two calls are not checked. What matters is that switching off something
    // that was never on does no harm and that terminate still succeeds after it.
    proc->setProcessing(false);
    comp->setActive(false);
    EXPECT_EQ(comp->terminate(), kResultOk);
    // The component pointer goes first while proc still holds a reference to the same object. The
    // object has to outlive this release and may go only with the processor's, so its lifetime
    // cannot hang on the component side alone.
    comp.reset();
    proc.reset();
  }
  // The module is still good for a real instance afterwards.
  auto inst = vst3host::Instance::create(*m, *host.get(), error);
  ASSERT_TRUE(inst) << error;
  ASSERT_EQ(inst->setupProcessing(kRate, 64, false), kResultOk);
  ASSERT_TRUE(inst->start());
  EXPECT_EQ(runConstant(*inst, 64, 0.5f).back(), 0.5f);
}

// Queries the factory and the instance for a table of interfaces, including ones they must refuse.
// The expected answers are part of what hosts see: adding or dropping an interface in the plug-in
// means changing its row here.
TEST(BundleModule, InterfacesOfFactoryAndInstance) {
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  struct Case {
    const char* name;
    Uid iid;
    // Whether the factory, and whether the instance, must answer this interface. A row with both
    // false lists one that has to be refused on either side.
    bool factory, instance;
  } cases[] = {
      {"FUnknown", FUnknown::iid, true, true},
      {"IPluginBase", IPluginBase::iid, false, true},
      {"IPluginFactory", IPluginFactory::iid, true, false},
      {"IPluginFactory2", IPluginFactory2::iid, true, false},
      {"IPluginFactory3", IPluginFactory3::iid, true, false},
      {"IComponent", IComponent::iid, false, true},
      {"IAudioProcessor", IAudioProcessor::iid, false, true},
      {"IProcessContextRequirements", IProcessContextRequirements::iid, false, true},
      {"IEditController", IEditController::iid, false, true},
      {"IInfoListener", IInfoListener::iid, false, true},
      {"IRegistrySlot (ours)", levelsinline::IRegistrySlot::iid, false, true},
      {"IEditController2", IEditController2::iid, false, false},
      {"IConnectionPoint", IConnectionPoint::iid, false, false},
      {"IComponentHandler", IComponentHandler::iid, false, false},
      {"IPlugView", IPlugView::iid, false, false},
      {"IUnitInfo", kIUnitInfoIid, false, false},
      {"IMidiMapping", kIMidiMappingIid, false, false},
      {"IBStream", IBStream::iid, false, false},
  };
  FUnknown* identity = nullptr;
  {
    void* o = nullptr;
    // This query returns a counted reference, kept for the whole loop so that the address cannot
    // be reused while it serves for comparison. It is released after the loop.
    ASSERT_EQ(l.inst->component()->queryInterface(FUnknown::iid.data(), &o), kResultOk);
    identity = static_cast<FUnknown*>(o);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null start value makes the null check below meaningful: a refused query has to clear
    // the pointer, not just leave it alone.
    void* o = reinterpret_cast<void*>(1);
    const tresult rf = l.module->factory()->queryInterface(c.iid.data(), &o);
    EXPECT_EQ(rf == kResultOk, c.factory);
    if (rf == kResultOk) static_cast<FUnknown*>(o)->release();
    else EXPECT_EQ(o, nullptr);

    // Every face of the instance answers the same set (one object).
    FUnknown* faces[] = {l.inst->component(), l.inst->processor(), l.inst->controller()};
    // The component, processor and controller pointers may differ in address though they belong to
    // one object. Asking through each of them catches a base class whose queryInterface answers a
    // different set.
    for (FUnknown* face : faces) {
      // The factory query or the previous face has overwritten o, so the dummy value is set again
      // before each query.
      o = reinterpret_cast<void*>(1);
      const tresult ri = face->queryInterface(c.iid.data(), &o);
      EXPECT_EQ(ri == kResultOk, c.instance);
      if (ri != kResultOk) {
        EXPECT_EQ(o, nullptr);
        continue;
      }
      auto* got = static_cast<FUnknown*>(o);
      void* back = nullptr;
      // COM identity rule: whichever interface one starts from, asking for FUnknown must lead to
      // the same address. Hosts compare these pointers to tell whether two interfaces belong to
      // one object.
      ASSERT_EQ(got->queryInterface(FUnknown::iid.data(), &back), kResultOk);
      EXPECT_EQ(back, identity);
      // Two queries succeeded in this pass, so two references are given back. Missing one would
      // keep the instance alive after the test.
      static_cast<FUnknown*>(back)->release();
      got->release();
    }
  }
  identity->release();
  // A query adds exactly one reference.
  const uint32 before = l.inst->component()->addRef();
  l.inst->component()->release();
  void* o = nullptr;
  ASSERT_EQ(l.inst->component()->queryInterface(IAudioProcessor::iid.data(), &o), kResultOk);
  // With a count of 3, before is 4 and the release brings it back to 3. The query makes it 4 and
  // this addRef returns 5, which is before + 1. A query that counted twice or not at all would
  // give 6 or 4.
  EXPECT_EQ(l.inst->component()->addRef(), before + 1);
  l.inst->component()->release();
  static_cast<FUnknown*>(o)->release();
}

// Checks the bus layout a host reads before any arrangement is set, then switches the instance to
// mono and back. The buses start with two channels, and there is one audio bus per direction and
// no event input.
TEST(BundleModule, BusesAndProcessingAbilities) {
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  IComponent* c = l.inst->component();
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
  for (int dir : {kInput, kOutput}) {
    BusInfo b{};
    ASSERT_EQ(c->getBusInfo(kAudio, dir, 0, b), kResultOk);
    EXPECT_EQ(b.channelCount, 2);
    EXPECT_EQ(b.busType, kMain);
    EXPECT_TRUE(b.flags & BusInfo::kDefaultActive);
    // There is one bus per direction, so index 1 must fail and not describe a bus that does not
    // exist.
    EXPECT_NE(c->getBusInfo(kAudio, dir, 1, b), kResultOk);
  }
  IAudioProcessor* p = l.inst->processor();
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultOk);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultOk);
  EXPECT_EQ(p->getLatencySamples(), 0u);
  // "1-1 2-2": mono and stereo pairs are accepted; the answer for others is
  // checked by the audio tests (a host may ignore it).
  SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
  EXPECT_EQ(p->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
  SpeakerArrangement a = 0;
  ASSERT_EQ(p->getBusArrangement(kOutput, 0, a), kResultOk);
  EXPECT_EQ(a, SpeakerArr::kMono);
  EXPECT_EQ(p->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
  // The output was read back after the mono change and the input is read back here, so between
  // them the two checks cover both directions.
  ASSERT_EQ(p->getBusArrangement(kInput, 0, a), kResultOk);
  EXPECT_EQ(a, SpeakerArr::kStereo);
}

// Walks the five continuous parameters through description, default, conversion both ways, text
// both ways and clamping, then handles Bypass on its own because it is a switch. The table holds
// plain values in the units shown to the user; the controller works with normalised ones.
TEST(BundleModule, ParameterInfoAndStrings) {
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  struct P {
    ParamID id;
    const char* title;
    const char* units;
    double lo, hi, def;
    const char* defText;
  } params[] = {
      {kTrim, "Trim", "dB", -24, 24, 0, "0.0"},
      {kSustained, "Sustained target", "dB", -30, -6, -18, "-18.0"},
      {kPercussive, "Percussive target", "dB", -40, -10, -25, "-25.0"},
      {kCeiling, "Peak ceiling", "dB", -12, 0, -1, "-1.0"},
      {kLength, "Capture length", "s", 1, 10, 4, "4.0"},
  };
  // Five rows of the table plus Bypass, which sits at index 5.
  ASSERT_EQ(l.inst->paramCount(), 6);
  IEditController* ec = l.inst->controller();
  for (int i = 0; i < 5; ++i) {
    const P& p = params[i];
    SCOPED_TRACE(p.title);
    vst3host::ParamDesc d;
    ASSERT_TRUE(l.inst->paramInfo(i, d));
    // The row number is also the parameter index, so this checks the order of the parameters along
    // with their IDs.
    EXPECT_EQ(d.id, p.id);
    EXPECT_EQ(d.title, p.title);
    EXPECT_EQ(d.units, p.units);
    // The flags are compared as a whole, not masked, so any additional flag fails too.
    EXPECT_EQ(d.flags, ParameterInfo::kCanAutomate);
    EXPECT_DOUBLE_EQ(d.minPlain, p.lo);
    EXPECT_DOUBLE_EQ(d.maxPlain, p.hi);
    EXPECT_NEAR(d.defaultNormalized, norm(p.id, p.def), 1e-12);
    EXPECT_NEAR(ec->getParamNormalized(p.id), norm(p.id, p.def), 1e-12);
    EXPECT_EQ(l.inst->paramString(p.id, d.defaultNormalized), p.defText);

    // Plain <-> normalised, and value -> string -> value, on grid points.
    for (double plain : {p.lo, p.def, p.hi, p.lo + 0.5}) {
      const double n = ec->plainParamToNormalized(p.id, plain);
      EXPECT_NEAR(n, norm(p.id, plain), 1e-12);
      EXPECT_NEAR(ec->normalizedParamToPlain(p.id, n), plain, 1e-9);
      const std::string text = l.inst->paramString(p.id, n);
      // Starts outside the normalised range, so a call that reports success without writing the
      // value fails the comparison below.
      double back = -1;
      ASSERT_TRUE(l.inst->paramFromString(p.id, text, back)) << text;
      // The plain values tested here have at most one decimal, so the text loses nothing. Trim at
      // -24 + 0.5 prints as "-23.5" and must parse back to the same normalised value.
      EXPECT_NEAR(back, n, 1e-9) << text;
    }
    // Continuous: a value between grid points comes back as it was set, and
    // its text keeps one decimal.
    const double between = p.lo + 0.3 * (p.hi - p.lo) + 0.0123;
    // For Trim, between is -24 + 0.3 * 48 + 0.0123 = -9.5877. The text form would round it to one
    // decimal, but the stored value has to keep all of it.
    ASSERT_EQ(ec->setParamNormalized(p.id, ec->plainParamToNormalized(p.id, between)), kResultOk);
    EXPECT_NEAR(ec->normalizedParamToPlain(p.id, ec->getParamNormalized(p.id)), between, 1e-9);
    ec->setParamNormalized(p.id, norm(p.id, p.def));
    // Normalised input outside 0 to 1 is clamped to the ends of the range: for Trim, -1 gives -24
    // and 2 gives 24.
    EXPECT_NEAR(ec->normalizedParamToPlain(p.id, -1.0), p.lo, 1e-9);
    EXPECT_NEAR(ec->normalizedParamToPlain(p.id, 2.0), p.hi, 1e-9);
  }
  // Display precision: one decimal.
  EXPECT_EQ(l.inst->paramString(kTrim, norm(kTrim, 6.04)), "6.0");
  EXPECT_EQ(l.inst->paramString(kTrim, norm(kTrim, -12.36)), "-12.4");
  // -17.75 lies halfway between two displayable values and must show as the one further from zero.
  // The next line makes sure that only the text is rounded, not the value behind it.
  EXPECT_EQ(l.inst->paramString(kSustained, norm(kSustained, -17.75)), "-17.8");
  EXPECT_NEAR(l.inst->controller()->normalizedParamToPlain(kSustained, norm(kSustained, -17.75)), -17.75, 1e-12);

  vst3host::ParamDesc b;
  ASSERT_TRUE(l.inst->paramInfo(5, b));
  EXPECT_EQ(b.id, kBypass);
  EXPECT_EQ(b.title, "Bypass");
  EXPECT_EQ(b.stepCount, 1);
  EXPECT_TRUE(b.flags & ParameterInfo::kIsBypass);
  EXPECT_EQ(b.defaultNormalized, 0.0);
  EXPECT_EQ(l.inst->paramString(kBypass, 0.0), "off");
  EXPECT_EQ(l.inst->paramString(kBypass, 1.0), "on");
  double v = -1;
  ASSERT_TRUE(l.inst->paramFromString(kBypass, "on", v));
  EXPECT_EQ(v, 1.0);

  // Unknown IDs fail cleanly.
  String128 s{};
  EXPECT_NE(ec->getParamStringByValue(77, 0.5, s), kResultOk);
  vst3::ParameterInfo pi{};
  EXPECT_NE(ec->getParameterInfo(6, pi), kResultOk);
  // With six parameters the valid indexes are 0 to 5, so 6 and -1 test the first bad index on
  // either side.
  EXPECT_NE(ec->getParameterInfo(-1, pi), kResultOk);
}

TEST(BundleModule, IdleTimerOnTheHostsRunLoop) {
  // A host context with a Linux run loop gets one 20 ms timer for the idle
  // step; pumping it runs the step on this thread; it goes with the instance.
  {
    harness::Plugin l(bundlePath(), std::nullopt, true);
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.host->timerCount(), 1);
    EXPECT_EQ(l.host->firstTimerInterval(), 20u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l.host->pump(true), 1);
    // Only the instance goes; the host object stays and can still be asked. A timer left
    // registered would make the host call into an object that no longer exists.
    l.inst.reset();
    EXPECT_EQ(l.host->timerCount(), 0);
  }
  // Without one (Ardour headless), nothing is registered with the host.
  harness::Plugin plain(bundlePath());
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.host->timerCount(), 0);
}

TEST(BundleModule, EachInstanceTellsTheRegistrySlotItHolds) {
  // Two instances of one process, named by their host: each tells its own
  // slot, where its next idle step publishes its row.
  harness::Plugin kick(bundlePath(), std::nullopt, true), snare(bundlePath(), std::nullopt, true);
  ASSERT_TRUE(kick.ok() && snare.ok());
  const char* names[] = {"Kick", "Snare"};
  harness::Plugin* both[] = {&kick, &snare};
  // Starts at -1, which is not a slot, so a getSlot that returned success without writing would
  // leave both equal and fail the comparison after the loop.
  int32 slots[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    auto list = vst3host::AttributeList::make();
    list->setText(ChannelContext::kChannelNameKey, names[i]);
    ASSERT_TRUE(both[i]->inst->setChannelContext(list.get()));
    // The name has to be set before this pump, because the idle step is what writes it to the
    // shared row. Without the pump the row read below need not carry the name yet.
    both[i]->host->pump(true);
    auto answer = vst3::queryInterface<levelsinline::IRegistrySlot>(both[i]->inst->component());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->getSlot(&slots[i]), kResultTrue);
    EXPECT_EQ(answer->getSlot(nullptr), kInvalidArgument);
  }
  EXPECT_NE(slots[0], slots[1]);
  // Opens the segment named by the same environment variable that the plug-in follows, so the test
  // reads the rows these two instances wrote.
  vuvir::shm::SegmentView view(std::getenv("LEVELSINLINE_SEGMENT"));
  ASSERT_EQ(view.attach(false), vuvir::shm::ViewStatus::Ok);
  for (int i = 0; i < 2; ++i) {
    vuvir::shm::LiveSlot row;
    ASSERT_TRUE(vuvir::shm::readLiveSlot(*view.seg, slots[i], std::time(nullptr), row)) << names[i];
    EXPECT_EQ(str(row.info.name), names[i]);
  }
}

TEST(BundleModule, ChannelContextInAnyShape) {
  // Hosts send any subset of the keys, on any thread, also while processing.
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  auto full = vst3host::AttributeList::make();
  full->setText(ChannelContext::kChannelNameKey, "Kick \xE2\x80\x94 in");
  // The length counts 16-bit characters, not UTF-8 bytes: the name has 9 characters, while its
  // dash alone takes three bytes and makes the literal 11 bytes long.
  full->setInt(ChannelContext::kChannelNameLengthKey, 9);
  full->setText(ChannelContext::kChannelUIDKey, "uid-7");
  full->setInt(ChannelContext::kChannelUIDLengthKey, 5);
  full->setInt(ChannelContext::kChannelIndexKey, 2);
  full->setInt(ChannelContext::kChannelColorKey, 0xFF336699);
  full->setText(ChannelContext::kChannelIndexNamespaceKey, "Channel");
  full->setInt(ChannelContext::kChannelIndexNamespaceLengthKey, 7);
  full->setInt(ChannelContext::kChannelIndexNamespaceOrderKey, 1);
  full->setInt(ChannelContext::kChannelPluginLocationKey, ChannelContext::kPreVolumeFader);
  auto empty = vst3host::AttributeList::make();
  auto longName = vst3host::AttributeList::make();
  // 300 characters with no length key, more than a 128-character VST string can hold, so the name
  // has to be cut somewhere on the way in.
  longName->setText(ChannelContext::kChannelNameKey, std::string(300, 'x'));
  auto wrongLength = vst3host::AttributeList::make();
  wrongLength->setText(ChannelContext::kChannelNameKey, "Snare");
  // The stated length is far larger than the five characters present. Code that went by it would
  // read well past the end of the text.
  wrongLength->setInt(ChannelContext::kChannelNameLengthKey, 1000000);
  auto wrongTypes = vst3host::AttributeList::make();
  // Here the value types are swapped: a number under the name key and text under the index key.
  // The plug-in must treat such keys as absent and still accept the list.
  wrongTypes->setInt(ChannelContext::kChannelNameKey, 5);
  wrongTypes->setText(ChannelContext::kChannelIndexKey, "two");
  // One running instance gets the lists in turn, so each later one arrives on top of what the
  // earlier ones left. The block after each list shows that the audio path is unaffected.
  for (vst3host::AttributeList* list : {full.get(), empty.get(), longName.get(), wrongLength.get(), wrongTypes.get()}) {
    EXPECT_TRUE(l.inst->setChannelContext(list));
    auto out = runConstant(*l.inst, 64, 0.5f);
    EXPECT_EQ(out.back(), 0.5f);
  }
  auto info = vst3::queryInterface<IInfoListener>(l.inst->controller());
  ASSERT_TRUE(info);
  EXPECT_NE(info->setChannelContextInfos(nullptr), kResultOk);
  // The host's track name is not part of the saved state.
  EXPECT_EQ(l.state()[124], 0);
}

TEST(BundleModule, ParameterSetFromTheHostIsSavedAfterProcessing) {
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  // A host sets a value on the controller and sends it to the processor in
  // the next block's changes.
  l.inst->controller()->setParamNormalized(kSustained, norm(kSustained, -12));
  vst3host::ParameterChanges ch;
  ch.add(kSustained, 0, norm(kSustained, -12));
  // The change reaches the processor only with this block. Saving before it would not test the
  // path from the processor back into the state.
  runConstant(*l.inst, 64, 0.1f, &ch);
  auto s = l.state();
  // Offset 16 is the second saved value, 8 + 8 * 1. The trip through the normalised form must
  // still give exactly -12, not a neighbouring double.
  EXPECT_EQ(readLE<double>(s, 16), -12.0);
  EXPECT_NEAR(l.inst->normalized(kSustained), norm(kSustained, -12), 1e-12);
}

}  // namespace

namespace {

// Shared-memory objects this process has mapped whose names start with `prefix`.
int mappedSegments(const std::string& prefix) {
  // Lists the mappings of this process, one per line. When it cannot be read the result is -1,
  // which matches neither the 0 nor the 1 expected below, so the test fails and does not pass by
  // accident.
  std::FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return -1;
  int n = 0;
  char line[4096];
  // With an empty prefix this is just the directory, so any shared-memory mapping counts.
  const std::string dir = "/dev/shm/" + prefix;
  while (std::fgets(line, sizeof line, f)) n += std::strstr(line, dir.c_str()) ? 1 : 0;
  std::fclose(f);
  return n;
}

}  // namespace

// LEVELSINLINE_SEGMENT set to something that is not a segment name must not
// silently mean the machine's segment: the instance works alone, with no
// segment mapped, as without a registry (a host cannot be told).
TEST(BundleModule, AnInvalidSegmentOverrideLeavesTheInstanceAlone) {
  const std::string own = processSegment();
  {
    // The count of 1 is the control: it proves that a mapping would be seen, without which the
    // zeros below would mean little. The block ends before the loop because those zeros apply to
    // the whole process, this instance's mapping included.
    harness::Plugin joined(bundlePath(), kSetUp);  // the test's own valid override: joined, so its mapping shows
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(mappedSegments(own), 1);
  }
  // The names cover a path separator, a space, the empty string, 65 characters and a letter
  // outside ASCII.
  for (const std::string& bad : std::vector<std::string>{"../x", "a b", "", std::string(65, 's'), "s\xC3\xA9q"}) {
    SCOPED_TRACE(bad);
    {
      // Declared before the plug-in and so destroyed after it, which keeps the bad name in force
      // for the instance's whole life.
      JoinSegment join(bad.c_str());
      harness::Plugin alone(bundlePath(), kSetUp);
      ASSERT_TRUE(alone.ok());
      EXPECT_EQ(mappedSegments(""), 0) << "no segment at all, the machine's neither";
      EXPECT_EQ(runConstant(*alone.inst, 64, 0.5f).back(), 0.5f) << "it still processes";
      // Starts at a valid-looking slot number, so the -1 below must have been written by getSlot.
      int32 slot = 0;
      EXPECT_EQ(vst3::queryInterface<levelsinline::IRegistrySlot>(alone.inst->component())->getSlot(&slot),
                kResultFalse);
      EXPECT_EQ(slot, -1);
    }
    struct stat st {};
    // Two names are left out because the path would point elsewhere: the empty one gives the
    // directory itself, which exists, and "../x" leads out of it.
    if (!bad.empty() && bad.find('/') == std::string::npos) {
      EXPECT_NE(::stat(("/dev/shm/" + bad).c_str(), &st), 0) << "nothing made under that name";
    }
  }
}
