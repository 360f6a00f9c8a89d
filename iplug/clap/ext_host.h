// Host extensions that tell the plug-in about its surroundings: which
// thread is which, a log for messages the user should see, and the track
// the plug-in sits on.
#pragma once

#include <cstdint>

#include "core.h"

namespace clap {

inline constexpr const char* kExtThreadCheck = "clap.thread-check";

struct HostThreadCheck {
  bool (*isMainThread)(const Host* host);   // [any thread]
  bool (*isAudioThread)(const Host* host);  // [any thread]
};

inline constexpr const char* kExtLog = "clap.log";

// Log severities.
inline constexpr std::int32_t kLogDebug = 0;
inline constexpr std::int32_t kLogInfo = 1;
inline constexpr std::int32_t kLogWarning = 2;
inline constexpr std::int32_t kLogError = 3;
inline constexpr std::int32_t kLogFatal = 4;
inline constexpr std::int32_t kLogHostMisbehaving = 5;

struct HostLog {
  void (*log)(const Host* host, std::int32_t severity, const char* message);  // [any thread]
};

// The track: the released id first, then the draft's (the same layout).
inline constexpr const char* kExtTrackInfo = "clap.track-info/1";
inline constexpr const char* kExtTrackInfoDraft = "clap.track-info.draft/1";

// TrackInfo::flags.
inline constexpr std::uint64_t kTrackInfoHasTrackName = 1u << 0;
inline constexpr std::uint64_t kTrackInfoHasTrackColor = 1u << 1;
inline constexpr std::uint64_t kTrackInfoHasAudioChannel = 1u << 2;
inline constexpr std::uint64_t kTrackInfoHasTrackIndex = 1u << 6;

struct Color {
  std::uint8_t alpha, red, green, blue;
};

struct TrackInfo {
  std::uint64_t flags;
  char name[kNameSize];  // UTF-8
  Color color;
  std::int32_t audioChannelCount;
  const char* audioPortType;
  // Newer hosts fill this too (kTrackInfoHasTrackIndex) under the same id:
  // the record must have room for it.
  std::int32_t trackIndex;
};

struct PluginTrackInfo {
  void (*changed)(const Plugin* plugin);  // [main thread]
};

struct HostTrackInfo {
  bool (*get)(const Host* host, TrackInfo* info);  // [main thread]
};

}  // namespace clap
