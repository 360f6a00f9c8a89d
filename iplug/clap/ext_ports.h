// CLAP extensions about the plug-in's audio ports and latency: the ports
// themselves, preset configurations a host may select, configurations a
// host may ask for, and the latency. [main thread], and a port layout only
// changes while the plug-in is not active.
#pragma once

#include <cstdint>

#include "core.h"

namespace clap {

inline constexpr const char* kExtAudioPorts = "clap.audio-ports";
inline constexpr const char* kPortMono = "mono";
inline constexpr const char* kPortStereo = "stereo";

// AudioPortInfo::flags.
inline constexpr std::uint32_t kAudioPortIsMain = 1u << 0;
inline constexpr std::uint32_t kAudioPortSupports64Bits = 1u << 1;
inline constexpr std::uint32_t kAudioPortPrefers64Bits = 1u << 2;
inline constexpr std::uint32_t kAudioPortRequiresCommonSampleSize = 1u << 3;

struct AudioPortInfo {
  Id id;
  char name[kNameSize];
  std::uint32_t flags;
  std::uint32_t channelCount;
  const char* portType;  // kPortMono, kPortStereo, or null
  Id inPlacePair;        // the port sharing buffers with this one, or kInvalidId
};

struct PluginAudioPorts {
  std::uint32_t (*count)(const Plugin* plugin, bool isInput);
  bool (*get)(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

// HostAudioPorts::rescan flags; all but names need the plug-in inactive.
inline constexpr std::uint32_t kAudioPortsRescanNames = 1u << 0;
inline constexpr std::uint32_t kAudioPortsRescanFlags = 1u << 1;
inline constexpr std::uint32_t kAudioPortsRescanChannelCount = 1u << 2;
inline constexpr std::uint32_t kAudioPortsRescanPortType = 1u << 3;
inline constexpr std::uint32_t kAudioPortsRescanInPlacePair = 1u << 4;
inline constexpr std::uint32_t kAudioPortsRescanList = 1u << 5;

struct HostAudioPorts {
  bool (*isRescanFlagSupported)(const Host* host, std::uint32_t flag);
  void (*rescan)(const Host* host, std::uint32_t flags);
};

// Named port layouts the host may offer a user, one selected at a time.
inline constexpr const char* kExtAudioPortsConfig = "clap.audio-ports-config";

struct AudioPortsConfig {
  Id id;
  char name[kNameSize];
  std::uint32_t inputPortCount;
  std::uint32_t outputPortCount;
  bool hasMainInput;
  std::uint32_t mainInputChannelCount;
  const char* mainInputPortType;
  bool hasMainOutput;
  std::uint32_t mainOutputChannelCount;
  const char* mainOutputPortType;
};

struct PluginAudioPortsConfig {
  std::uint32_t (*count)(const Plugin* plugin);
  bool (*get)(const Plugin* plugin, std::uint32_t index, AudioPortsConfig* config);
  bool (*select)(const Plugin* plugin, Id configId);  // inactive only
};

// Channel counts a host asks for, port by port, applied all or none.
inline constexpr const char* kExtConfigurableAudioPorts = "clap.configurable-audio-ports/1";
inline constexpr const char* kExtConfigurableAudioPortsDraft = "clap.configurable-audio-ports.draft1";

struct AudioPortConfigurationRequest {
  bool isInput;
  std::uint32_t portIndex;
  std::uint32_t channelCount;
  const char* portType;
  const void* portDetails;  // only for surround and ambisonic types
};

struct PluginConfigurableAudioPorts {
  bool (*canApplyConfiguration)(const Plugin* plugin, const AudioPortConfigurationRequest* requests,
                                std::uint32_t count);
  bool (*applyConfiguration)(const Plugin* plugin, const AudioPortConfigurationRequest* requests,
                             std::uint32_t count);
};

inline constexpr const char* kExtLatency = "clap.latency";

struct PluginLatency {
  std::uint32_t (*get)(const Plugin* plugin);  // frames; while active or activating
};

}  // namespace clap
