// The test plug-in built as a bundle by iplug_add_vst3_bundle and loaded the
// way a host loads it: layout, exported symbols, entry points, the factory,
// and the generated moduleinfo.json.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "iplug/vst3/vst3.h"

using namespace vst3;

namespace {

// Both paths are macros the build has to define: the bundle directory, and the shared object
// inside it that nm and dlopen are given.
const std::string kBundle = IPLUG_TEST_BUNDLE;
const std::string kModule = IPLUG_TEST_MODULE;

// A file that cannot be opened gives an empty string rather than an error, so the caller checks
// for that.
std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(IplugBundle, ExportsOnlyTheModuleEntryPoints) {
  // nm's error output is merged in, so a failing run also shows up in the compared names.
  FILE* p = popen(("nm -D --defined-only " + kModule + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    // "<address> <type> <name>"; keep text/data symbols.
    std::istringstream in(l);
    std::string addr, type, name;
    // A line with fewer than three fields fails the extraction and is skipped. Absolute symbols
    // and those nm marks with a lower-case w or v are left out; an upper-case W is kept and would
    // fail the comparison.
    if (in >> addr >> type >> name && type != "A" && type != "w" && type != "v") names.insert(name);
  }
  pclose(p);
  // Compared as a whole set: an extra export fails as surely as a missing one.
  std::set<std::string> expected = {"GetPluginFactory", "ModuleEntry", "ModuleExit", "InitModule", "DeinitModule"};
  EXPECT_EQ(names, expected);
}

TEST(IplugBundle, LoadsAndHandsOutOneFactory) {
  void* lib = dlopen(kModule.c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(lib, "ModuleEntry"));
  auto exitProc = reinterpret_cast<ModuleExitProc>(dlsym(lib, "ModuleExit"));
  auto get = reinterpret_cast<GetFactoryProc>(dlsym(lib, "GetPluginFactory"));
  ASSERT_TRUE(entry && exitProc && get);
  ASSERT_NE(dlsym(lib, "InitModule"), nullptr);
  ASSERT_NE(dlsym(lib, "DeinitModule"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN5iplug8MakePlugERKNS_12InstanceInfoE"), nullptr);  // hidden
  // ModuleEntry comes before the first use of the factory and ModuleExit after its last release,
  // the order VST 3 asks of a host on Linux.
  EXPECT_TRUE(entry(lib));

  IPluginFactory* f = get();
  ASSERT_NE(f, nullptr);
  IPluginFactory* g = get();
  EXPECT_EQ(f, g);
  EXPECT_EQ(g->release(), 1u);  // the second call added one reference
  PClassInfo ci{};
  ASSERT_EQ(f->getClassInfo(0, &ci), kResultOk);
  EXPECT_STREQ(ci.name, "IplugTestPlug");

  void* obj = nullptr;
  ASSERT_EQ(f->createInstance(ci.cid, IAudioProcessor::iid.data(), &obj), kResultOk);
  // adopt takes over the reference createInstance returned; adding another would leave the object
  // alive after the resets below.
  auto proc = Ptr<IAudioProcessor>::adopt(static_cast<IAudioProcessor*>(obj));
  auto comp = queryInterface<IComponent>(proc.get());
  ASSERT_TRUE(comp);
  EXPECT_EQ(comp->initialize(nullptr), kResultOk);
  EXPECT_EQ(comp->terminate(), kResultOk);
  // Every pointer into the module has to go before dlclose, as release runs code that lives in the
  // library. The factory goes last, and its count of 0 shows that no reference is left over.
  comp.reset();
  proc.reset();
  EXPECT_EQ(f->release(), 0u);
  EXPECT_TRUE(exitProc());
  dlclose(lib);
}

TEST(IplugBundle, ModuleInfoSaysWhatTheFactoryReports) {
  std::string json = readFile(kBundle + "/Contents/Resources/moduleinfo.json");
  ASSERT_FALSE(json.empty());
  // Matched as plain text, not parsed, so the spacing after each colon counts, while the order of
  // the entries does not.
  const char* expected[] = {
      "\"Name\": \"IplugTestPlug\"",
      "\"Version\": \"1.0.0\"",
      "\"Factory Info\": {",
      "\"Vendor\": \"OrvoAudio\"",
      "\"URL\": \"\"",
      "\"E-Mail\": \"\"",
      "\"Unicode\": true",
      "\"Classes Discardable\": false",
      "\"Component Non Discardable\": false",
      "\"CID\": \"1B2C3D4E00DE4F4E4F72766F54657374\"",
      "\"Category\": \"Audio Module Class\"",
      "\"SDKVersion\": \"VST 3.8.1\"",
      "\"Sub Categories\": [\"Fx\", \"Tools\"]",
      "\"Class Flags\": 2",
      "\"Cardinality\": 2147483647",
  };
  // EXPECT rather than ASSERT, so one run lists every entry that is absent, each with the whole
  // JSON.
  for (const char* e : expected) EXPECT_NE(json.find(e), std::string::npos) << e << "\n" << json;
}
