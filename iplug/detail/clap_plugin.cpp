#include "iplug/detail/clap_plugin.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "iplug/IPlugVST3.h"
#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "iplug/detail/factory.h"
#include "iplug/detail/idle_driver.h"
#include "iplug/detail/process_core.h"

namespace iplug::detail {

using namespace vst3;

const clap::Plugin* ClapPlugin::create(const clap::Host* host, const clap::PluginDescriptor* desc) {
  if (!host) return nullptr;
  IPlugVST3* plug = constructInstance(InstanceInfo{});
  if (!plug) return nullptr;
  Binding::of(*plug).addRef();  // this plug-in's reference, until destroy
  auto* self = new (std::nothrow) ClapPlugin(*plug, host, desc);
  if (!self) {
    Binding::of(*plug).release();
    return nullptr;
  }
  return &self->face_;
}

ClapPlugin::ClapPlugin(IPlugVST3& plug, const clap::Host* host, const clap::PluginDescriptor* desc) : plug_(plug) {
  ext_.host = host;
  face_.desc = desc;
  face_.pluginData = this;
  face_.init = &ClapPlugin::init;
  face_.destroy = &ClapPlugin::destroy;
  face_.activate = &ClapPlugin::activate;
  face_.deactivate = &ClapPlugin::deactivate;
  face_.startProcessing = &ClapPlugin::startProcessing;
  face_.stopProcessing = &ClapPlugin::stopProcessing;
  face_.reset = &ClapPlugin::reset;
  face_.process = &ClapPlugin::process;
  face_.getExtension = &ClapPlugin::getExtension;
  face_.onMainThread = &ClapPlugin::onMainThread;
}

// ---- lifecycle (main thread) ------------------------------------------------

bool ClapPlugin::init(const clap::Plugin* p) {
  ClapPlugin& s = of(p);
  if (s.inited_) return true;
  s.inited_ = true;
  // A host that offers nothing (a scanner's throw-away instance) leaves every
  // table null: the instance then works alone, its idle step on our thread.
  s.ext_ = ClapHostExtensions::query(s.ext_.host);
  s.bridge_ = Ptr<ClapHostBridge>::adopt(new ClapHostBridge(s.ext_, GetPlugClassInfo().name));
  s.bridge_->openWake();
  s.plug_.hostCalls_.setHandler(static_cast<IComponentHandler*>(s.bridge_.get()));
  s.readTrackInfo();
  // The idle step runs on the host's timers when it has them (the editor's
  // view moves it onto the same loop), otherwise on the framework's thread,
  // which also takes over when the host stops calling.
  Linux::IRunLoop* loop = s.ext_.timers ? static_cast<Linux::IRunLoop*>(s.bridge_.get()) : nullptr;
  IdleDriver::instance().add(&s.plug_, loop);
  return true;
}

void ClapPlugin::destroy(const clap::Plugin* p) {
  ClapPlugin* s = &of(p);
  s->destroyView();
  if (s->active_) deactivate(p);
  // The idle step's host timer is given back while the host still answers.
  s->plug_.StopIdleTimer();
  s->plug_.hostCalls_.setHandler(nullptr);
  if (s->bridge_) {
    s->bridge_->closeWake();
    s->bridge_->detach();
  }
  Binding::of(s->plug_).release();  // the instance goes with the last reference
  delete s;
}

bool ClapPlugin::activate(const clap::Plugin* p, double rate, std::uint32_t, std::uint32_t maxFrames) {
  ClapPlugin& s = of(p);
  if (s.active_) return false;
  const int frames = maxFrames > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(maxFrames);
  if (!ProcessCore::of(s.plug_).prepare(rate, frames)) {
    if (s.bridge_) s.bridge_->log(clap::kLogError, "not enough memory to process blocks of " + std::to_string(maxFrames) + " frames");
    return false;
  }
  s.active_ = true;
  return true;
}

void ClapPlugin::deactivate(const clap::Plugin* p) {
  ClapPlugin& s = of(p);
  if (!s.active_) return;
  s.active_ = false;
  // A host may deactivate without stopping the processing first.
  ProcessCore::of(s.plug_).reset();
  s.applyPendingChannels();
}

bool ClapPlugin::startProcessing(const clap::Plugin*) { return true; }

void ClapPlugin::stopProcessing(const clap::Plugin* p) { ProcessCore::of(of(p).plug_).reset(); }

void ClapPlugin::reset(const clap::Plugin* p) { ProcessCore::of(of(p).plug_).reset(); }

void ClapPlugin::onMainThread(const clap::Plugin* p) {
  ClapPlugin& s = of(p);
  if (s.bridge_) s.bridge_->deliverDeferred();
}

const void* ClapPlugin::getExtension(const clap::Plugin* p, const char* id) {
  if (!id) return nullptr;
  auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
  if (is(clap::kExtParams)) return &kParams;
  if (is(clap::kExtState)) return &kState;
  if (is(clap::kExtAudioPorts)) return &kAudioPorts;
  if (is(clap::kExtAudioPortsConfig)) return &kAudioPortsConfig;
  if (is(clap::kExtConfigurableAudioPorts) || is(clap::kExtConfigurableAudioPortsDraft))
    return &kConfigurableAudioPorts;
  if (is(clap::kExtLatency)) return &kLatency;
  if (is(clap::kExtTrackInfo) || is(clap::kExtTrackInfoDraft)) return &kTrackInfo;
  if (is(clap::kExtTimerSupport)) return &kTimerSupport;
  if (is(clap::kExtPosixFdSupport)) return &kPosixFdSupport;
  if (is(clap::kExtGui) && p && of(p).plug_.GetConfig().plugHasUI) return &kGui;
  return nullptr;
}

// ---- the audio thread ------------------------------------------------------------

namespace {

// The plug-in's value of a parameter in the host's terms (plain), from the
// framework's normalised one.
double toPlain(IPlugVST3& plug, std::uint32_t id, double normalized) {
  if (id == kBypassParamId) return normalized >= 0.5 ? 1.0 : 0.0;
  const IParam* p = plug.GetParamById(id);
  return p ? p->FromNormalized(normalized) : 0.0;
}

void silence(clap::AudioBuffer* outs, std::uint32_t ports, std::uint32_t firstPort, std::uint32_t firstChannel,
             int frames) {
  if (!outs || frames <= 0) return;
  for (std::uint32_t port = firstPort; port < ports; ++port) {
    clap::AudioBuffer& b = outs[port];
    for (std::uint32_t c = port == firstPort ? firstChannel : 0; c < b.channelCount; ++c) {
      if (b.data64 && b.data64[c])
        std::memset(b.data64[c], 0, sizeof(double) * static_cast<std::size_t>(frames));
      else if (b.data32 && b.data32[c])
        std::memset(b.data32[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
    }
    b.constantMask = 0;
  }
}

// The first channels of one port, up to kMaxChannels and the first missing one.
template <class S>
int portChannels(const clap::AudioBuffer* b, S** data, S** out) {
  if (!b || !data) return 0;
  int n = 0;
  while (n < kMaxChannels && static_cast<std::uint32_t>(n) < b->channelCount && data[n]) {
    out[n] = data[n];
    ++n;
  }
  return n;
}

}  // namespace

void ClapPlugin::takeHostValues(const clap::InputEvents* in) {
  if (!in || !in->size || !in->get) return;
  ProcessCore& core = ProcessCore::of(plug_);
  const std::uint32_t n = in->size(in);
  for (std::uint32_t i = 0; i < n; ++i) {
    const clap::EventHeader* h = in->get(in, i);
    if (!h || h->spaceId != clap::kCoreEventSpace || h->type != clap::kEventParamValue ||
        h->size < sizeof(clap::EventParamValue))
      continue;
    const auto* e = reinterpret_cast<const clap::EventParamValue*>(h);
    // The block takes the last value of each parameter, before it starts.
    if (e->paramId == kBypassParamId) {
      core.applyHostValue(e->paramId, e->value >= 0.5 ? 1.0 : 0.0);
    } else if (const IParam* prm = plug_.GetParamById(e->paramId)) {
      core.applyHostValue(e->paramId, prm->ToNormalized(e->value));
    }
  }
}

void ClapPlugin::sendEdits(const clap::OutputEvents* out) {
  if (!bridge_ || !out || !out->tryPush) return;
  // What the host does not take now waits for the next block.
  bridge_->edits().drain([&](const ClapEditQueue::Edit& e) {
    if (e.kind == ClapEditQueue::kValue) {
      clap::EventParamValue v{};
      v.header = {sizeof v, 0, clap::kCoreEventSpace, clap::kEventParamValue, clap::kEventIsLive};
      v.paramId = e.id;
      v.noteId = -1;
      v.portIndex = v.channel = v.key = -1;
      v.value = toPlain(plug_, e.id, e.normalized);
      return out->tryPush(out, &v.header);
    }
    clap::EventParamGesture g{};
    const std::uint16_t type =
        e.kind == ClapEditQueue::kBegin ? clap::kEventParamGestureBegin : clap::kEventParamGestureEnd;
    g.header = {sizeof g, 0, clap::kCoreEventSpace, type, clap::kEventIsLive};
    g.paramId = e.id;
    return out->tryPush(out, &g.header);
  });
}

std::int32_t ClapPlugin::process(const clap::Plugin* p, const clap::Process* d) {
  ClapPlugin& s = of(p);
  if (!d) return clap::kProcessError;
  s.sendEdits(d->outEvents);

  const int frames = d->framesCount > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(d->framesCount);
  const clap::AudioBuffer* in = d->audioInputsCount > 0 ? d->audioInputs : nullptr;
  clap::AudioBuffer* out = d->audioOutputsCount > 0 ? d->audioOutputs : nullptr;
  ProcessCore& core = ProcessCore::of(s.plug_);
  if (!core.tryLock()) {
    // A reconfiguration runs on another thread: never wait, output silence.
    silence(d->audioOutputs, d->audioOutputsCount, 0, 0, frames);
    return clap::kProcessContinue;
  }
  s.takeHostValues(d->inEvents);  // with the flag held, as the core wants
  ProcessCore::Block b;
  b.frames = frames;
  // Every port takes one sample size; the output's decides.
  b.is64 = out ? out->data64 != nullptr : in && in->data64 != nullptr;
  if (b.is64) {
    b.nIn = portChannels<double>(in, in ? in->data64 : nullptr, b.in64);
    b.nOut = portChannels<double>(out, out ? out->data64 : nullptr, b.out64);
  } else {
    b.nIn = portChannels<float>(in, in ? in->data32 : nullptr, b.in32);
    b.nOut = portChannels<float>(out, out ? out->data32 : nullptr, b.out32);
  }
  // Channels and ports the plug-in never sees are written silent.
  silence(d->audioOutputs, d->audioOutputsCount, 0, static_cast<std::uint32_t>(b.nOut), frames);
  core.run(b);
  core.unlock();
  return clap::kProcessContinue;
}

}  // namespace iplug::detail
