// The CLAP parameters extension. Values are plain (in the parameter's own
// range). The host reads and converts on the main thread; it sends values
// as events in process, or in flush when the plug-in is not processing, and
// the plug-in's own edits leave the same ways as output events.
#pragma once

#include <cstdint>

#include "core.h"
#include "process.h"

namespace clap {

inline constexpr const char* kExtParams = "clap.params";

// ParamInfo::flags (the ones this project uses).
inline constexpr std::uint32_t kParamIsStepped = 1u << 0;
inline constexpr std::uint32_t kParamIsHidden = 1u << 2;
inline constexpr std::uint32_t kParamIsReadonly = 1u << 3;
inline constexpr std::uint32_t kParamIsBypass = 1u << 4;  // implies stepped, 0 off .. 1 on
inline constexpr std::uint32_t kParamIsAutomatable = 1u << 5;
inline constexpr std::uint32_t kParamIsEnum = 1u << 16;

struct ParamInfo {
  Id id;
  std::uint32_t flags;
  void* cookie;  // handed back in events; may come back null
  char name[kNameSize];
  char module[kPathSize];
  double minValue;
  double maxValue;
  double defaultValue;
};

struct PluginParams {
  std::uint32_t (*count)(const Plugin* plugin);
  bool (*getInfo)(const Plugin* plugin, std::uint32_t index, ParamInfo* info);
  bool (*getValue)(const Plugin* plugin, Id paramId, double* value);
  bool (*valueToText)(const Plugin* plugin, Id paramId, double value, char* out, std::uint32_t capacity);
  bool (*textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
  // Never at the same time as process: on the audio thread while active,
  // otherwise on the main thread.
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// HostParams::rescan flags.
inline constexpr std::uint32_t kParamRescanValues = 1u << 0;
inline constexpr std::uint32_t kParamRescanText = 1u << 1;
inline constexpr std::uint32_t kParamRescanInfo = 1u << 2;
inline constexpr std::uint32_t kParamRescanAll = 1u << 3;

struct HostParams {
  void (*rescan)(const Host* host, std::uint32_t flags);  // [main thread]
  void (*clear)(const Host* host, Id paramId, std::uint32_t flags);
  // Asks for a process or flush call soon. [any thread but the audio thread]
  void (*requestFlush)(const Host* host);
};

}  // namespace clap
