// levelsinline plugin-info: what a host's scanner sees in a VST 3 bundle,
// asked through the VST 3 interface only (factory, classes, buses, parameters).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "json/json_writer.h"
#include "options.h"
#include "vst3host/vst3host.h"

namespace tools {

namespace {

// Reads exactly 16 bytes, since a class id is raw bytes with no terminator. The cast to unsigned
// char matters where char is signed: byte 0xAB would otherwise widen to FFFFFFAB, and the
// three-byte buffer would keep only "FF" of it.
std::string hexId(const char* id) {
  std::string s;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(id[i]));
    s += b;
  }
  return s;
}

// The text fields of the factory structures are char arrays of fixed size, and a plug-in may fill
// one to its last byte. The length search stops at N, so a full field without a terminator is
// still read within its bounds. N comes from the array type, so a plain pointer does not compile
// here.
template <std::size_t N>
std::string fixed(const char (&a)[N]) {
  return std::string(a, strnlen(a, N));
}

// The index counts within one media type and direction, so audio input 0 and audio output 0 are
// two entries. runPluginInfo fills this by position, so the order of the fields must match its
// initialiser.
struct Bus {
  int media;
  int dir;
  int index;
  std::string name;
  int channels;
  int busType;
  unsigned flags;
  vst3::SpeakerArrangement arrangement;  // audio buses
};

// The flags of a parameter, by name.
std::vector<std::string> flagNames(vst3::int32 flags) {
  using P = vst3::ParameterInfo;
  // Names come out in the order of this table, whatever the bit values: a parameter with kIsList
  // and kCanAutomate gives "automatable", then "list". A bit without a row here yields no name.
  static const struct {
    vst3::int32 bit;
    const char* name;
  } kNames[] = {{P::kCanAutomate, "automatable"}, {P::kIsReadOnly, "read-only"},     {P::kIsBypass, "bypass"},
                {P::kIsList, "list"},             {P::kIsHidden, "hidden"},         {P::kIsWrapAround, "wrap-around"},
                {P::kIsProgramChange, "program change"}};
  std::vector<std::string> out;
  for (const auto& f : kNames)
    if (flags & f.bit) out.push_back(f.name);
  return out;
}

// The display strings are fetched while the plug-in instance lives and kept as copies, because the
// instance is gone by the time they are printed.
struct Param {
  vst3host::ParamDesc d;
  std::string atDefault, atMin, atMax;
};

// Everything both printers need, gathered before either runs. The initial values are what a report
// shows when no instance could be made: the factory and its classes, no buses or parameters, and
// "no" for both sample sizes.
struct Info {
  vst3::PFactoryInfo factory{};
  std::vector<vst3::PClassInfo2> classes;
  std::vector<Bus> buses;
  bool can32 = false, can64 = false;
  unsigned latency = 0, tail = 0;
  std::vector<Param> params;
};

void printText(const std::string& module, const Info& in) {
  std::printf("module:     %s\n", module.c_str());
  std::printf("factory:    vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", fixed(in.factory.vendor).c_str(),
              fixed(in.factory.url).c_str(), fixed(in.factory.email).c_str(), in.factory.flags);
  for (std::size_t i = 0; i < in.classes.size(); ++i) {
    const auto& c = in.classes[i];
    std::printf("class %zu:    \"%s\" (%s), id %s\n", i, fixed(c.name).c_str(), fixed(c.category).c_str(),
                hexId(c.cid).c_str());
    std::printf("            sub-categories \"%s\", vendor \"%s\", version \"%s\", sdk \"%s\", flags %u, "
                "cardinality %d\n",
                fixed(c.subCategories).c_str(), fixed(c.vendor).c_str(), fixed(c.version).c_str(),
                fixed(c.sdkVersion).c_str(), c.classFlags, c.cardinality);
  }
  for (const auto& b : in.buses) {
    // The separator belongs to the arrangement text, so an event bus, which has none, leaves no
    // stray comma before its channel count.
    const std::string arr =
        b.media == vst3::kAudio ? vst3host::arrangementName(b.arrangement) + ", " : std::string();
    std::printf("bus:        %s %s %d \"%s\", %s%d channel%s, %s%s\n", b.media == vst3::kAudio ? "audio" : "event",
                b.dir == vst3::kInput ? "input" : "output", b.index, b.name.c_str(), arr.c_str(), b.channels,
                b.channels == 1 ? "" : "s", b.busType == vst3::kMain ? "main" : "aux",
                (b.flags & vst3::BusInfo::kDefaultActive) ? ", active by default" : "");
  }
  std::printf("processing: 32-bit %s, 64-bit %s, latency %u, tail %u\n", in.can32 ? "yes" : "no",
              in.can64 ? "yes" : "no", in.latency, in.tail);
  std::printf("parameters: %zu\n", in.params.size());
  for (const auto& p : in.params) {
    // Each name brings its own leading comma because the list follows the step count: "steps 1,
    // automatable, list", or just "steps 1" when no flag has a name.
    std::string flags;
    for (const std::string& f : flagNames(p.d.flags)) flags += ", " + f;
    // The quotes are added before padding, so they count towards the 20 columns: a title of four
    // letters takes six and is followed by 14 spaces. A longer title pushes the rest to the right
    // and is not cut.
    std::printf("  %-6u %-20s %g .. %g %s, default %g, steps %d%s\n", p.d.id, ("\"" + p.d.title + "\"").c_str(),
                p.d.minPlain, p.d.maxPlain, p.d.units.c_str(), p.d.defaultPlain, p.d.stepCount, flags.c_str());
    std::printf("         shows \"%s\" at default, \"%s\" at minimum, \"%s\" at maximum\n", p.atDefault.c_str(),
                p.atMin.c_str(), p.atMax.c_str());
  }
}

