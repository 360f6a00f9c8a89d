// The CLAP audio ports: one main input and one main output, stereo unless a
// host asks for mono (a configuration it selects or requests, or a mono
// track); the latency; and the track the host puts the instance on, whose
// name reaches the instance as a VST 3 channel context's would.
#include <cstring>
#include <string>

#include "iplug/IPlugVST3.h"
#include "iplug/detail/clap_plugin.h"

namespace iplug::detail {

using namespace vst3;

const clap::PluginAudioPorts ClapPlugin::kAudioPorts = {&ClapPlugin::portsCount, &ClapPlugin::portsGet};
const clap::PluginAudioPortsConfig ClapPlugin::kAudioPortsConfig = {
    &ClapPlugin::configsCount, &ClapPlugin::configsGet, &ClapPlugin::configsSelect};
const clap::PluginConfigurableAudioPorts ClapPlugin::kConfigurableAudioPorts = {&ClapPlugin::canApplyPorts,
                                                                                &ClapPlugin::applyPorts};
const clap::PluginLatency ClapPlugin::kLatency = {&ClapPlugin::latencyGet};
const clap::PluginTrackInfo ClapPlugin::kTrackInfo = {&ClapPlugin::trackInfoChanged};

namespace {

const char* portType(int channels) { return channels == 1 ? clap::kPortMono : clap::kPortStereo; }

void copyName(const char* text, char* out) {
  std::strncpy(out, text, clap::kNameSize - 1);
  out[clap::kNameSize - 1] = 0;
}

// The configurations a host may select, by id.
constexpr int kConfigChannels[] = {2, 1};
constexpr const char* kConfigNames[] = {"Stereo", "Mono"};

// The host's track name as the attribute list of a VST 3 channel context.
class TrackName final : public IAttributeList {
 public:
  explicit TrackName(const char* utf8) : name_(toUtf16(utf8)) {}
  tresult queryInterface(const TUID, void** obj) override {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult setInt(AttrID, int64) override { return kResultFalse; }
  tresult getInt(AttrID id, int64& value) override {
    if (!id || std::strcmp(id, vst3::ChannelContext::kChannelNameLengthKey) != 0) return kResultFalse;
    value = static_cast<int64>(name_.size());
    return kResultOk;
  }
  tresult setFloat(AttrID, double) override { return kResultFalse; }
  tresult getFloat(AttrID, double&) override { return kResultFalse; }
  tresult setString(AttrID, const TChar*) override { return kResultFalse; }
  tresult getString(AttrID id, TChar* out, uint32 sizeInBytes) override {
    if (!id || std::strcmp(id, vst3::ChannelContext::kChannelNameKey) != 0 || !out) return kResultFalse;
    const std::size_t units = sizeInBytes / sizeof(TChar);
    if (units == 0) return kResultFalse;
    const std::size_t n = name_.size() < units - 1 ? name_.size() : units - 1;
    std::memcpy(out, name_.data(), n * sizeof(TChar));
    out[n] = 0;
    return kResultOk;
  }
  tresult setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
  tresult getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

 private:
  std::u16string name_;
};

}  // namespace

bool ClapPlugin::setChannels(int n) {
  if (active_ || (n != 1 && n != 2)) return false;
  channels_.store(n, std::memory_order_relaxed);
  return true;
}

// ---- audio-ports -------------------------------------------------------------

std::uint32_t ClapPlugin::portsCount(const clap::Plugin*, bool) { return 1; }

bool ClapPlugin::portsGet(const clap::Plugin* p, std::uint32_t index, bool isInput, clap::AudioPortInfo* info) {
  if (index != 0 || !info) return false;
  const int n = of(p).channels();
  std::memset(info, 0, sizeof *info);
  info->id = 0;
  copyName(isInput ? "Input" : "Output", info->name);
  // One sample size for both ports: process converts both ways at once.
  info->flags = clap::kAudioPortIsMain | clap::kAudioPortSupports64Bits | clap::kAudioPortRequiresCommonSampleSize;
  info->channelCount = static_cast<std::uint32_t>(n);
  info->portType = portType(n);
  info->inPlacePair = 0;  // in and out may share buffers
  return true;
}

// ---- audio-ports-config ----------------------------------------------------------

std::uint32_t ClapPlugin::configsCount(const clap::Plugin*) { return 2; }

bool ClapPlugin::configsGet(const clap::Plugin*, std::uint32_t index, clap::AudioPortsConfig* c) {
  if (index >= 2 || !c) return false;
  const int n = kConfigChannels[index];
  std::memset(c, 0, sizeof *c);
  c->id = index;
  copyName(kConfigNames[index], c->name);
  c->inputPortCount = c->outputPortCount = 1;
  c->hasMainInput = c->hasMainOutput = true;
  c->mainInputChannelCount = c->mainOutputChannelCount = static_cast<std::uint32_t>(n);
  c->mainInputPortType = c->mainOutputPortType = portType(n);
  return true;
}

bool ClapPlugin::configsSelect(const clap::Plugin* p, clap::Id id) {
  return id < 2 && of(p).setChannels(kConfigChannels[id]);
}

// ---- configurable-audio-ports ---------------------------------------------------------

namespace {

// The channels both ports would have after the requests, or 0 when they
// cannot be applied: main ports only, 1 or 2 channels, the same on both
// sides (mono to mono or stereo to stereo).
int requestedChannels(int now, const clap::AudioPortConfigurationRequest* r, std::uint32_t count) {
  if (count > 0 && !r) return 0;
  int in = now, out = now;
  for (std::uint32_t i = 0; i < count; ++i) {
    const int n = static_cast<int>(r[i].channelCount);
    if (r[i].portIndex != 0 || (n != 1 && n != 2)) return 0;
    if (r[i].portType && std::strcmp(r[i].portType, portType(n)) != 0) return 0;
    (r[i].isInput ? in : out) = n;
  }
  return in == out ? in : 0;
}

}  // namespace

bool ClapPlugin::canApplyPorts(const clap::Plugin* p, const clap::AudioPortConfigurationRequest* r,
                               std::uint32_t n) {
  const ClapPlugin& s = of(p);
  return !s.active_ && requestedChannels(s.channels(), r, n) != 0;
}

bool ClapPlugin::applyPorts(const clap::Plugin* p, const clap::AudioPortConfigurationRequest* r, std::uint32_t n) {
  ClapPlugin& s = of(p);
  const int channels = requestedChannels(s.channels(), r, n);
  return channels != 0 && s.setChannels(channels);
}

// ---- latency ----------------------------------------------------------------------------

std::uint32_t ClapPlugin::latencyGet(const clap::Plugin* p) {
  const int latency = of(p).plug_.GetConfig().latency;
  return latency > 0 ? static_cast<std::uint32_t>(latency) : 0;
}

// ---- track-info --------------------------------------------------------------------------

void ClapPlugin::trackInfoChanged(const clap::Plugin* p) { of(p).readTrackInfo(); }

void ClapPlugin::readTrackInfo() {
  if (!ext_.trackInfo || !ext_.trackInfo->get) return;
  clap::TrackInfo info{};
  if (!ext_.trackInfo->get(ext_.host, &info)) return;
  if (info.flags & clap::kTrackInfoHasTrackName) {
    info.name[clap::kNameSize - 1] = 0;
    TrackName list(info.name);
    plug_.setChannelContextInfos(&list);
  }
  if (!(info.flags & clap::kTrackInfoHasAudioChannel)) return;
  const int n = info.audioChannelCount;
  if ((n != 1 && n != 2) || n == channels()) {
    pendingChannels_ = 0;
    return;
  }
  if (!active_) {
    pendingChannels_ = n;
    applyPendingChannels();
    return;
  }
  // Ports change only while inactive: the host is asked to deactivate and
  // activate again. It may do so inside this call (and close the editor).
  pendingChannels_ = n;
  if (ext_.host->requestRestart) ext_.host->requestRestart(ext_.host);
}

void ClapPlugin::applyPendingChannels() {
  const int n = pendingChannels_;
  pendingChannels_ = 0;
  if (n == 0 || n == channels() || !setChannels(n)) return;
  const clap::HostAudioPorts* ports = ext_.audioPorts;
  if (!ports || !ports->rescan) return;
  std::uint32_t flags = 0;
  for (std::uint32_t f : {clap::kAudioPortsRescanChannelCount, clap::kAudioPortsRescanPortType})
    if (!ports->isRescanFlagSupported || ports->isRescanFlagSupported(ext_.host, f)) flags |= f;
  if (flags) ports->rescan(ext_.host, flags);
}

}  // namespace iplug::detail
