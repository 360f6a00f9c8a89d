// Writes Contents/Resources/moduleinfo.json for a built module by asking the
// module's own factory, so the file always says what the factory reports.
//   iplug_moduleinfo MODULE.so NAME OUT.json
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "iplug/vst3/vst3.h"

namespace {

std::string json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string cidString(const char* cid) {
  std::string s;
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(cid[i]));
    s += buf;
  }
  return s;
}

std::string boolText(bool b) { return b ? "true" : "false"; }

// Splits "Fx|Tools" into a JSON array of strings.
std::string subCategories(const std::string& s) {
  std::string out = "[";
  std::size_t start = 0;
  bool first = true;
  while (start <= s.size() && !s.empty()) {
    std::size_t bar = s.find('|', start);
    std::string part = s.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!first) out += ", ";
    out += json(part);
    first = false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: iplug_moduleinfo MODULE.so NAME OUT.json\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "iplug_moduleinfo: %s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<vst3::ModuleEntryProc>(dlsym(lib, "ModuleEntry"));
  auto exitProc = reinterpret_cast<vst3::ModuleExitProc>(dlsym(lib, "ModuleExit"));
  auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(dlsym(lib, "GetPluginFactory"));
  if (!entry || !exitProc || !getFactory || !entry(lib)) {
    std::fprintf(stderr, "iplug_moduleinfo: %s lacks the module entry points\n", argv[1]);
    return 1;
  }
  auto factory = vst3::Ptr<vst3::IPluginFactory>::adopt(getFactory());
  auto factory2 = vst3::queryInterface<vst3::IPluginFactory2>(factory.get());
  vst3::PFactoryInfo fi{};
  if (!factory2 || factory->getFactoryInfo(&fi) != vst3::kResultOk) {
    std::fprintf(stderr, "iplug_moduleinfo: no usable factory\n");
    return 1;
  }
  std::string vendor = fi.vendor;
  std::string out = "{\n";
  std::string version;
  std::string classes;
  for (int i = 0; i < factory->countClasses(); ++i) {
    vst3::PClassInfo2 ci{};
    if (factory2->getClassInfo2(i, &ci) != vst3::kResultOk) continue;
    if (version.empty()) version = ci.version;
    std::string classVendor = ci.vendor[0] ? std::string(ci.vendor) : vendor;
    if (!classes.empty()) classes += ",\n";
    classes += "    {\n";
    classes += "      \"CID\": " + json(cidString(ci.cid)) + ",\n";
    classes += "      \"Category\": " + json(ci.category) + ",\n";
    classes += "      \"Name\": " + json(ci.name) + ",\n";
    classes += "      \"Vendor\": " + json(classVendor) + ",\n";
    classes += "      \"Version\": " + json(ci.version) + ",\n";
    classes += "      \"SDKVersion\": " + json(ci.sdkVersion) + ",\n";
    classes += "      \"Sub Categories\": " + subCategories(ci.subCategories) + ",\n";
    classes += "      \"Class Flags\": " + std::to_string(ci.classFlags) + ",\n";
    classes += "      \"Cardinality\": " + std::to_string(ci.cardinality) + "\n";
    classes += "    }";
  }
  out += "  \"Name\": " + json(argv[2]) + ",\n";
  out += "  \"Version\": " + json(version) + ",\n";
  out += "  \"Factory Info\": {\n";
  out += "    \"Vendor\": " + json(vendor) + ",\n";
  out += "    \"URL\": " + json(fi.url) + ",\n";
  out += "    \"E-Mail\": " + json(fi.email) + ",\n";
  out += "    \"Flags\": {\n";
  out += "      \"Unicode\": " + boolText(fi.flags & vst3::PFactoryInfo::kUnicode) + ",\n";
  out += "      \"Classes Discardable\": " + boolText(fi.flags & vst3::PFactoryInfo::kClassesDiscardable) + ",\n";
  out += "      \"Component Non Discardable\": " +
         boolText(fi.flags & vst3::PFactoryInfo::kComponentNonDiscardable) + "\n";
  out += "    }\n";
  out += "  },\n";
  out += "  \"Classes\": [\n" + classes + "\n  ]\n}\n";
  factory2.reset();
  factory.reset();
  exitProc();

  FILE* f = std::fopen(argv[3], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "iplug_moduleinfo: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
