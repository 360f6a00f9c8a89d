// The factory's class constants and the framework configuration.
#include "plugin/Identity.h"

#include "plugin/LevelsInLine.h"
#include "plugin/Params.h"

namespace levelsinline {

iplug::Config makeConfig() {
  iplug::Config c;
  // The constructor calls GetParam(i)->InitDouble for each i below kNumParams, so this count must
  // cover them all.
  c.nParams = kNumParams;
  c.latency = 0;
  c.plugHasUI = true;
  // Same size as kPanelWidth x kPanelHeight and the initial editorWidth and editorHeight; change
  // them together.
  c.plugWidth = 720;
  c.plugHeight = 440;
  c.plugHostResize = true;
  return c;
}

}  // namespace levelsinline

namespace iplug {

const PlugClassInfo& GetPlugClassInfo() {
  // Built once, on the first call, with initialisation guarded by the language against concurrent
  // callers; later calls return the same object.
  static const PlugClassInfo info = [] {
    PlugClassInfo i;
    i.vendor = levelsinline::kVendor;
    i.url = "";
    i.email = "";
    i.factoryFlags = vst3::PFactoryInfo::kUnicode;
    i.classId = levelsinline::kClassId;
    i.cardinality = vst3::kManyInstances;
    i.category = vst3::kVstAudioEffectClass;
    i.name = levelsinline::kPluginName;
    i.classFlags = vst3::kSimpleModeSupported;
    i.subCategories = "Fx|Tools";
    i.classVendor = "";
    i.version = levelsinline::kVersionText;
    i.sdkVersion = "VST 3.8.1";
    return i;
  }();
  return info;
}

// No pointer is kept here, so the instance's lifetime is up to the caller.
IPlugVST3* MakePlug(const InstanceInfo& info) { return new LevelsInLine(info); }

}  // namespace iplug
