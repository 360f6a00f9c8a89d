// The CLAP state extension and its byte streams. A stream may take or give
// fewer bytes than asked: callers loop.
#pragma once

#include <cstdint>

#include "core.h"

namespace clap {

struct IStream {
  void* ctx;
  // Bytes read; 0 at the end, -1 on error.
  std::int64_t (*read)(const IStream* stream, void* buffer, std::uint64_t size);
};

struct OStream {
  void* ctx;
  // Bytes written; -1 on error.
  std::int64_t (*write)(const OStream* stream, const void* buffer, std::uint64_t size);
};

inline constexpr const char* kExtState = "clap.state";

struct PluginState {
  bool (*save)(const Plugin* plugin, const OStream* stream);  // [main thread]
  bool (*load)(const Plugin* plugin, const IStream* stream);  // [main thread]
};

struct HostState {
  void (*markDirty)(const Host* host);  // [main thread]
};

}  // namespace clap