void printJson(const std::string& module, const Info& in) {
  json::Writer w;
  w.beginObject();
  w.member("module", module);
  w.key("factory");
  w.beginObject();
  w.member("vendor", fixed(in.factory.vendor));
  w.member("url", fixed(in.factory.url));
  w.member("email", fixed(in.factory.email));
  w.member("flags", in.factory.flags);
  w.endObject();
  w.key("classes");
  w.beginArray();
  for (const auto& c : in.classes) {
    w.beginObject();
    w.member("cid", hexId(c.cid));
    w.member("name", fixed(c.name));
    w.member("category", fixed(c.category));
    w.member("subCategories", fixed(c.subCategories));
    w.member("vendor", fixed(c.vendor));
    w.member("version", fixed(c.version));
    w.member("sdkVersion", fixed(c.sdkVersion));
    w.member("classFlags", c.classFlags);
    w.member("cardinality", c.cardinality);
    w.endObject();
  }
  w.endArray();
  w.key("buses");
  w.beginArray();
  for (const auto& b : in.buses) {
    w.beginObject();
    w.member("media", b.media == vst3::kAudio ? "audio" : "event");
    w.member("direction", b.dir == vst3::kInput ? "input" : "output");
    w.member("index", b.index);
    w.member("name", b.name);
    w.member("channels", b.channels);
    // Only audio buses carry this member, so a reader of the JSON must treat it as optional.
    if (b.media == vst3::kAudio) w.member("arrangement", vst3host::arrangementName(b.arrangement));
    w.member("main", b.busType == vst3::kMain);
    w.member("defaultActive", (b.flags & vst3::BusInfo::kDefaultActive) != 0);
    w.endObject();
  }
  w.endArray();
  w.member("sample32", in.can32);
  w.member("sample64", in.can64);
  w.member("latency", in.latency);
  w.member("tail", in.tail);
  w.key("parameters");
  w.beginArray();
  for (const auto& p : in.params) {
    w.beginObject();
    w.member("id", p.d.id);
    w.member("title", p.d.title);
    w.member("shortTitle", p.d.shortTitle);
    w.member("units", p.d.units);
    w.member("min", p.d.minPlain);
    w.member("max", p.d.maxPlain);
    w.member("default", p.d.defaultPlain);
    w.member("defaultNormalized", p.d.defaultNormalized);
    w.member("stepCount", p.d.stepCount);
    w.member("flags", p.d.flags);
    // The names repeat the number in "flags" for people to read; the number also keeps bits that
    // flagNames has no name for.
    w.key("flagNames");
    w.beginArray();
    for (const std::string& f : flagNames(p.d.flags)) w.string(f);
    w.endArray();
    w.key("display");
    w.beginObject();
    w.member("default", p.atDefault);
    w.member("min", p.atMin);
    w.member("max", p.atMax);
    w.endObject();
    w.endObject();
  }
  w.endArray();
  w.endObject();
  std::printf("%s\n", w.text().c_str());
}

}  // namespace

