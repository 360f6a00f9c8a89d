/*
 * Offers a CLAP host exactly one plug-in, described from the class record. The host asks
 * clapGetFactory for the factory, reads the descriptor at index 0 and passes its id back to
 * createPlugin, which checks it against the same descriptor before it builds an instance. That
 * descriptor is made once, on first use, and the pointers handed out lead into it or into the
 * class record, so both must outlast every reader.
 */
#include "iplug/detail/clap_factory.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "iplug/PlugEntry.h"
#include "iplug/clap/layout_checks.h"
#include "iplug/detail/clap_plugin.h"

namespace iplug::detail {

namespace {

// Letters and digits of `s`, in lower case: one label of the id.
std::string label(const char* s) {
  // "My Synth 2" gives "mysynth2"; null, or text of symbols only, gives "plugin", so the id never
  // has an empty label. The casts to unsigned char matter because isalnum and tolower are
  // undefined for negative char values.
  std::string out;
  for (const char* c = s; c && *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return out.empty() ? "plugin" : out;
}

// CLAP's words for the VST 3 category of the class ("Fx|Tools": an audio
// effect that is a utility).
struct CategoryWord {
  const char* vst3;
  const char* clap;
};
constexpr CategoryWord kCategoryWords[] = {
    {"Fx", clap::feature::kAudioEffect},   {"Tools", clap::feature::kUtility},
    {"EQ", clap::feature::kEqualizer},     {"Dynamics", clap::feature::kCompressor},
    {"Analyzer", clap::feature::kAnalyzer}, {"Mastering", clap::feature::kMastering},
};

// d points into the strings and the vector beside it, so a copied or moved Descriptor would carry
// pointers into the old one.
struct Descriptor {
  std::string id, name, vendor, version;
  std::vector<const char*> features;
  clap::PluginDescriptor d{};

  Descriptor() {
    const PlugClassInfo& c = GetPlugClassInfo();
    // The class's own vendor wins and the general one stands in; with neither, the id's label
    // becomes "plugin" and the vendor text stays empty.
    const char* vendorText = c.classVendor && c.classVendor[0] ? c.classVendor : c.vendor;
    id = "com." + label(vendorText) + "." + label(c.name);
    // Unlike the other texts, the name has no fallback: a std::string cannot be built from null,
    // so the record must have one.
    name = c.name;
    vendor = vendorText ? vendorText : "";
    version = c.version ? c.version : "";
    // Bars at both ends let whole words match anywhere: "Fx|Tools" becomes "|Fx|Tools|", which
    // contains "|Fx|" and "|Tools|", while "|EQ|" is not found in "|EQX|".
    const std::string sub = std::string("|") + (c.subCategories ? c.subCategories : "") + "|";
    for (const CategoryWord& w : kCategoryWords)
      if (sub.find(std::string("|") + w.vst3 + "|") != std::string::npos) features.push_back(w.clap);
    // The framework's ports: stereo, or mono where the host asks for it.
    features.push_back(clap::feature::kStereo);
    features.push_back(clap::feature::kMono);
    // The null ends the list for the host, so it goes in last, and features.data() is taken only
    // after it, as a push_back can move the array.
    features.push_back(nullptr);
    d.clapVersion = clap::kVersion;
    d.id = id.c_str();
    d.name = name.c_str();
    d.vendor = vendor.c_str();
    d.url = c.url ? c.url : "";
    d.manualUrl = "";
    d.supportUrl = "";
    d.version = version.c_str();
    d.description = "";
    d.features = features.data();
  }
};

std::uint32_t pluginCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* pluginDescriptor(const clap::PluginFactory*, std::uint32_t index) {
  return index == 0 ? &clapDescriptor() : nullptr;
}

const clap::Plugin* createPlugin(const clap::PluginFactory*, const clap::Host* host, const char* pluginId) {
  const clap::PluginDescriptor& d = clapDescriptor();
  // The order counts: both pointers are tested before strcmp and the host's version read through
  // them.
  if (!host || !pluginId || std::strcmp(pluginId, d.id) != 0 || !clap::versionCompatible(host->clapVersion))
    return nullptr;
  return ClapPlugin::create(host, &d);
}

constexpr clap::PluginFactory kFactory = {&pluginCount, &pluginDescriptor, &createPlugin};

}  // namespace

const clap::PluginDescriptor& clapDescriptor() {
  static const Descriptor descriptor;
  return descriptor.d;
}

bool clapInit(const char*) { return true; }
void clapDeinit() {}

const void* clapGetFactory(const char* factoryId) {
  return factoryId && std::strcmp(factoryId, clap::kPluginFactoryId) == 0 ? &kFactory : nullptr;
}

}  // namespace iplug::detail
