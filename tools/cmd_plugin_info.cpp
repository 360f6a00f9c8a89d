// levelsinline plugin-info: what a host's scanner sees in a VST 3 bundle,
// asked through the VST 3 interface only (factory, classes, buses, parameters).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "vst3host/vst3host.h"

namespace tools {

namespace {

const char kHelp[] =
    "usage: levelsinline plugin-info BUNDLE [--json]\n"
    "\n"
    "Loads a VST 3 bundle (a .vst3 folder, or the module file inside it) as a\n"
    "host's scanner does and prints its factory, its classes, the buses and\n"
    "processing abilities of its audio effect class, and every parameter with\n"
    "its range, default and display strings.\n"
    "\n"
    "exit status: 0 success, 1 the module loads but has no usable audio effect\n"
    "class, 2 bad input (no such bundle, not loadable).\n";

std::string hexId(const char* id) {
  std::string s;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(id[i]));
    s += b;
  }
  return s;
}

template <std::size_t N>
std::string fixed(const char (&a)[N]) {
  return std::string(a, strnlen(a, N));
}

struct Bus {
  int dir;
  std::string name;
  int channels;
  int busType;
  unsigned flags;
};

struct Param {
  vst3host::ParamDesc d;
  std::string atDefault, atMin, atMax;
};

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
  for (const auto& b : in.buses)
    std::printf("bus:        audio %s \"%s\", %d channel%s, %s%s\n", b.dir == vst3::kInput ? "input" : "output",
                b.name.c_str(), b.channels, b.channels == 1 ? "" : "s", b.busType == vst3::kMain ? "main" : "aux",
                (b.flags & vst3::BusInfo::kDefaultActive) ? ", active by default" : "");
  std::printf("processing: 32-bit %s, 64-bit %s, latency %u, tail %u\n", in.can32 ? "yes" : "no",
              in.can64 ? "yes" : "no", in.latency, in.tail);
  std::printf("parameters: %zu\n", in.params.size());
  for (const auto& p : in.params) {
    std::printf("  %-6u %-20s %g .. %g %s, default %g, steps %d%s%s\n", p.d.id, ("\"" + p.d.title + "\"").c_str(),
                p.d.minPlain, p.d.maxPlain, p.d.units.c_str(), p.d.defaultPlain, p.d.stepCount,
                (p.d.flags & vst3::ParameterInfo::kCanAutomate) ? ", automatable" : "",
                (p.d.flags & vst3::ParameterInfo::kIsBypass) ? ", bypass" : "");
    std::printf("         shows \"%s\" at default, \"%s\" at minimum, \"%s\" at maximum\n", p.atDefault.c_str(),
                p.atMin.c_str(), p.atMax.c_str());
  }
}

