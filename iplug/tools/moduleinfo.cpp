// Writes Contents/Resources/moduleinfo.json for a built module by asking the
// module's own factory, so the file always says what the factory reports.
//   iplug_moduleinfo MODULE.so NAME OUT.json
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iplug/vst3/vst3.h"
#include "json/json_writer.h"

namespace {

// Writes the 16 bytes in stored order as 32 uppercase hex digits. Without the unsigned cast a byte
// such as 0xAB would be sign-extended to FFFFFFAB and cut to "FF" by the three-byte buffer.
std::string cidString(const char* cid) {
  std::string s;
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(cid[i]));
    s += buf;
  }
  return s;
}

// Splits "Fx|Tools" into its parts.
std::vector<std::string> subCategories(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // An empty string gives no parts at all. For "Fx|Tools" the first bar is at 2, giving "Fx", and
  // the search resumes at 3, where no bar is left and the rest, "Tools", ends the loop.
  while (!s.empty()) {
    const std::size_t bar = s.find('|', start);
    parts.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

// A fixed-size text field of the factory, up to its first NUL.
template <std::size_t N>
std::string field(const char (&a)[N]) {
  // The bound N covers a field filled to its last character, which has no NUL to stop at.
  return std::string(a, strnlen(a, N));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: iplug_moduleinfo MODULE.so NAME OUT.json\n");
    return 2;
  }
  // RTLD_NOW makes unresolved functions fail here, with a message from dlerror, and not in the
  // middle of a later call.
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "iplug_moduleinfo: %s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<vst3::ModuleEntryProc>(dlsym(lib, "ModuleEntry"));
  auto exitProc = reinterpret_cast<vst3::ModuleExitProc>(dlsym(lib, "ModuleExit"));
  auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(dlsym(lib, "GetPluginFactory"));
  // The module's entry is called last, once all three symbols are known to exist, and before the
  // factory is asked for.
  if (!entry || !exitProc || !getFactory || !entry(lib)) {
    std::fprintf(stderr, "iplug_moduleinfo: %s lacks the module entry points\n", argv[1]);
    return 1;
  }
  // The returned factory already carries a reference for the caller, so it is adopted without
  // adding one. If it is null, factory2 is null too, and the check below stops before factory is
  // used.
  auto factory = vst3::Ptr<vst3::IPluginFactory>::adopt(getFactory());
  auto factory2 = vst3::queryInterface<vst3::IPluginFactory2>(factory.get());
  vst3::PFactoryInfo fi{};
  if (!factory2 || factory->getFactoryInfo(&fi) != vst3::kResultOk) {
    std::fprintf(stderr, "iplug_moduleinfo: no usable factory\n");
    return 1;
  }
  const std::string vendor = field(fi.vendor);
  std::vector<vst3::PClassInfo2> infos;
  for (int i = 0; i < factory->countClasses(); ++i) {
    vst3::PClassInfo2 ci{};
    // A class that cannot report its PClassInfo2 is left out, so the list may be shorter than
    // countClasses.
    if (factory2->getClassInfo2(i, &ci) == vst3::kResultOk) infos.push_back(ci);
  }

  using Wrap = json::Writer::Wrap;
  json::Writer w;
  w.beginObject(Wrap::Lines);
  w.member("Name", argv[2]);
  // The module's version is taken from the first class listed, and is empty when there is none.
  w.member("Version", infos.empty() ? std::string() : field(infos[0].version));
  w.key("Factory Info");
  w.beginObject(Wrap::Lines);
  w.member("Vendor", vendor);
  w.member("URL", field(fi.url));
  w.member("E-Mail", field(fi.email));
  w.key("Flags");
  w.beginObject(Wrap::Lines);
  w.member("Unicode", (fi.flags & vst3::PFactoryInfo::kUnicode) != 0);
  w.member("Classes Discardable", (fi.flags & vst3::PFactoryInfo::kClassesDiscardable) != 0);
  w.member("Component Non Discardable", (fi.flags & vst3::PFactoryInfo::kComponentNonDiscardable) != 0);
  w.endObject();
  w.endObject();
  w.key("Classes");
  w.beginArray(Wrap::Lines);
  for (const vst3::PClassInfo2& ci : infos) {
    w.beginObject(Wrap::Lines);
    w.member("CID", cidString(ci.cid));
    w.member("Category", field(ci.category));
    w.member("Name", field(ci.name));
    // A class with no vendor of its own gets the factory's.
    w.member("Vendor", ci.vendor[0] ? field(ci.vendor) : vendor);
    w.member("Version", field(ci.version));
    w.member("SDKVersion", field(ci.sdkVersion));
    w.key("Sub Categories");
    w.beginArray();
    for (const std::string& part : subCategories(field(ci.subCategories))) w.string(part);
    w.endArray();
    w.member("Class Flags", ci.classFlags);
    w.member("Cardinality", ci.cardinality);
    w.endObject();
  }
  w.endArray();
  w.endObject();
  const std::string out = w.text() + "\n";
  // Both references must go before exitProc, as the factory belongs to the module being shut down.
  // The text is already in a string of ours.
  factory2.reset();
  factory.reset();
  exitProc();

  // Opened only now, so a module that fails any check above leaves an existing output file
  // untouched.
  FILE* f = std::fopen(argv[3], "wb");
  // fclose is checked as well because buffered data may reach the disk only then, and a full disk
  // would show up there.
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "iplug_moduleinfo: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
