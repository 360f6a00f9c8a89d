// The CLAP process call: audio buffers, the events that travel with a block
// (parameter values and gestures, the transport) and the event lists. See
// core.h for how these declarations were made.
#pragma once

#include <cstdint>

#include "core.h"

namespace clap {

// Channel buffers of one port: either the 32- or the 64-bit array is set.
struct AudioBuffer {
  float** data32;
  double** data64;
  std::uint32_t channelCount;
  std::uint32_t latency;
  std::uint64_t constantMask;  // bit N: channel N holds one value throughout (a hint)
};

// Every event starts with this header; an event is a copy of `size` bytes.
struct EventHeader {
  std::uint32_t size;
  std::uint32_t time;  // frame offset in the block
  std::uint16_t spaceId;
  std::uint16_t type;
  std::uint32_t flags;
};

inline constexpr std::uint16_t kCoreEventSpace = 0;

// EventHeader::type in the core space (the ones this project reads or writes).
inline constexpr std::uint16_t kEventParamValue = 5;
inline constexpr std::uint16_t kEventParamMod = 6;
inline constexpr std::uint16_t kEventParamGestureBegin = 7;
inline constexpr std::uint16_t kEventParamGestureEnd = 8;
inline constexpr std::uint16_t kEventTransport = 9;

// EventHeader::flags.
inline constexpr std::uint32_t kEventIsLive = 1u << 0;
inline constexpr std::uint32_t kEventDontRecord = 1u << 1;

// A parameter's plain value (in its own range, not normalised).
struct EventParamValue {
  EventHeader header;
  Id paramId;
  void* cookie;
  std::int32_t noteId;  // -1: any
  std::int16_t portIndex;
  std::int16_t channel;
  std::int16_t key;
  double value;
};

// The user starts or ends adjusting a parameter.
struct EventParamGesture {
  EventHeader header;
  Id paramId;
};

// Transport flags.
inline constexpr std::uint32_t kTransportHasTempo = 1u << 0;
inline constexpr std::uint32_t kTransportIsPlaying = 1u << 4;

// Positions in beats and seconds are fixed point: value * 2^31.
struct EventTransport {
  EventHeader header;
  std::uint32_t flags;
  std::int64_t songPosBeats;
  std::int64_t songPosSeconds;
  double tempo;
  double tempoInc;
  std::int64_t loopStartBeats;
  std::int64_t loopEndBeats;
  std::int64_t loopStartSeconds;
  std::int64_t loopEndSeconds;
  std::int64_t barStart;
  std::int32_t barNumber;
  std::uint16_t tsigNum;
  std::uint16_t tsigDenom;
};

// Events into the plug-in, sorted by time; each belongs to the list.
struct InputEvents {
  void* ctx;
  std::uint32_t (*size)(const InputEvents* list);
  const EventHeader* (*get)(const InputEvents* list, std::uint32_t index);
};

// Events out of the plug-in, in time order; the host copies each. False
// when the host could not take it.
struct OutputEvents {
  void* ctx;
  bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

struct Process {
  std::int64_t steadyTime;  // -1 when the host has none
  std::uint32_t framesCount;
  const EventTransport* transport;  // null for a free-running host
  const AudioBuffer* audioInputs;   // one per port of the audio-ports extension
  AudioBuffer* audioOutputs;
  std::uint32_t audioInputsCount;
  std::uint32_t audioOutputsCount;
  const InputEvents* inEvents;
  const OutputEvents* outEvents;
};

// What process returns.
inline constexpr std::int32_t kProcessError = 0;
inline constexpr std::int32_t kProcessContinue = 1;
inline constexpr std::int32_t kProcessContinueIfNotQuiet = 2;
inline constexpr std::int32_t kProcessTail = 3;
inline constexpr std::int32_t kProcessSleep = 4;

}  // namespace clap