void printJson(const std::string& module, const Info& in) {
  std::printf("{\"module\": %s, \"factory\": {\"vendor\": %s, \"url\": %s, \"email\": %s, \"flags\": %d}, \"classes\": [",
              jsonString(module).c_str(), jsonString(fixed(in.factory.vendor)).c_str(),
              jsonString(fixed(in.factory.url)).c_str(), jsonString(fixed(in.factory.email)).c_str(),
              in.factory.flags);
  for (std::size_t i = 0; i < in.classes.size(); ++i) {
    const auto& c = in.classes[i];
    std::printf("%s{\"cid\": \"%s\", \"name\": %s, \"category\": %s, \"subCategories\": %s, \"vendor\": %s, "
                "\"version\": %s, \"sdkVersion\": %s, \"classFlags\": %u, \"cardinality\": %d}",
                i ? ", " : "", hexId(c.cid).c_str(), jsonString(fixed(c.name)).c_str(),
                jsonString(fixed(c.category)).c_str(), jsonString(fixed(c.subCategories)).c_str(),
                jsonString(fixed(c.vendor)).c_str(), jsonString(fixed(c.version)).c_str(),
                jsonString(fixed(c.sdkVersion)).c_str(), c.classFlags, c.cardinality);
  }
  std::printf("], \"buses\": [");
  for (std::size_t i = 0; i < in.buses.size(); ++i) {
    const auto& b = in.buses[i];
    std::printf("%s{\"direction\": \"%s\", \"name\": %s, \"channels\": %d, \"main\": %s, \"defaultActive\": %s}",
                i ? ", " : "", b.dir == vst3::kInput ? "input" : "output", jsonString(b.name).c_str(), b.channels,
                b.busType == vst3::kMain ? "true" : "false",
                (b.flags & vst3::BusInfo::kDefaultActive) ? "true" : "false");
  }
  std::printf("], \"sample32\": %s, \"sample64\": %s, \"latency\": %u, \"tail\": %u, \"parameters\": [",
              in.can32 ? "true" : "false", in.can64 ? "true" : "false", in.latency, in.tail);
  for (std::size_t i = 0; i < in.params.size(); ++i) {
    const auto& p = in.params[i];
    std::printf("%s{\"id\": %u, \"title\": %s, \"shortTitle\": %s, \"units\": %s, \"min\": %s, \"max\": %s, "
                "\"default\": %s, \"defaultNormalized\": %s, \"stepCount\": %d, \"flags\": %d, "
                "\"display\": {\"default\": %s, \"min\": %s, \"max\": %s}}",
                i ? ", " : "", p.d.id, jsonString(p.d.title).c_str(), jsonString(p.d.shortTitle).c_str(),
                jsonString(p.d.units).c_str(), jsonNumber(p.d.minPlain).c_str(), jsonNumber(p.d.maxPlain).c_str(),
                jsonNumber(p.d.defaultPlain).c_str(), jsonNumber(p.d.defaultNormalized).c_str(), p.d.stepCount,
                p.d.flags, jsonString(p.atDefault).c_str(), jsonString(p.atMin).c_str(),
                jsonString(p.atMax).c_str());
  }
  std::printf("]}\n");
}

}  // namespace

int runPluginInfo(int argc, char** argv) {
  const char* bundle = nullptr;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (isHelp(argv[i])) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return badInput("plugin-info: unknown option '%s' (try 'levelsinline plugin-info --help')", argv[i]);
    } else if (bundle) {
      return badInput("plugin-info: one BUNDLE only ('%s' is a second one)", argv[i]);
    } else {
      bundle = argv[i];
    }
  }
  if (!bundle) return badInput("plugin-info: no BUNDLE given (try 'levelsinline plugin-info --help')");

  std::string error;
  auto host = vst3host::HostContext::make();
  auto module = vst3host::Module::load(bundle, error);
  if (!module) return badInput("plugin-info: %s", error.c_str());

  Info in;
  module->factory()->getFactoryInfo(&in.factory);
  auto f2 = module->factory2();
  const int n = module->factory()->countClasses();
  for (int i = 0; i < n; ++i) {
    vst3::PClassInfo2 c{};
    if (f2 && f2->getClassInfo2(i, &c) == vst3::kResultOk) {
      in.classes.push_back(c);
    } else {
      vst3::PClassInfo b{};
      if (module->factory()->getClassInfo(i, &b) != vst3::kResultOk) continue;
      std::memcpy(c.cid, b.cid, sizeof c.cid);
      c.cardinality = b.cardinality;
      std::memcpy(c.category, b.category, sizeof c.category);
      std::memcpy(c.name, b.name, sizeof c.name);
      in.classes.push_back(c);
    }
  }

  auto inst = vst3host::Instance::create(*module, *host.get(), error);
  if (!inst) {
    if (json) printJson(module->modulePath(), in);
    else printText(module->modulePath(), in);
    std::fprintf(stderr, "levelsinline: plugin-info: %s\n", error.c_str());
    return 1;
  }
  for (int dir : {vst3::kInput, vst3::kOutput}) {
    const int buses = inst->component()->getBusCount(vst3::kAudio, dir);
    for (int b = 0; b < buses; ++b) {
      vst3::BusInfo bi{};
      if (inst->component()->getBusInfo(vst3::kAudio, dir, b, bi) != vst3::kResultOk) continue;
      in.buses.push_back({dir, vst3::toUtf8(bi.name, 128), bi.channelCount, bi.busType, bi.flags});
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
    p.atMin = inst->paramString(p.d.id, 0.0);
    p.atMax = inst->paramString(p.d.id, 1.0);
    in.params.push_back(p);
  }
  inst.reset();
  if (json) printJson(module->modulePath(), in);
  else printText(module->modulePath(), in);
  return 0;
}

}  // namespace tools
