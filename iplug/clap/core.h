// The CLAP binary interface this project uses (the core): versions, the
// module's entry, the plug-in factory and descriptor, the host and the
// plug-in objects. Declared by hand from the published C interface (names in
// our own style, layouts as on x86_64 Linux, which layout_checks.h pins);
// the same declarations serve the plug-in side and our tests' hosts.
//
// Call rules the framework relies on (as published):
// - Every function pointer table is plain data owned by whoever hands it
//   out; a host's tables stay valid until after the plug-in's destroy.
// - "main thread": init, destroy, activate, deactivate, most extension
//   calls; "audio thread": start_processing, stop_processing, reset,
//   process (never two at once for one instance); get_extension from any
//   thread, but not before init.
// - The factory's create_plugin must not call the host; init may.
#pragma once

#include <cstdint>

namespace clap {

// Identifiers of parameters, ports, timers and configurations.
using Id = std::uint32_t;
inline constexpr Id kInvalidId = UINT32_MAX;

// Capacities of the fixed text fields, terminating NUL included.
inline constexpr std::uint32_t kNameSize = 256;
inline constexpr std::uint32_t kPathSize = 1024;

struct Version {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t revision;
};
// The interface version this framework speaks; every 1.x host accepts it.
inline constexpr Version kVersion{1, 2, 0};
inline constexpr bool versionCompatible(const Version& v) { return v.major >= 1; }

struct Host {
  Version clapVersion;
  void* hostData;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // Null when the host does not offer the extension. [any thread]
  const void* (*getExtension)(const Host* host, const char* extensionId);
  // Deactivate and activate the plug-in again; a host may do it at once,
  // inside this call. [any thread]
  void (*requestRestart)(const Host* host);
  void (*requestProcess)(const Host* host);
  // Asks for one call of Plugin::onMainThread. [any thread]
  void (*requestCallback)(const Host* host);
};

struct Process;

struct PluginDescriptor {
  Version clapVersion;
  const char* id;  // reverse domain name, unique to the plug-in
  const char* name;
  const char* vendor;
  const char* url;
  const char* manualUrl;
  const char* supportUrl;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated list of keywords
};

struct Plugin {
  const PluginDescriptor* desc;
  void* pluginData;
  bool (*init)(const Plugin* plugin);
  void (*destroy)(const Plugin* plugin);
  bool (*activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
  void (*deactivate)(const Plugin* plugin);
  bool (*startProcessing)(const Plugin* plugin);
  void (*stopProcessing)(const Plugin* plugin);
  void (*reset)(const Plugin* plugin);
  std::int32_t (*process)(const Plugin* plugin, const Process* process);
  const void* (*getExtension)(const Plugin* plugin, const char* id);
  void (*onMainThread)(const Plugin* plugin);
};

inline constexpr const char* kPluginFactoryId = "clap.plugin-factory";

struct PluginFactory {
  std::uint32_t (*getPluginCount)(const PluginFactory* factory);
  const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, std::uint32_t index);
  // The host object stays valid until after the plug-in's destroy.
  const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

// The one symbol a module exports, as `clap_entry`.
struct PluginEntry {
  Version clapVersion;
  bool (*init)(const char* pluginPath);
  void (*deinit)();
  const void* (*getFactory)(const char* factoryId);
};

// Standard keywords of PluginDescriptor::features.
namespace feature {
inline constexpr const char* kAudioEffect = "audio-effect";
inline constexpr const char* kUtility = "utility";
inline constexpr const char* kMono = "mono";
inline constexpr const char* kStereo = "stereo";
inline constexpr const char* kEqualizer = "equalizer";
inline constexpr const char* kCompressor = "compressor";
inline constexpr const char* kAnalyzer = "analyzer";
inline constexpr const char* kMastering = "mastering";
}  // namespace feature

}  // namespace clap
