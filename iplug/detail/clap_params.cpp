// The CLAP parameters: the plug-in's parameters with their own ids, plain
// ranges and defaults, and the framework's bypass as the host's bypass
// switch. Texts carry the unit ("-18.0 dB"), which a CLAP host has no other
// field for.
#include <cmath>
#include <cstring>
#include <string>

#include "iplug/IPlugVST3.h"
#include "iplug/detail/clap_plugin.h"

namespace iplug::detail {

// The host reaches a parameter through this table, and each function finds its instance from the
// plug-in pointer. Values cross it in plain units, while the core works on normalised ones:
// takeHostValues and sendEdits convert between the two, for process as for flush.
const clap::PluginParams ClapPlugin::kParams = {
    &ClapPlugin::paramsCount,       &ClapPlugin::paramsGetInfo,     &ClapPlugin::paramsGetValue,
    &ClapPlugin::paramsValueToText, &ClapPlugin::paramsTextToValue, &ClapPlugin::paramsFlush,
};

namespace {

void copyText(const std::string& text, char* out, std::size_t capacity) {
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

std::uint32_t ClapPlugin::paramsCount(const clap::Plugin* p) {
  return static_cast<std::uint32_t>(of(p).plug_.NParams() + 1);
}

bool ClapPlugin::paramsGetInfo(const clap::Plugin* p, std::uint32_t index, clap::ParamInfo* info) {
  IPlugVST3& plug = of(p).plug_;
  const auto n = static_cast<std::uint32_t>(plug.NParams());
  // An index equal to n is valid: with 3 parameters, 0 to 2 are the plug-in's own and 3 is the
  // bypass.
  if (!info || index > n) return false;
  std::memset(info, 0, sizeof *info);
  if (index == n) {
    info->id = kBypassParamId;
    info->flags = clap::kParamIsStepped | clap::kParamIsBypass | clap::kParamIsAutomatable;
    copyText("Bypass", info->name, sizeof info->name);
    info->minValue = 0.0;
    info->maxValue = 1.0;
    info->defaultValue = 0.0;
    return true;
  }
  const IParam* prm = plug.GetParam(static_cast<int>(index));
  info->id = index;
  info->flags = clap::kParamIsAutomatable;
  copyText(prm->GetName(), info->name, sizeof info->name);
  info->minValue = prm->GetMin();
  info->maxValue = prm->GetMax();
  info->defaultValue = prm->GetDefault();
  return true;
}

bool ClapPlugin::paramsGetValue(const clap::Plugin* p, clap::Id id, double* value) {
  IPlugVST3& plug = of(p).plug_;
  if (!value) return false;
  if (id == kBypassParamId) {
    *value = plug.getParamNormalized(kBypassParamId) >= 0.5 ? 1.0 : 0.0;
    return true;
  }
  const IParam* prm = plug.GetParamById(id);
  if (!prm) return false;
  *value = prm->Value();
  return true;
}

bool ClapPlugin::paramsValueToText(const clap::Plugin* p, clap::Id id, double value, char* out,
                                   std::uint32_t capacity) {
  IPlugVST3& plug = of(p).plug_;
  // NaN is refused here because it has no place in a range, so clamping could not repair it.
  if (!out || capacity == 0 || std::isnan(value)) return false;
  if (id == kBypassParamId) {
    copyText(value >= 0.5 ? "on" : "off", out, capacity);
    return true;
  }
  const IParam* prm = plug.GetParamById(id);
  if (!prm) return false;
  std::string text;
  // Clamped first, so a value beyond the range reads as the nearest limit.
  prm->GetDisplay(prm->Clamp(value), text);
  // A parameter without a unit gets no trailing space.
  if (prm->GetLabel()[0]) text = text + " " + prm->GetLabel();
  copyText(text, out, capacity);
  return true;
}

bool ClapPlugin::paramsTextToValue(const clap::Plugin* p, clap::Id id, const char* text, double* value) {
  IPlugVST3& plug = of(p).plug_;
  if (!text || !value) return false;
  if (id == kBypassParamId) {
    // The match is exact and case-sensitive: "On" or "1.0" is refused, and the caller's value
    // stays untouched.
    const std::string t = text;
    if (t == "on" || t == "1") {
      *value = 1.0;
    } else if (t == "off" || t == "0") {
      *value = 0.0;
    } else {
      return false;
    }
    return true;
  }
  const IParam* prm = plug.GetParamById(id);
  double plain = 0.0;
  if (!prm || !prm->StringToValue(text, plain)) return false;
  *value = prm->Clamp(plain);
  return true;
}

// Never at the same time as process: the same work without audio.
void ClapPlugin::paramsFlush(const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out) {
  ClapPlugin& s = of(p);
  s.takeHostValues(in);
  // Edits the host refuses stay queued for the next flush or block.
  s.sendEdits(out);
}

}  // namespace iplug::detail