int runPluginInfo(int argc, char** argv) {
  const char* bundle = nullptr;
  bool json = false;
  const Syntax syntax{
      "plugin-info",
      "usage: levelsinline plugin-info BUNDLE [--json]\n"
      "\n"
      "Loads a VST 3 bundle (a .vst3 folder, or the module file inside it) as a\n"
      "host's scanner does and prints its factory, its classes, every bus of its\n"
      "audio effect class (audio buses with the speaker arrangement they have),\n"
      "its processing abilities, and every parameter with its range, default,\n"
      "display strings and flags (automatable, read-only, bypass, list, ...).\n",
      {{"--json", nullptr, "print one JSON object instead of text", setFlag(json)}},
      "\n"
      "exit status: 0 success, 1 the module loads but has no usable audio effect\n"
      "class, 2 bad input (no such bundle, not loadable).\n",
      {{"BUNDLE", &bundle}},
      1};
  // A negative result means the arguments were taken and the command goes on; anything else is the
  // exit status to leave with.
  if (const int r = parseArguments(syntax, argc, argv); r >= 0) return r;

  std::string error;
  // The host context and the module are declared before the instance, so on every return the
  // instance is destroyed first, while the code it runs is still loaded.
  auto host = vst3host::HostContext::make();
  auto module = vst3host::Module::load(bundle, error);
  if (!module) return badInput("plugin-info: %s", error.c_str());

  Info in;
  module->factory()->getFactoryInfo(&in.factory);
  auto f2 = module->factory2();
  const int n = module->factory()->countClasses();
  for (int i = 0; i < n; ++i) {
    vst3::PClassInfo2 c{};
    // The newer factory interface is optional, and even where it exists a class may fail to answer
    // through it; either case falls back to the basic call. The fields the basic call does not
    // know then stay zero and print as empty text.
    if (f2 && f2->getClassInfo2(i, &c) == vst3::kResultOk) {
      in.classes.push_back(c);
    } else {
      vst3::PClassInfo b{};
      // A class that answers neither call is left out, so the printed number is the position in
      // the list and not the factory's index: if index 1 fails, index 2 is shown as class 1.
      if (module->factory()->getClassInfo(i, &b) != vst3::kResultOk) continue;
      std::memcpy(c.cid, b.cid, sizeof c.cid);
      c.cardinality = b.cardinality;
      std::memcpy(c.category, b.category, sizeof c.category);
      std::memcpy(c.name, b.name, sizeof c.name);
      in.classes.push_back(c);
    }
  }

  auto inst = vst3host::Instance::create(*module, *host.get(), error);
  // Without an instance the part learned from the factory is still printed. The reason goes to
  // stderr, so stdout holds nothing but the report, also with --json.
  if (!inst) {
    if (json) printJson(module->modulePath(), in);
    else printText(module->modulePath(), in);
    std::fprintf(stderr, "levelsinline: plugin-info: %s\n", error.c_str());
    return 1;
  }
  // Four passes fix the order of the report: audio inputs, audio outputs, event inputs, event
  // outputs.
  for (int media : {vst3::kAudio, vst3::kEvent}) {
    for (int dir : {vst3::kInput, vst3::kOutput}) {
      const int buses = inst->component()->getBusCount(media, dir);
      for (int b = 0; b < buses; ++b) {
        vst3::BusInfo bi{};
        if (inst->component()->getBusInfo(media, dir, b, bi) != vst3::kResultOk) continue;
        // The plug-in's own index is stored, so a bus skipped above shows as a gap in the numbers.
        // Event buses get a zero arrangement that neither printer reads.
        in.buses.push_back({media, dir, b, vst3::toUtf8(bi.name, 128), bi.channelCount, bi.busType, bi.flags,
                            media == vst3::kAudio ? inst->arrangement(dir, b) : vst3::SpeakerArrangement{0}});
      }
    }
  }
  in.can32 = inst->processor()->canProcessSampleSize(vst3::kSample32) == vst3::kResultOk;
  in.can64 = inst->processor()->canProcessSampleSize(vst3::kSample64) == vst3::kResultOk;
  in.latency = inst->processor()->getLatencySamples();
  in.tail = inst->processor()->getTailSamples();
  const int np = inst->paramCount();
  for (int i = 0; i < np; ++i) {
    Param p;
    if (!inst->paramInfo(i, p.d)) continue;
    p.atDefault = inst->paramString(p.d.id, p.d.defaultNormalized);
    // Normalized 0 and 1 are the two ends of every VST 3 parameter, so these are the plug-in's own
    // texts for the ends of the range.
    p.atMin = inst->paramString(p.d.id, 0.0);
    p.atMax = inst->paramString(p.d.id, 1.0);
    in.params.push_back(p);
  }
  // The instance is released before printing, which works on the copies in the Info alone; the
  // module must stay, as its path is still asked for.
  inst.reset();
  if (json) printJson(module->modulePath(), in);
  else printText(module->modulePath(), in);
  return 0;
}

}  // namespace tools
