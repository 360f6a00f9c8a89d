// The CLAP face of one instance: the plug-in object a CLAP host creates
// through the factory, around the same IPlugVST3 instance the VST 3 face
// drives, through the same calls (component state, channel context, the
// editor's view, the shared per-block core). The instance does not know
// which format hosts it.
//
// Threads, as CLAP names them: the main thread is the host's UI thread and
// runs what the VST 3 face runs there, under the same UI lock; the audio
// thread runs process (and flush and reset while active), never waiting,
// locking or allocating. Host calls go through the bridge (clap_host.h), or
// directly on the main thread with no lock of ours held.
//
// Lifetime: the instance lives while the binding's reference count is above
// zero; the CLAP plug-in holds one reference from create to destroy, an open
// editor view another.
#pragma once

#include <atomic>
#include <cstdint>

#include "iplug/clap/clap.h"
#include "iplug/detail/clap_host.h"

namespace iplug {
class IPlugVST3;
}

namespace iplug::detail {

class ClapPlugin {
 public:
  // A new instance for `host` (create_plugin: the host is not called), or
  // null when none could be made.
  static const clap::Plugin* create(const clap::Host* host, const clap::PluginDescriptor* desc);

  // The extension tables, one for all instances.
  static const clap::PluginParams kParams;
  static const clap::PluginState kState;
  static const clap::PluginAudioPorts kAudioPorts;
  static const clap::PluginAudioPortsConfig kAudioPortsConfig;
  static const clap::PluginConfigurableAudioPorts kConfigurableAudioPorts;
  static const clap::PluginLatency kLatency;
  static const clap::PluginTrackInfo kTrackInfo;
  static const clap::PluginGui kGui;
  static const clap::PluginTimerSupport kTimerSupport;
  static const clap::PluginPosixFdSupport kPosixFdSupport;

 private:
  ClapPlugin(IPlugVST3& plug, const clap::Host* host, const clap::PluginDescriptor* desc);
  ClapPlugin(const ClapPlugin&) = delete;
  ClapPlugin& operator=(const ClapPlugin&) = delete;
  ~ClapPlugin() = default;
  static ClapPlugin& of(const clap::Plugin* p) { return *static_cast<ClapPlugin*>(p->pluginData); }

  // clap::Plugin.
  static bool init(const clap::Plugin* p);
  static void destroy(const clap::Plugin* p);
  static bool activate(const clap::Plugin* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
  static void deactivate(const clap::Plugin* p);
  static bool startProcessing(const clap::Plugin* p);
  static void stopProcessing(const clap::Plugin* p);
  static void reset(const clap::Plugin* p);
  static std::int32_t process(const clap::Plugin* p, const clap::Process* process);
  static const void* getExtension(const clap::Plugin* p, const char* id);
  static void onMainThread(const clap::Plugin* p);

  // The host's parameter values of a block (or a flush), applied before it;
  // and the editor's edits out to the host, as many as it takes.
  void takeHostValues(const clap::InputEvents* in);
  void sendEdits(const clap::OutputEvents* out);

  // Ports (clap_ports.cpp): the channels of both main ports, 1 or 2.
  int channels() const { return channels_.load(std::memory_order_relaxed); }
  bool setChannels(int n);  // inactive only
  // The host's track: its name for the instance, and its channel count for
  // the ports (now when inactive, else at the next deactivation, which the
  // host is asked for).
  void readTrackInfo();
  // Deactivated: a port change that waited for it, and the host told.
  void applyPendingChannels();

  // Editor (clap_gui.cpp): closes a created view, if any.
  void destroyView();

  // Extension entry points (defined in the file of each extension).
  static std::uint32_t paramsCount(const clap::Plugin* p);
  static bool paramsGetInfo(const clap::Plugin* p, std::uint32_t index, clap::ParamInfo* info);
  static bool paramsGetValue(const clap::Plugin* p, clap::Id id, double* value);
  static bool paramsValueToText(const clap::Plugin* p, clap::Id id, double value, char* out, std::uint32_t capacity);
  static bool paramsTextToValue(const clap::Plugin* p, clap::Id id, const char* text, double* value);
  static void paramsFlush(const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out);
  static bool stateSave(const clap::Plugin* p, const clap::OStream* stream);
  static bool stateLoad(const clap::Plugin* p, const clap::IStream* stream);
  static std::uint32_t portsCount(const clap::Plugin* p, bool isInput);
  static bool portsGet(const clap::Plugin* p, std::uint32_t index, bool isInput, clap::AudioPortInfo* info);
  static std::uint32_t configsCount(const clap::Plugin* p);
  static bool configsGet(const clap::Plugin* p, std::uint32_t index, clap::AudioPortsConfig* config);
  static bool configsSelect(const clap::Plugin* p, clap::Id id);
  static bool canApplyPorts(const clap::Plugin* p, const clap::AudioPortConfigurationRequest* r, std::uint32_t n);
  static bool applyPorts(const clap::Plugin* p, const clap::AudioPortConfigurationRequest* r, std::uint32_t n);
  static std::uint32_t latencyGet(const clap::Plugin* p);
  static void trackInfoChanged(const clap::Plugin* p);
  static bool guiIsApiSupported(const clap::Plugin* p, const char* api, bool isFloating);
  static bool guiGetPreferredApi(const clap::Plugin* p, const char** api, bool* isFloating);
  static bool guiCreate(const clap::Plugin* p, const char* api, bool isFloating);
  static void guiDestroy(const clap::Plugin* p);
  static bool guiSetScale(const clap::Plugin* p, double scale);
  static bool guiGetSize(const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height);
  static bool guiCanResize(const clap::Plugin* p);
  static bool guiGetResizeHints(const clap::Plugin* p, clap::GuiResizeHints* hints);
  static bool guiAdjustSize(const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height);
  static bool guiSetSize(const clap::Plugin* p, std::uint32_t width, std::uint32_t height);
  static bool guiSetParent(const clap::Plugin* p, const clap::Window* window);
  static bool guiSetTransient(const clap::Plugin* p, const clap::Window* window);
  static void guiSuggestTitle(const clap::Plugin* p, const char* title);
  static bool guiShow(const clap::Plugin* p);
  static bool guiHide(const clap::Plugin* p);
  static void onTimer(const clap::Plugin* p, clap::Id timerId);
  static void onFd(const clap::Plugin* p, int fd, std::uint32_t flags);

  IPlugVST3& plug_;
  clap::Plugin face_{};

  // ---- main thread ----
  ClapHostExtensions ext_;            // the host's tables, from init
  vst3::Ptr<ClapHostBridge> bridge_;  // from init
  bool inited_ = false;
  bool active_ = false;
  int pendingChannels_ = 0;  // the track's channel count, for the next deactivation
  vst3::IPlugView* view_ = nullptr;  // the editor's view, between gui create and destroy

  // ---- audio thread ----
  bool processing_ = false;

  // ---- changed on the main thread while inactive, read by process ----
  std::atomic<int> channels_{2};
};

}  // namespace iplug::detail
